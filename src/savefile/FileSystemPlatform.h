#pragma once
// What FileSystem.cpp needs of the platform; FileSystemPosix.cpp and
// FileSystemWindows.cpp each give it, and the build takes the one that fits.
// Private to the file layer (and its tests).

#include <cstdint>

#include "savefile/FileSystem.h"

namespace files::platform {

// Why an opening failed: only a missing entry may be created, and only a
// name already taken may be tried again under another. Busy, ReadOnly and
// Denied are refusals the player can do something about: another program
// has the file open, the file is marked read-only, the player may not write
// there at all.
enum class Why { Opened, Missing, Taken, Refused, Busy, ReadOnly, Denied };

struct Opened {
    int handle = -1;
    std::int64_t size = 0;
    Why why = Why::Refused;
    // createNew, where the system removes a file by its folder's handle: the
    // folder the file was made in, open until discardCreated or keepCreated.
    int folder = -1;
};

// ReadAlone reads and lets nobody write meanwhile: it fails (Busy) while
// another handle may write, where the system can tell.
enum class Access { Read, ReadAlone, ReadWrite };

// What an opening makes of an entry by its attributes and reparse tag as
// Windows tells them (FILE_ATTRIBUTE_*, IO_REPARSE_TAG_*): a plain file; a
// reparse point a filter serves (a cloud placeholder, a deduplicated file),
// which is opened again through the filter; or, refused, a folder, a device
// or a name surrogate (a symbolic link, a junction, a mount point).
enum class EntryKind { Plain, Filtered, Refused };
EntryKind entryKind(std::uint32_t attributes, std::uint32_t reparseTag);
// Whether a reparse tag stands for another name (IsReparseTagNameSurrogate).
bool nameSurrogate(std::uint32_t reparseTag);
// The reparse tag a test has the layer take every opened file as carrying.
std::optional<std::uint32_t> plantedReparseTag();

// An existing regular file; a link, folder, FIFO or device is refused.
Opened openRegular(const Path& path, Access access);
// A new file, never what already stands at the name.
Opened createNew(const Path& path);
// Removes the file just made by createNew, and closes it: through its own
// handle, or by its name in the folder it was made in while that name still
// leads to it, so no other file is ever removed.
void discardCreated(const Opened& made, const Path& path);
// Lets go of what createNew kept for discardCreated.
void keepCreated(Opened& made);
// The path in the form the system's calls take at any length (on Windows the
// \\?\ form); unchanged where every form is.
Path longForm(const Path& path);
std::optional<std::int64_t> handleSize(int fd);
// How many names (hard links) the file open as `fd` has; nullopt where the system cannot tell.
std::optional<std::int64_t> linkCount(int fd);
// One read or write, of up to `length` bytes; the count moved, or -1.
std::int64_t readAt(int fd, std::int64_t offset, std::uint8_t* to, std::int64_t length);
std::int64_t writeAt(int fd, std::int64_t offset, const std::uint8_t* from, std::int64_t length);
// Whether readAt from two threads at once is safe: it is not where a read
// moves the handle's position first.
bool positionalReads();
bool syncHandle(int fd);
bool closeHandle(int fd);
// Gives the new file `temporary` what the file it replaces had (or, when
// there is none, the source file).
bool adoptAttributes(int temporary, const Path& replaced, int source);
// `held`, when given, is a handle open on `to` (the caller's lock on it): it
// stays open through the rename where the system renames over an open file,
// and is closed just before it (and set to -1) where only a closed one may
// be replaced.
bool renameOver(const Path& from, const Path& to, int* held);
// Renames without replacing anything that stands at `to`.
Move renameNoReplace(const Path& from, const Path& to);
// The absolute path of the existing entry with every link resolved.
std::optional<Path> realPath(const Path& path);
// The absolute path, every link resolved, of the file open as `fd`, in the
// form realPath gives; nullopt where the system cannot tell.
std::optional<Path> handlePath(int fd);
// Whether two parts of a path name the same entry (letter case counts where the file system says).
bool samePart(const Path& a, const Path& b);
bool syncFolder(const Path& folder);
// The names of the entries of `dir` ("." and ".." left out); nullopt when
// it cannot be listed whole.
std::optional<std::vector<Path>> listFolder(const Path& dir);
// Whether the entry at `path`, not followed, is a folder and no link.
bool isPlainFolder(const Path& path);
// The names of the entries of `dir` that are plain folders, from at most
// `limit` entries; nullopt when it cannot be listed.
std::optional<std::vector<Path>> listPlainFolders(const Path& dir, std::size_t limit);
// The user's local application data folder, where the system has one.
std::optional<Path> localAppData();
// An advisory lock, exclusive or shared, or false at once when another handle
// holds one that keeps it out; released when the handle closes.
bool tryLock(int fd, bool exclusive);
void unlock(int fd);
// Whether the entry at `path` (not followed when a link) is the file open as `fd`.
bool sameFile(int fd, const Path& path);

}  // namespace files::platform
