#pragma once
// A test's own writes into an open save, past the patch and the journal: to
// try the handle's own refusals. The program has no such door.

#include <cstdint>
#include <span>

#include "savefile/SaveFile.h"

struct TestSaveWrites {
    [[nodiscard]] static bool writeBytes(SaveFile& save, std::int64_t offset, std::span<const std::uint8_t> bytes) {
        return save.writeBytes(SaveFile::WriteKey{}, offset, bytes);
    }
};
