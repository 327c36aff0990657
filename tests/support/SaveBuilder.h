#pragma once
// Builds synthetic saves and game folders: a save of a given length with
// signatures and records at chosen offsets. Tests and the demo folder use it;
// nothing is copied from a real game.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "savefile/modFunction.h"

class SaveBuilder {
public:
    explicit SaveBuilder(std::size_t length, std::uint8_t fill = 0);

    // Deterministic filler bytes, so scans meet something other than zeros.
    SaveBuilder& noise(std::uint32_t seed);
    SaveBuilder& bytes(std::int64_t offset, std::span<const std::uint8_t> values);
    SaveBuilder& bytes(std::int64_t offset, std::initializer_list<std::uint8_t> values);
    SaveBuilder& u8(std::int64_t offset, std::uint8_t value);
    SaveBuilder& u16(std::int64_t offset, std::uint16_t value);
    SaveBuilder& u32(std::int64_t offset, std::uint32_t value);
    SaveBuilder& signature(std::int64_t offset, const Signature& signature);
    // The money-block signature at `offset` and the 32-bit money at offset + 53.
    SaveBuilder& moneyBlock(std::int64_t offset, std::uint32_t money);

    [[nodiscard]] const std::vector<std::uint8_t>& data() const { return data_; }
    void writeTo(const std::filesystem::path& path) const;

private:
    std::vector<std::uint8_t> data_;
};

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A game folder: "Save" with the given slot files, and optionally "Fame.dat".
struct GameFolderBuilder {
    std::filesystem::path root;

    explicit GameFolderBuilder(std::filesystem::path folder);
    GameFolderBuilder& slot(int n, const SaveBuilder& save);
    [[nodiscard]] std::filesystem::path savePath(int n) const;
    [[nodiscard]] std::filesystem::path backupPath(int n) const;
};
