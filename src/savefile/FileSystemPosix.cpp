// The file layer on POSIX systems.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "savefile/FileSystemPlatform.h"

namespace files::platform {
namespace {

// A file the player may not write in a folder they may: its mode says
// read-only, which they can change; otherwise the folder is not theirs.
Why whyFailed(int error, const Path& path) {
    switch (error) {
        case ENOENT: return Why::Missing;
        case EEXIST: return Why::Taken;
        case EROFS: return Why::Denied;
        case EACCES:
        case EPERM: {
            const Path folder = path.has_parent_path() ? path.parent_path() : Path(".");
            // As the process is now, not as it started (a set-user-ID run).
            return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0 ? Why::ReadOnly : Why::Denied;
        }
        default: return Why::Refused;
    }
}

// A FIFO would block the opening and a device would never end, so the
// opening does not wait and the kind is asked of the handle, not the name.
// The handle keeps O_NONBLOCK: a regular file's reads and writes do not heed
// it, and the two calls that would clear it cost a good part of reading a
// whole save. Should a file system heed it after all, the first read or
// write that would wait drops it.
Opened checkRegular(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    return {fd, static_cast<std::int64_t>(st.st_size), Why::Opened};
}

// True when the handle waits from now on.
bool stopNotWaiting(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool retry(int fd) { return errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && stopNotWaiting(fd)); }

}  // namespace

Opened openRegular(const Path& path, Access access) {
    // No POSIX opening keeps writers out: ReadAlone reads as Read does.
    const int mode = access == Access::ReadWrite ? O_RDWR : O_RDONLY;
    const int fd = ::open(path.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {-1, 0, whyFailed(errno, path)};
    return checkRegular(fd);
}

namespace {

// A folder opened only to make and remove files in it; O_PATH needs no leave
// to read it, as a folder may be searched and written but not listed.
#ifdef O_PATH
constexpr int kFolderOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

// O_EXCL never follows a link and never opens what already stands there. The
// folder stays open, so the file can be removed from where it was made.
Opened createNew(const Path& path) {
    const Path parent = path.has_parent_path() ? path.parent_path() : Path(".");
    const int folder = ::open(parent.c_str(), kFolderOnly);
    if (folder < 0) return {-1, 0, whyFailed(errno, path)};
    const int fd = ::openat(folder, path.filename().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        ::close(folder);
        return {-1, 0, whyFailed(error, path)};
    }
    Opened made = checkRegular(fd);
    if (made.handle >= 0) made.folder = folder;
    else ::close(folder);
    return made;
}

// POSIX removes by name only: the name, in the folder the file was made in,
// is removed only while it still leads to this very file.
void discardCreated(const Opened& made, const Path& path) {
    struct stat mine {}, named {};
    const Path name = path.filename();
    if (made.folder >= 0 && ::fstat(made.handle, &mine) == 0 &&
        ::fstatat(made.folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino)
        ::unlinkat(made.folder, name.c_str(), 0);
    ::close(made.handle);
    if (made.folder >= 0) ::close(made.folder);
}

void keepCreated(Opened& made) {
    if (made.folder >= 0) ::close(made.folder);
    made.folder = -1;
}

Path longForm(const Path& path) { return path; }

std::optional<std::int64_t> handleSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::int64_t> linkCount(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_nlink);
}

std::int64_t readAt(int fd, std::int64_t offset, std::uint8_t* to, std::int64_t length) {
    for (;;) {
        const ssize_t got = ::pread(fd, to, static_cast<std::size_t>(length), static_cast<off_t>(offset));
        if (got >= 0 || !retry(fd)) return got;
    }
}

bool positionalReads() { return true; }

std::int64_t writeAt(int fd, std::int64_t offset, const std::uint8_t* from, std::int64_t length) {
    for (;;) {
        const ssize_t put = ::pwrite(fd, from, static_cast<std::size_t>(length), static_cast<off_t>(offset));
        if (put >= 0 || !retry(fd)) return put;
    }
}

bool syncHandle(int fd) { return ::fsync(fd) == 0; }

bool closeHandle(int fd) { return ::close(fd) == 0; }

// The copy takes the place of the file it replaces, so the player's game must
// be able to use it as before: same permission bits, and the same owner and
// group where the process may give them. A new file takes the source's bits.
// Only the permission bits travel: a copy never becomes set-user-ID. With
// neither, the new file keeps the mode it was created with.
bool adoptAttributes(int temporary, const Path& replaced, int source) {
    struct stat st {};
    if (::lstat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (::fchown(temporary, st.st_uid, st.st_gid) != 0) {
            if (errno != EPERM) return false;
            // Not allowed to give the file away; the group alone may still be ours to set.
            if (::fchown(temporary, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) return false;
        }
    } else if (source < 0) {
        return true;
    } else if (::fstat(source, &st) != 0) {
        return false;
    }
    // Some file systems (FAT, NTFS mounts) refuse modes altogether.
    return ::fchmod(temporary, st.st_mode & 0777) == 0 || errno == EPERM;
}

// The lock a held handle has stays on the replaced file through the rename.
bool renameOver(const Path& from, const Path& to, int*) { return ::rename(from.c_str(), to.c_str()) == 0; }

Move renameNoReplace(const Path& from, const Path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Move::Moved;
    if (errno == EEXIST) return Move::Taken;
    // Some file systems do not know the flag; the look below then stands in for it.
    if (errno != EINVAL && errno != ENOSYS) return Move::Failed;
#endif
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return Move::Taken;
    return ::rename(from.c_str(), to.c_str()) == 0 ? Move::Moved : Move::Failed;
}

std::optional<Path> realPath(const Path& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    Path real(resolved);
    std::free(resolved);
    return real;
}

// Linux names each open file in /proc/self/fd. That folder is opened once, so
// asking costs one call, against one for each part of a path resolved by name.
std::optional<Path> handlePath(int fd) {
#ifdef __linux__
    static const int names = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (names < 0 || fd < 0) return std::nullopt;
    char entry[16];
    std::snprintf(entry, sizeof entry, "%d", fd);
    // A longer name than the system's path limit is checked by its path instead.
    std::array<char, 4096> target;
    const ssize_t n = ::readlinkat(names, entry, target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    const std::string_view name(target.data(), static_cast<std::size_t>(n));
    // A file removed since it was opened is named "<path> (deleted)".
    if (name.front() != '/' || name.ends_with(" (deleted)")) return std::nullopt;
    return Path(name);
#else
    (void)fd;
    return std::nullopt;
#endif
}

bool samePart(const Path& a, const Path& b) { return a == b; }

// The rename is durable only once the folder that records it is on disk.
bool syncFolder(const Path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::optional<std::vector<Path>> listFolder(const Path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::vector<Path> names;
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename());
    if (ec) return std::nullopt;
    return names;
}

bool isPlainFolder(const Path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::directory;
}

std::optional<std::vector<Path>> listPlainFolders(const Path& dir, std::size_t limit) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::vector<Path> names;
    std::size_t seen = 0;
    for (const std::filesystem::directory_iterator end; !ec && it != end && seen < limit; it.increment(ec), ++seen) {
        std::error_code kind;
        if (it->symlink_status(kind).type() == std::filesystem::file_type::directory) names.push_back(it->path().filename());
    }
    if (ec) return std::nullopt;
    return names;
}

// Only Windows keeps per-user copies of what programs wrote in protected folders.
std::optional<Path> localAppData() { return std::nullopt; }

// flock, not fcntl's locks: those belong to the process, so a second handle
// in the same process would never be kept out, and closing any handle to the
// file would drop them.
bool tryLock(int fd, bool exclusive) {
    for (;;) {
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void unlock(int fd) { ::flock(fd, LOCK_UN); }

bool sameFile(int fd, const Path& path) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace files::platform
