#pragma once
// An open save file. It opens existing files only and never creates,
// truncates or enlarges one: a read past the current end gives no value and a
// write that would reach past it is refused.

#include <cstdint>
#include <optional>
#include <span>

#include "savefile/ByteSource.h"
#include "savefile/ByteWindow.h"
#include "savefile/FileSystem.h"

enum class PatchResult;
enum class Recovery;
struct PlannedWrite;
class LoadedBytes;

class SaveFile final : public ByteSource {
public:
    // The right to write into a save. Only the patch (applyWrites) and the
    // journal's rollback (recoverJournal) can make one, so that every byte
    // written has passed their checks and is in a journal; they hand it to
    // their own helpers. A key rather than friendship: they still see no
    // more of the handle than anyone else. Tests make theirs through
    // tests/support/SaveWrites.h.
    class WriteKey {
        WriteKey() = default;
        friend PatchResult applyWrites(SaveFile&, std::span<const PlannedWrite>, const LoadedBytes&);
        friend Recovery recoverJournal(SaveFile&, const files::Path&);
        friend struct TestSaveWrites;
    };

    [[nodiscard]] static std::optional<SaveFile> open(const files::Path& path);
    // For reading only: the handle a window keeps while it is open, which
    // leaves every other program (the game) free to read, write and delete
    // the save. Its writes are refused; the write path opens the save again.
    [[nodiscard]] static std::optional<SaveFile> openForReading(const files::Path& path);

    // Little-endian value of `width` bytes (1, 2 or 4) at `offset`.
    [[nodiscard]] std::optional<std::uint32_t> read(std::int64_t offset, int width) const;

    // The file's current size, asked of the file each time.
    [[nodiscard]] std::optional<std::int64_t> size() const override { return file_.size(); }

    // Reads straight into `to`, without asking the size: a file cut short
    // only ends the bytes early.
    [[nodiscard]] std::size_t readInto(std::int64_t offset, std::span<std::uint8_t> to) const override {
        return file_.readInto(offset, to);
    }
    [[nodiscard]] bool readsInParallel() const override { return file_.readsInParallel(); }

    // The bytes [first, first + length), clipped to the file's current end.
    [[nodiscard]] ByteWindow readWindow(std::int64_t first, std::int64_t length) const;

    // What an all-or-nothing patch needs (SavePatch): the path it was opened
    // at, raw bytes inside the current end, a flush, and the writers' lock.
    [[nodiscard]] const files::Path& path() const { return path_; }
    // Stores `bytes` at `offset` in place; refused where they would reach
    // past the file's current end.
    [[nodiscard]] bool writeBytes(WriteKey, std::int64_t offset, std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool sync() { return file_.sync(); }
    [[nodiscard]] bool lockForWriting() { return file_.lockForWriting(); }
    [[nodiscard]] bool lockForCopying() { return file_.lockForCopying(); }
    // Whether the file has one name only: a write into a file that has
    // another (a hard link, maybe outside the game folder) would change it there too.
    [[nodiscard]] bool soleName() const { return file_.linkCount() == 1; }
    // Whether the path still names this file (restore replaces it).
    [[nodiscard]] bool stillAtPath() const { return file_.isAt(path_); }
    // Puts a copy of `from` in its place, its writers' lock kept through the
    // rename where the system allows (files::replaceWithCopy).
    [[nodiscard]] bool replaceWithCopyOf(const files::File& from) { return files::replaceWithCopy(from, path_, file_); }
    // Puts `bytes` in its place as a whole new file, the lock kept the same way.
    [[nodiscard]] bool replaceWithBytes(std::span<const std::uint8_t> bytes) {
        return files::replaceWithBytes(bytes, path_, file_);
    }

private:
    SaveFile(files::File file, files::Path path) : file_(std::move(file)), path_(std::move(path)) {}
    files::File file_;
    files::Path path_;
};
