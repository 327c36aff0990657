// The file layer on Windows: wide names in their long form, handles asked
// what they are, reads and writes at an offset, and replacements that keep
// what Windows keeps of a file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "savefile/FileSystemPlatform.h"

namespace files::platform {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::wstring wide(const Path& path) { return longForm(path).native(); }

// Why an opening failed, as far as the error and the file's attributes tell.
Why whyFailed(DWORD error, const Path& path) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Why::Missing;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return Why::Taken;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return Why::Busy;
        case ERROR_ACCESS_DENIED: {
            const DWORD attributes = GetFileAttributesW(wide(path).c_str());
            const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                                  (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
                                      FILE_ATTRIBUTE_READONLY;
            return readOnly ? Why::ReadOnly : Why::Denied;
        }
        default: return Why::Refused;
    }
}

struct Kind {
    bool plain = false;      // a disk file, not a folder or device, nor a name surrogate
    bool reparsed = false;   // a reparse point of another kind: opened without following it, it may not read
};

Kind kindOf(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return {};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return {};
    if (const auto planted = plantedReparseTag()) {
        tag.FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        tag.ReparseTag = *planted;
    }
    switch (entryKind(tag.FileAttributes, tag.ReparseTag)) {
        case EntryKind::Plain: return {true, false};
        case EntryKind::Filtered: return {true, true};
        case EntryKind::Refused: break;
    }
    return {};
}

// Which file a handle is: FILE_ID_INFO's 128-bit identifier where the file
// system gives one (ReFS does not promise nFileIndex to be unique), the
// volume serial and nFileIndex otherwise.
struct Identity {
    std::uint64_t volume = 0;
    std::array<std::uint8_t, 16> id{};
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(HANDLE h) {
    Identity identity;
    FILE_ID_INFO info{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
        identity.volume = info.VolumeSerialNumber;
        std::memcpy(identity.id.data(), &info.FileId, identity.id.size());
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION old;
    if (!GetFileInformationByHandle(h, &old)) return std::nullopt;
    identity.volume = old.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t{old.nFileIndexHigh} << 32) | old.nFileIndexLow;
    std::memcpy(identity.id.data(), &index, sizeof index);
    return identity;
}

DWORD rightsFor(Access access) { return access == Access::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ; }

// ReadAlone shares no writing, so it fails while another handle may write.
DWORD sharingFor(Access access) {
    return access == Access::ReadAlone ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                       : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}

HANDLE openHandle(const Path& path, Access access, DWORD disposition, DWORD flags) {
    return CreateFileW(wide(path).c_str(), rightsFor(access) | (disposition == CREATE_NEW ? DELETE : 0),
                       sharingFor(access), nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// A reparse point that is no link is opened again through its filter, so a
// placeholder gives its bytes; it must still be the file first opened.
HANDLE throughFilter(HANDLE first, const Path& path, Access access) {
    HANDLE second = openHandle(path, access, OPEN_EXISTING, 0);
    const auto a = identityOf(first);
    CloseHandle(first);
    if (second == INVALID_HANDLE_VALUE) return second;
    const auto b = identityOf(second);
    if (a && b && *a == *b) return second;
    CloseHandle(second);
    return INVALID_HANDLE_VALUE;
}

// The link itself is opened, never what it points at, and then refused.
Opened openNative(const Path& path, Access access, DWORD disposition) {
    HANDLE h = openHandle(path, access, disposition, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {-1, 0, whyFailed(error, path)};
    }
    const Kind kind = kindOf(h);
    if (kind.plain && kind.reparsed) h = throughFilter(h, path, access);
    LARGE_INTEGER size{};
    if (h == INVALID_HANDLE_VALUE) return {};
    if (!kind.plain || !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return {};
    }
    const int flags = _O_BINARY | (access == Access::ReadWrite ? _O_RDWR : _O_RDONLY);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return {};
    }
    return {fd, size.QuadPart, Why::Opened};
}

}  // namespace

// Win32 takes a path past MAX_PATH only in its \\?\ form, which it uses as
// given: absolute, backslashes only, no "." or "..".
Path longForm(const Path& path) {
    const std::wstring& given = path.native();
    if (given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\")) return path;
    // GetFullPathNameW, behind absolute(), takes no long path itself.
    std::error_code ec;
    const Path full = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) return path;
    std::wstring text = full.lexically_normal().native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (text.size() > 3 && text.back() == L'\\') text.pop_back();
    if (text.starts_with(L"\\\\")) return Path(L"\\\\?\\UNC\\" + text.substr(2));
    if (text.size() >= 3 && text[1] == L':') return Path(L"\\\\?\\" + text);
    return path;
}

Opened openRegular(const Path& path, Access access) { return openNative(path, access, OPEN_EXISTING); }

Opened createNew(const Path& path) { return openNative(path, Access::ReadWrite, CREATE_NEW); }

// The handle was opened with DELETE access for this: the file goes as the
// handle closes, whatever its name leads to by then.
void discardCreated(const Opened& made, const Path&) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(handleOf(made.handle), FileDispositionInfo, &gone, sizeof gone);
    _close(made.handle);
}

void keepCreated(Opened&) {}

std::optional<std::int64_t> linkCount(int fd) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(fd), &info)) return std::nullopt;
    return static_cast<std::int64_t>(info.nNumberOfLinks);
}

std::optional<std::int64_t> handleSize(int fd) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(fd), &size)) return std::nullopt;
    return size.QuadPart;
}

// One call moves at most what a DWORD can count; a gibibyte keeps it round.
constexpr std::int64_t kMaxChunk = 1 << 30;

namespace {

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return place;
}

}  // namespace

// Each read names its offset in the OVERLAPPED, so two threads' reads of one
// handle never take each other's place.
std::int64_t readAt(int fd, std::int64_t offset, std::uint8_t* to, std::int64_t length) {
    OVERLAPPED place = at(offset);
    DWORD got = 0;
    if (ReadFile(handleOf(fd), to, static_cast<DWORD>(std::min(length, kMaxChunk)), &got, &place)) return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool positionalReads() { return true; }

std::int64_t writeAt(int fd, std::int64_t offset, const std::uint8_t* from, std::int64_t length) {
    OVERLAPPED place = at(offset);
    DWORD put = 0;
    if (WriteFile(handleOf(fd), from, static_cast<DWORD>(std::min(length, kMaxChunk)), &put, &place)) return put;
    return -1;
}

bool syncHandle(int fd) { return FlushFileBuffers(handleOf(fd)) != 0; }

bool closeHandle(int fd) { return _close(fd) == 0; }

// renameOver carries the replaced file's attributes and access list over.
bool adoptAttributes(int, const Path&, int) { return true; }

namespace {

// The attributes SetFileAttributesW may give; the read-only one goes on
// after the rename, which a read-only target refuses.
constexpr DWORD kCarried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What a rename drops of the file it replaces: its attributes, and an access
// list set on the file itself (an inherited one the new file inherits too).
// A list the system will not set stays as the folder gives it.
void carryOver(const std::wstring& from, const std::wstring& to, DWORD attributes) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(to.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) == ERROR_SUCCESS) {
        SetNamedSecurityInfoW(const_cast<LPWSTR>(from.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, dacl, nullptr);
        LocalFree(descriptor);
    }
    if (attributes & kCarried) SetFileAttributesW(from.c_str(), attributes & kCarried);
}

}  // namespace

namespace {

enum class ByHandle { Renamed, Refused, Unsupported };

// FileRenameInfoEx is the 23rd class of FILE_INFO_BY_HANDLE_CLASS; it takes
// FILE_RENAME_INFO with its flags where FileRenameInfo has ReplaceIfExists.
// The headers name them only for builds aimed at Windows 10 alone.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kReplaceIfExists = 0x1;
constexpr DWORD kPosixSemantics = 0x2;

// A rename by handle with POSIX semantics replaces a target that handles
// still hold, as long as each shares deletion: those handles (the caller's
// lock among them) go on with the replaced file, and the name leads to the
// new one at once. Windows 10 on NTFS has it; older systems and other file
// systems answer that they do not know the call or the flag.
ByHandle renameByHandle(const std::wstring& source, const std::wstring& target) {
    HANDLE h = CreateFileW(source.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ByHandle::Unsupported;
    const DWORD nameBytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::vector<std::uint8_t> room(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
    const DWORD flags = kReplaceIfExists | kPosixSemantics;
    std::memcpy(room.data(), &flags, sizeof flags);
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
    const bool renamed =
        SetFileInformationByHandle(h, kRenameInfoEx, info, static_cast<DWORD>(room.size())) != 0;
    const DWORD error = renamed ? ERROR_SUCCESS : GetLastError();
    CloseHandle(h);
    if (renamed) return ByHandle::Renamed;
    // A handle that shares no deletion (the game's) keeps the file; so would
    // it from MoveFileExW.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return ByHandle::Refused;
    return ByHandle::Unsupported;
}

// MoveFileExW renames in one step, where ReplaceFileW (under Wine, at least)
// moves the old file aside first and, with two runs at once, fails and
// leaves it there. It replaces no file that is open, so a held handle is
// closed first. While another run replaces the same file, Windows refuses a
// second replacement for a moment (the old file still pending deletion); a
// few short retries let both succeed.
bool moveOver(const std::wstring& source, const std::wstring& target, int* held) {
    if (held && *held >= 0) {
        _close(*held);
        *held = -1;
    }
    constexpr DWORD kTries = 20;
    for (DWORD i = 1;; ++i) {
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if (i == kTries || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
        Sleep(i);
    }
}

}  // namespace

bool renameOver(const Path& from, const Path& to, int* held) {
    const std::wstring source = wide(from), target = wide(to);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool replacing = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (replacing) carryOver(source, target, attributes);
    const bool readOnly = replacing && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly && !SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    const ByHandle byHandle = renameByHandle(source, target);
    const bool moved = byHandle == ByHandle::Renamed || (byHandle == ByHandle::Unsupported && moveOver(source, target, held));
    // On the new file, or back on the old one.
    if (readOnly) SetFileAttributesW(target.c_str(), GetFileAttributesW(target.c_str()) | FILE_ATTRIBUTE_READONLY);
    return moved;
}

// Without MOVEFILE_REPLACE_EXISTING a name already taken is refused.
Move renameNoReplace(const Path& from, const Path& to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return Move::Moved;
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

HANDLE openToAsk(const Path& path, DWORD flags) {
    return CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

}  // namespace

// The handle follows links and junctions to the entry itself, whose final
// name the system then gives.
std::optional<Path> realPath(const Path& path) {
    HANDLE h = openToAsk(path, 0);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    auto name = finalName(h);
    CloseHandle(h);
    return name;
}

std::optional<Path> handlePath(int fd) {
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    return finalName(h);
}

bool samePart(const Path& a, const Path& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The documentation promises no more for a folder: it cannot be flushed the
// way a file is, and MOVEFILE_WRITE_THROUGH only waits for the move itself.
bool syncFolder(const Path&) { return true; }

// FindFirstFileExW takes the long form; MinGW's directory iterator, past
// MAX_PATH, listed another folder.
std::optional<std::vector<Path>> listFolder(const Path& dir) {
    WIN32_FIND_DATAW found;
    std::wstring pattern = wide(dir);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    std::vector<Path> names;
    if (search == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
        return std::nullopt;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.emplace_back(std::wstring(name));
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return std::nullopt;
    return names;
}

namespace {

// A folder that stands for another name (a link, a junction, a mount point) is no plain folder.
bool plainFolderData(const WIN32_FIND_DATAW& found) {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !nameSurrogate(found.dwReserved0);
}

}  // namespace

bool isPlainFolder(const Path& path) {
    std::wstring name = wide(path);
    while (name.size() > 1 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    // A drive's root has no entry of its own to find.
    if (name.ends_with(L':')) {
        const DWORD attributes = GetFileAttributesW((name + L'\\').c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(name.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return plainFolderData(found);
}

std::optional<std::vector<Path>> listPlainFolders(const Path& dir, std::size_t limit) {
    WIN32_FIND_DATAW found;
    std::wstring pattern = wide(dir);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    std::vector<Path> names;
    if (search == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
        return std::nullopt;
    }
    std::size_t seen = 0;
    bool more = true;
    for (; more && seen < limit; more = FindNextFileW(search, &found)) {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        ++seen;
        if (plainFolderData(found)) names.emplace_back(std::wstring(name));
    }
    const DWORD error = more ? ERROR_NO_MORE_FILES : GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return std::nullopt;
    return names;
}

namespace {

// FOLDERID_LocalAppData, {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}.
constexpr GUID kLocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

}  // namespace

std::optional<Path> localAppData() {
    PWSTR folder = nullptr;
    const HRESULT got = SHGetKnownFolderPath(kLocalAppData, 0, nullptr, &folder);
    std::optional<Path> path;
    if (SUCCEEDED(got) && folder) path = Path(folder);
    CoTaskMemFree(folder);
    return path;
}

// One byte far beyond any save's end: LockFileEx locks are mandatory for the
// range they cover, so locking the save's own bytes would block the game's
// reads of it.
OVERLAPPED lockedByte() { return at(std::int64_t{1} << 62); }

bool tryLock(int fd, bool exclusive) {
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED place = lockedByte();
    const DWORD mode = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    return LockFileEx(h, mode, 0, 1, 0, &place) != 0;
}

void unlock(int fd) {
    const HANDLE h = handleOf(fd);
    OVERLAPPED place = lockedByte();
    if (h != INVALID_HANDLE_VALUE) UnlockFileEx(h, 0, 1, 0, &place);
}

bool sameFile(int fd, const Path& path) {
    const HANDLE open = handleOf(fd);
    const HANDLE named = openToAsk(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (open == INVALID_HANDLE_VALUE || named == INVALID_HANDLE_VALUE) {
        if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
        return false;
    }
    const auto a = identityOf(open);
    const auto b = identityOf(named);
    CloseHandle(named);
    return a && b && *a == *b;
}

}  // namespace files::platform
