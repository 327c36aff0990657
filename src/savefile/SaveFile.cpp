/*
 * Opens a save and serves its reads and guarded writes: each opener keeps the handle with the path
 * it opened, and read goes through readWindow, which clips to the file's current end.
 */
#include "savefile/SaveFile.h"

std::optional<SaveFile> SaveFile::open(const files::Path& path) {
    auto file = files::File::openExisting(path);
    if (!file) return std::nullopt;
    return SaveFile(std::move(*file), path);
}

std::optional<SaveFile> SaveFile::openForReading(const files::Path& path) {
    auto file = files::File::openForReading(path);
    if (!file) return std::nullopt;
    return SaveFile(std::move(*file), path);
}

std::optional<std::uint32_t> SaveFile::read(std::int64_t offset, int width) const {
    return readWindow(offset, width).value(offset, width);
}

bool SaveFile::writeBytes(WriteKey, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    const auto size = file_.size();
    const auto length = static_cast<std::int64_t>(bytes.size());
    // With size 100 and 4 bytes, offsets 0 to 96 pass; subtracting keeps the sum from overflowing.
    if (!size || offset < 0 || offset > *size - length) return false;
    return file_.write(offset, bytes);
}

ByteWindow SaveFile::readWindow(std::int64_t first, std::int64_t length) const {
    return ByteWindow(first, file_.readUpTo(first, length));
}
