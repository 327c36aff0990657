// The file layer on Windows: wide names, handles asked what they are, and
// replacing renames that wait out another run's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "savefile/FileSystemPlatform.h"

namespace files::platform {
namespace {

Why whyFailed(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Why::Missing;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return Why::Taken;
        default: return Why::Refused;
    }
}

// A disk file that is neither a folder nor a link or other reparse point,
// asked of the handle itself.
bool regularHandle(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return (info.dwFileAttributes & notPlain) == 0;
}

// The link itself is opened, never what it points at, and then refused.
Opened openNative(const Path& path, Access access, DWORD disposition) {
    const DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE h = CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {-1, 0, whyFailed(GetLastError())};
    LARGE_INTEGER size{};
    if (!regularHandle(h) || !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return {};
    }
    const int flags = _O_BINARY | (access == Access::Read ? _O_RDONLY : _O_RDWR);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return {};
    }
    return {fd, size.QuadPart, Why::Opened};
}

}  // namespace

Opened openRegular(const Path& path, Access access) { return openNative(path, access, OPEN_EXISTING); }

Opened createNew(const Path& path) { return openNative(path, Access::ReadWrite, CREATE_NEW); }

std::optional<std::int64_t> handleSize(int fd) {
    const std::int64_t size = _filelengthi64(fd);
    if (size < 0) return std::nullopt;
    return size;
}

std::optional<std::int64_t> linkCount(int fd) {
    BY_HANDLE_FILE_INFORMATION info;
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return std::nullopt;
    return static_cast<std::int64_t>(info.nNumberOfLinks);
}

// One call moves at most what an int can count.
constexpr std::int64_t kMaxChunk = 1 << 30;

std::int64_t readAt(int fd, std::int64_t offset, std::uint8_t* to, std::int64_t length) {
    if (_lseeki64(fd, offset, SEEK_SET) != offset) return -1;
    return _read(fd, to, static_cast<unsigned>(std::min(length, kMaxChunk)));
}

// A seek and a read: two threads' reads would take each other's position.
bool positionalReads() { return false; }

std::int64_t writeAt(int fd, std::int64_t offset, const std::uint8_t* from, std::int64_t length) {
    if (_lseeki64(fd, offset, SEEK_SET) != offset) return -1;
    return _write(fd, from, static_cast<unsigned>(std::min(length, kMaxChunk)));
}

bool syncHandle(int fd) { return _commit(fd) == 0; }

bool closeHandle(int fd) { return _close(fd) == 0; }

// Windows has no owner or mode bits to carry over that a player's game depends on.
bool adoptAttributes(int, const Path&, int) { return true; }

// While another run replaces the same file, Windows refuses a second
// replacement for a moment; a few short retries let both succeed.
bool renameOver(const Path& from, const Path& to) {
    constexpr DWORD kTries = 20;
    for (DWORD i = 1;; ++i) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if (i == kTries || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
        Sleep(i);
    }
}

// Without MOVEFILE_REPLACE_EXISTING a name already taken is refused.
Move renameNoReplace(const Path& from, const Path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return Move::Moved;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Move::Taken : Move::Failed;
}

namespace {

std::optional<Path> finalName(HANDLE h) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= name.size()) return std::nullopt;
    name.resize(length);
    return Path(name);
}

}  // namespace

// The handle follows links and junctions to the entry itself, whose final
// name the system then gives.
std::optional<Path> realPath(const Path& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    auto name = finalName(h);
    CloseHandle(h);
    return name;
}

std::optional<Path> handlePath(int fd) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    return finalName(h);
}

bool samePart(const Path& a, const Path& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// MoveFileEx refuses a target any handle holds open, whatever its sharing.
bool renamesOverOpenFiles() { return false; }

// MOVEFILE_WRITE_THROUGH has already made the new name durable, and a
// removal needs no more than the file system gives.
bool syncFolder(const Path&) { return true; }

// One byte far beyond any save's end: LockFileEx locks are mandatory for the
// range they cover, so locking the save's own bytes would block the game's
// reads of it.
OVERLAPPED lockedByte() {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x40000000;  // 2^62
    return at;
}

bool tryLock(int fd, bool exclusive) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at = lockedByte();
    const DWORD mode = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    return LockFileEx(h, mode, 0, 1, 0, &at) != 0;
}

void unlock(int fd) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED at = lockedByte();
    if (h != INVALID_HANDLE_VALUE) UnlockFileEx(h, 0, 1, 0, &at);
}

bool sameFile(int fd, const Path& path) {
    const auto open = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    HANDLE named = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (open == INVALID_HANDLE_VALUE || named == INVALID_HANDLE_VALUE) {
        if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a, b;
    const bool same = GetFileInformationByHandle(open, &a) && GetFileInformationByHandle(named, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
}

}  // namespace files::platform
