#pragma once
// The one place that touches the file system. Everything above it speaks in
// paths and outcomes; the platform differences (wide names on Windows, letter
// case on case-sensitive systems, durable replacement) stay in here.
//
// The game folder may belong to someone else than the process (a player's
// folder edited by an administrator), so nothing here follows a link at the
// last part of a path, reads or writes anything but a regular file, or opens
// an entry that stands at the name of a file it means to create.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files {

using Path = std::filesystem::path;

// Text typed by the user or built by the program is UTF-8; paths are not
// narrow strings on Windows, so every conversion goes through these two.
[[nodiscard]] Path pathFromUtf8(std::string_view text);
[[nodiscard]] std::string utf8FromPath(const Path& path);

// True when any entry (file or folder) stands at the path.
[[nodiscard]] bool exists(const Path& path);
// The same, counting a link that leads nowhere as an entry.
[[nodiscard]] bool entryExists(const Path& path);
// True when the entry at the path is itself a regular file (a link to one is not).
[[nodiscard]] bool isRegularFile(const Path& path);
// Size of the regular file at the path (links not followed); nullopt when there is none.
[[nodiscard]] std::optional<std::int64_t> fileSize(const Path& path);
// When the regular file at the path (links not followed) was last written; nullopt when there is none.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> lastWritten(const Path& path);
// True when a folder stands at the path, or a link to one.
[[nodiscard]] bool isFolder(const Path& path);
// Creates one folder with default permissions; true when it exists afterwards.
[[nodiscard]] bool createFolder(const Path& path);
bool removeFile(const Path& path);
// Makes the folder's record of its entries durable (a creation, a removal).
[[nodiscard]] bool syncFolder(const Path& folder);

enum class Move { Moved, Taken, Failed };
// Renames the entry at `from` to `to` on the same file system, never over
// what already stands at `to` (Taken then, and nothing moves).
[[nodiscard]] Move moveToNewName(const Path& from, const Path& to);

// The folder check names the game folder. From then on, whatever this layer
// opens for writing, creates, renames or removes at a path under that folder
// must really lie in it with every link resolved: a Save or Back-Up that
// leads elsewhere is refused, not written through. A game folder reached
// through a link is fine, as its real place is compared: the place this call
// found, until it is called again for the same folder.
void confineWritesBeneath(const Path& gameFolder);
// Whether the entry at `path`, every link in it resolved, is `folder` or lies
// in it (resolved the same way); false when either cannot be resolved.
[[nodiscard]] bool liesBeneath(const Path& path, const Path& folder);

// The game's platform matches names without regard to letter case. Finds the
// entry of `dir` called `name`: the exact letters first, then any entry whose
// name equals it ignoring ASCII case (the lowest such name, so the answer does
// not depend on directory order).
[[nodiscard]] std::optional<Path> findChild(const Path& dir, std::string_view name);
// The names of the entries of `dir` with ASCII letters lowered, for testing
// many names against one listing; nullopt when `dir` cannot be listed (it is
// no folder, or one that may be searched but not read).
[[nodiscard]] std::optional<std::set<std::string>> foldedChildNames(const Path& dir);
// The names of the entries of `dir` as they are; nullopt when it cannot be listed.
[[nodiscard]] std::optional<std::vector<std::string>> childNames(const Path& dir);
[[nodiscard]] std::string foldAsciiCase(std::string_view name);
// Whether the entry at `path` is a folder itself, not a link to one
// (symbolic links, junctions and mount points are links here).
[[nodiscard]] bool isPlainFolder(const Path& path);
// The names of the plain folders in `dir`, from at most `limit` of its
// entries; nullopt when it cannot be listed.
[[nodiscard]] std::optional<std::vector<std::string>> plainSubfolders(const Path& dir, std::size_t limit);
// The existing entry found by findChild, or dir/name with exactly these
// letters when there is none (the name to create).
[[nodiscard]] Path childPath(const Path& dir, std::string_view name);

// Why a file cannot be opened for writing, in the terms the player can act on.
enum class Refusal {
    None,      // it opens
    Missing,
    HeldOpen,  // another program has it open and lets nobody else write (the game, on Windows)
    ReadOnly,  // the file is marked read-only in a folder the player may write
    Denied,    // the player may not write there (a protected folder)
    Other,
};
// Tries the opening again to tell why it failed: the words after a refusal.
[[nodiscard]] Refusal writeRefusal(const Path& path);

// The user's local application data folder, from the system (on Windows its
// known folder; none elsewhere), or the one a test has planted.
[[nodiscard]] std::optional<Path> localAppData();

// An open regular file for reading, and for writing unless opened read-only,
// at arbitrary offsets.
class File {
public:
    // Opens an existing regular file for reading and writing; never creates or truncates.
    [[nodiscard]] static std::optional<File> openExisting(const Path& path);
    // Opens an existing regular file for reading only.
    [[nodiscard]] static std::optional<File> openForReading(const Path& path);
    // Opens it for reading while nobody else may write it: where the system
    // tells (Windows), a file another program holds open for writing is
    // waited for a moment, then refused with `held` set.
    [[nodiscard]] static std::optional<File> openForCopying(const Path& path, bool* held = nullptr);
    // Opens the file, creating it empty when it is missing; never truncates.
    [[nodiscard]] static std::optional<File> openOrCreate(const Path& path);
    // Makes a new file, never opening what already stands at the name.
    [[nodiscard]] static std::optional<File> createNew(const Path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Whether this opening made the file (openOrCreate found nothing there).
    [[nodiscard]] bool created() const { return created_; }
    // The size the file had when it was opened.
    [[nodiscard]] std::int64_t sizeAtOpen() const { return sizeAtOpen_; }
    // Current size in bytes, asked of the file each time (it may have changed).
    [[nodiscard]] std::optional<std::int64_t> size() const;
    // How many names (hard links) the file has; nullopt when it cannot be learnt.
    [[nodiscard]] std::optional<std::int64_t> linkCount() const;
    // Reads up to `length` bytes from `offset`; fewer when the file ends first.
    [[nodiscard]] std::vector<std::uint8_t> readUpTo(std::int64_t offset, std::int64_t length) const;
    // Fills `to` from `offset` until it is full or the file ends; the count read.
    [[nodiscard]] std::size_t readInto(std::int64_t offset, std::span<std::uint8_t> to) const;
    // Whether two threads may read it at once: each read names its offset.
    [[nodiscard]] bool readsInParallel() const;
    // Writes all the bytes at `offset`; false on any failure.
    [[nodiscard]] bool write(std::int64_t offset, std::span<const std::uint8_t> bytes);
    // Flushes what was written to disk.
    [[nodiscard]] bool sync();
    // Takes this file for one writer among every copy of the program, waiting
    // a moment for another to finish; held until the handle closes. Advisory:
    // nobody's reads are blocked.
    [[nodiscard]] bool lockForWriting();
    // The same for a copy of the file: copies may run side by side, never
    // beside a writer.
    [[nodiscard]] bool lockForCopying();
    // Whether the entry now at `path` is this very file (not a replacement).
    [[nodiscard]] bool isAt(const Path& path) const;
    // False once a replacement had to close it (replaceWithCopy with `held`).
    [[nodiscard]] bool isOpen() const { return handle_ >= 0; }

private:
    friend bool replaceWithCopy(const File& from, const Path& to);
    friend bool replaceWithCopy(const File& from, const Path& to, File& held);
    friend bool replaceWithBytes(std::span<const std::uint8_t> bytes, const Path& to, File& held);
    [[nodiscard]] bool lock(bool exclusive);
    File(int handle, std::int64_t sizeAtOpen, bool created)
        : handle_(handle), sizeAtOpen_(sizeAtOpen), created_(created) {}
    int handle_ = -1;
    std::int64_t sizeAtOpen_ = 0;
    bool created_ = false;
};

// Replaces `to` with a copy of the first from.sizeAtOpen() bytes of `from`.
// The bytes go to a new file of a name no other run uses, created
// exclusively beside `to`, are flushed to disk, and that file is renamed over
// `to` only when complete. It takes the permission bits of the file it
// replaces (of `from` when there is none) and, where the process may set
// them, its owner and group. On failure `to` is as it was and the new file is gone.
[[nodiscard]] bool replaceWithCopy(const File& from, const Path& to);
// The same from the regular file at `from`.
[[nodiscard]] bool replaceWithCopy(const Path& from, const Path& to);
// The same while `held`, open at `to` with its writers' lock, keeps the lock
// through the rename, so no other writer comes in between. Where the system
// replaces no open file (Windows without renames of POSIX semantics, as on
// FAT or before Windows 10), `held` is closed just before the rename instead.
[[nodiscard]] bool replaceWithCopy(const File& from, const Path& to, File& held);
// The same with `bytes` as the new content; `to` need not exist.
// `made`, when given, tells whether the new file was created at all.
[[nodiscard]] bool replaceWithBytes(std::span<const std::uint8_t> bytes, const Path& to, bool* made = nullptr);
// The same while `held` keeps its writers' lock on `to`, as replaceWithCopy does.
[[nodiscard]] bool replaceWithBytes(std::span<const std::uint8_t> bytes, const Path& to, File& held);

// Told while a lock waits for another copy of the program, so that a window
// goes on painting and shows that it waits. Called on the waiting thread.
class WaitHook {
public:
    virtual ~WaitHook() = default;
    virtual void waitStarted() = 0;
    // Lets about `pause` pass.
    virtual void waitFor(std::chrono::milliseconds pause) = 0;
    virtual void waitEnded() = 0;
};
// nullptr: the waits sleep.
void setWaitHook(WaitHook* hook);

}  // namespace files
