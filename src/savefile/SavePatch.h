#pragma once
// How every editor writes into a save. The save may have been replaced since
// the window read it (restore, the game saving, a second copy of the editor),
// so a write never goes through a handle kept from the load: it opens the
// file now at the save path, checks that the bytes read at load still stand
// in every place it will write and where the signature was found, and only
// then writes.

#include <cstdint>
#include <span>
#include <vector>

#include "savefile/ByteWindow.h"
#include "savefile/FileSystem.h"
#include "savefile/SaveFile.h"

// How a patch of a few values went. Everything but a failed write is known
// before the first byte is written, so then nothing was written.
enum class PatchResult {
    Written,
    CannotOpen,   // no regular file can be opened at the save path
    Changed,      // the bytes read at load no longer stand there: the save was replaced or changed
    PlaceGone,    // a place lies past the file's end, or its size is unknown
    WriteFailed,  // the file refused a write; the values before it may hold their new bytes
};

struct PlannedWrite {
    std::int64_t offset;
    int width;  // 1, 2 or 4
    std::uint32_t value;
    bool operator==(const PlannedWrite&) const = default;
};

// Runs of a save's bytes as a window read them at load.
class LoadedBytes {
public:
    // Keeps [offset, offset + length) as `bytes` holds it. A run the bytes do
    // not hold whole can never be confirmed, so the check then always fails.
    void keep(const ByteWindow& bytes, std::int64_t offset, std::int64_t length);
    // True when every run kept stands unchanged in `save`.
    [[nodiscard]] bool standIn(const SaveFile& save) const;

private:
    // All runs' bytes sit end to end in one buffer: an inventory can list a
    // run per row, and one allocation per row made its load slow.
    struct Run {
        std::int64_t offset;
        std::size_t at;
        std::size_t length;
    };
    std::vector<Run> runs_;
    std::vector<std::uint8_t> bytes_;
    bool incomplete_ = false;
};

// Writes in order and stops at the first failure; writes nothing when any
// place lies past the file's current end (or its size cannot be learnt).
[[nodiscard]] PatchResult applyWrites(SaveFile& save, std::span<const PlannedWrite> writes);

// Opens the save now at `path`, confirms `loaded` there, then applyWrites.
// An empty list of writes opens nothing and counts as written.
[[nodiscard]] PatchResult patchSave(const files::Path& path, const LoadedBytes& loaded,
                                    std::span<const PlannedWrite> writes);
