/*
 * Builds a save as a byte vector of fixed size: every typed setter goes through the checked
 * bytes(), so the length never changes, and a run that would not fit throws before any byte of it
 * is copied. Numbers are stored low byte first. GameFolderBuilder lays out the Save folder and
 * names the slot files by number.
 */
#include "SaveBuilder.h"

#include <fstream>
#include <stdexcept>

#include "money/Money.h"
#include "savefile/modFunction.h"

SaveBuilder::SaveBuilder(std::size_t length, std::uint8_t fill) : data_(length, fill) {}

SaveBuilder& SaveBuilder::noise(std::uint32_t seed) {
    // The state is derived from the seed and then advanced once per byte with 32-bit unsigned
    // wrap-around. Each byte takes the state's top 8 bits, so the same seed always gives the same
    // bytes.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& b : data_) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return *this;
}

SaveBuilder& SaveBuilder::bytes(std::int64_t offset, std::span<const std::uint8_t> values) {
    // Rejects a negative offset and any run past the end. With 1000 bytes, four bytes at 996 fit,
    // but at 997 they throw, since 997 + 4 = 1001 > 1000.
    if (offset < 0 || static_cast<std::size_t>(offset) + values.size() > data_.size())
        throw std::out_of_range("SaveBuilder: bytes beyond the save's length");
    std::copy(values.begin(), values.end(), data_.begin() + offset);
    return *this;
}

SaveBuilder& SaveBuilder::bytes(std::int64_t offset, std::initializer_list<std::uint8_t> values) {
    return bytes(offset, std::span<const std::uint8_t>(values.begin(), values.size()));
}

SaveBuilder& SaveBuilder::u8(std::int64_t offset, std::uint8_t value) { return bytes(offset, {value}); }

SaveBuilder& SaveBuilder::u16(std::int64_t offset, std::uint16_t value) {
    // Low byte first: 0x1234 becomes 0x34, then 0x12.
    return bytes(offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

SaveBuilder& SaveBuilder::u32(std::int64_t offset, std::uint32_t value) {
    return bytes(offset, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

SaveBuilder& SaveBuilder::signature(std::int64_t offset, const Signature& signature) {
    return bytes(offset, signatureBytes(signature));
}

SaveBuilder& SaveBuilder::moneyBlock(std::int64_t offset, std::uint32_t money) {
    // The signature goes in first. If the money then falls past the end, u32 throws with the
    // signature already written.
    signature(offset, kMoneyBlock);
    return u32(offset + kMoneyAt, money);
}

void SaveBuilder::writeTo(const std::filesystem::path& path) const { writeFileBytes(path, data_); }

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // Truncates an existing file. A failed open leaves the stream failed, so the one check after
    // the write catches that too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

GameFolderBuilder::GameFolderBuilder(std::filesystem::path folder) : root(std::move(folder)) {
    // Also makes root itself, and a folder that already exists is no error. The Back-Up folder is
    // not made here.
    std::filesystem::create_directories(root / "Save");
}

GameFolderBuilder& GameFolderBuilder::slot(int n, const SaveBuilder& save) {
    save.writeTo(savePath(n));
    return *this;
}

std::filesystem::path GameFolderBuilder::savePath(int n) const {
    return root / "Save" / (std::to_string(n) + ".sav");
}

std::filesystem::path GameFolderBuilder::backupPath(int n) const {
    return root / "Back-Up" / (std::to_string(n) + ".sav");
}
