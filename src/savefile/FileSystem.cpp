#include "savefile/FileSystem.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <iterator>
#include <random>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fsl {
namespace {

using testing::Op;

constexpr std::size_t kOps = static_cast<std::size_t>(Op::List) + 1;
std::array<int, kOps> g_failures{};
std::deque<std::string> g_temporaryNames;

bool fail(Op op) { return testing::failing(op); }

// Why an opening failed: only a missing entry may be created, and only a
// name already taken may be tried again under another.
enum class Why { Opened, Missing, Taken, Refused };

struct Opened {
    int handle = -1;
    std::int64_t size = 0;
    Why why = Why::Refused;
};

enum class Access { Read, ReadWrite };

#ifdef _WIN32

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

Opened openRegular(const Path& path, Access access) { return openNative(path, access, OPEN_EXISTING); }

Opened createNew(const Path& path) { return openNative(path, Access::ReadWrite, CREATE_NEW); }

std::optional<std::int64_t> handleSize(int fd) {
    const std::int64_t size = _filelengthi64(fd);
    if (size < 0) return std::nullopt;
    return size;
}

// One call moves at most what an int can count.
constexpr std::int64_t kMaxChunk = 1 << 30;

std::int64_t readAt(int fd, std::int64_t offset, std::uint8_t* to, std::int64_t length) {
    if (_lseeki64(fd, offset, SEEK_SET) != offset) return -1;
    return _read(fd, to, static_cast<unsigned>(std::min(length, kMaxChunk)));
}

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

// MOVEFILE_WRITE_THROUGH has already made the new name durable.
void syncFolder(const Path&) {}

#else

Why whyFailed(int error) {
    switch (error) {
        case ENOENT: return Why::Missing;
        case EEXIST: return Why::Taken;
        default: return Why::Refused;
    }
}

// A FIFO would block the opening and a device would never end, so the
// opening does not wait and the kind is asked of the handle, not the name.
Opened checkRegular(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return {};
    }
    return {fd, static_cast<std::int64_t>(st.st_size), Why::Opened};
}

Opened openRegular(const Path& path, Access access) {
    const int mode = access == Access::Read ? O_RDONLY : O_RDWR;
    const int fd = ::open(path.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {-1, 0, whyFailed(errno)};
    return checkRegular(fd);
}

// O_EXCL never follows a link and never opens what already stands there.
Opened createNew(const Path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return {-1, 0, whyFailed(errno)};
    return checkRegular(fd);
}

std::optional<std::int64_t> handleSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t readAt(int fd, std::int64_t offset, std::uint8_t* to, std::int64_t length) {
    for (;;) {
        const ssize_t got = ::pread(fd, to, static_cast<std::size_t>(length), static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::int64_t writeAt(int fd, std::int64_t offset, const std::uint8_t* from, std::int64_t length) {
    for (;;) {
        const ssize_t put = ::pwrite(fd, from, static_cast<std::size_t>(length), static_cast<off_t>(offset));
        if (put >= 0 || errno != EINTR) return put;
    }
}

bool syncHandle(int fd) { return ::fsync(fd) == 0; }

bool closeHandle(int fd) { return ::close(fd) == 0; }

// The copy takes the place of the file it replaces, so the player's game must
// be able to use it as before: same permission bits, and the same owner and
// group where the process may give them. A new file takes the source's bits.
// Only the permission bits travel: a copy never becomes set-user-ID.
bool adoptAttributes(int temporary, const Path& replaced, int source) {
    struct stat st {};
    if (::lstat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (::fchown(temporary, st.st_uid, st.st_gid) != 0) {
            if (errno != EPERM) return false;
            // Not allowed to give the file away; the group alone may still be ours to set.
            if (::fchown(temporary, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) return false;
        }
    } else if (::fstat(source, &st) != 0) {
        return false;
    }
    // Some file systems (FAT, NTFS mounts) refuse modes altogether.
    return ::fchmod(temporary, st.st_mode & 0777) == 0 || errno == EPERM;
}

bool renameOver(const Path& from, const Path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// The rename is durable only once the folder that records it is on disk.
void syncFolder(const Path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

#endif

Opened openExistingRegular(const Path& path, Access access) {
    if (fail(Op::Open)) return {};
    return openRegular(path, access);
}

Opened createExclusively(const Path& path) {
    if (fail(Op::Open) || fail(Op::Create)) return {};
    return createNew(path);
}

bool readExactly(int fd, std::int64_t offset, std::uint8_t* to, std::int64_t length) {
    while (length > 0) {
        const std::int64_t got = readAt(fd, offset, to, length);
        if (got <= 0) return false;
        offset += got;
        to += got;
        length -= got;
    }
    return true;
}

bool writeAll(int fd, std::int64_t offset, const std::uint8_t* from, std::int64_t length) {
    while (length > 0) {
        const std::int64_t put = writeAt(fd, offset, from, length);
        if (put <= 0) return false;
        offset += put;
        from += put;
        length -= put;
    }
    return true;
}

// Exactly `length` bytes: a source that has grown meanwhile gives no more, and
// one that has shrunk fails the copy instead of leaving a short one.
bool copyExactly(int from, std::int64_t length, int to) {
    std::vector<std::uint8_t> buffer(1 << 16);
    for (std::int64_t done = 0; done < length;) {
        const std::int64_t chunk = std::min<std::int64_t>(length - done, static_cast<std::int64_t>(buffer.size()));
        if (!readExactly(from, done, buffer.data(), chunk) || !writeAll(to, done, buffer.data(), chunk)) return false;
        done += chunk;
    }
    return true;
}

std::uint64_t freshNumber() {
    static std::atomic<std::uint64_t> counter{0};
    auto n = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    n ^= (++counter) * 0x9E3779B97F4A7C15ull;
    // Without an entropy source the clock and the counter still part the runs.
    try {
        std::random_device device;
        n ^= (static_cast<std::uint64_t>(device()) << 32) | device();
    } catch (const std::exception&) {
    }
    return n;
}

std::string temporaryName(const Path& target) {
    if (!g_temporaryNames.empty()) {
        std::string name = std::move(g_temporaryNames.front());
        g_temporaryNames.pop_front();
        return name;
    }
    constexpr std::string_view digits = "0123456789abcdef";
    std::string suffix(16, '0');
    std::uint64_t n = freshNumber();
    for (char& c : suffix) {
        c = digits[n & 15];
        n >>= 4;
    }
    return utf8FromPath(target.filename()) + "." + suffix + ".partial";
}

struct Temporary {
    int handle;
    Path path;
};

// A new file beside `target` under a name that nothing else holds: whatever
// already stands at a name tried (a link, a file, another run's temporary
// file) is left alone and the next name is tried.
std::optional<Temporary> createTemporaryBeside(const Path& target) {
    constexpr int kTries = 100;
    for (int i = 0; i < kTries; ++i) {
        Path path = target.parent_path() / pathFromUtf8(temporaryName(target));
        const Opened made = createExclusively(path);
        if (made.handle >= 0) return Temporary{made.handle, std::move(path)};
        if (made.why != Why::Taken) return std::nullopt;
    }
    return std::nullopt;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::vector<std::string>> entryNames(const Path& dir) {
    if (fail(Op::List)) return std::nullopt;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec))
        names.push_back(utf8FromPath(it->path().filename()));
    if (ec) return std::nullopt;
    return names;
}

}  // namespace

Path pathFromUtf8(std::string_view text) {
    return Path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8FromPath(const Path& path) {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

bool exists(const Path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool isRegularFile(const Path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

std::optional<std::int64_t> fileSize(const Path& path) {
    if (!isRegularFile(path)) return std::nullopt;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

bool createFolder(const Path& path) {
    if (fail(Op::CreateFolder)) return false;
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
    return std::filesystem::is_directory(path, ec);
}

bool removeFile(const Path& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

std::string foldAsciiCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = asciiLower(c);
    return folded;
}

std::optional<std::set<std::string>> foldedChildNames(const Path& dir) {
    const auto names = entryNames(dir);
    if (!names) return std::nullopt;
    std::set<std::string> folded;
    for (const std::string& name : *names) folded.insert(foldAsciiCase(name));
    return folded;
}

std::optional<Path> findChild(const Path& dir, std::string_view name) {
    const Path exact = dir / pathFromUtf8(name);
    if (fsl::exists(exact)) return exact;
    const auto names = entryNames(dir);
    if (!names) return std::nullopt;
    const std::string folded = foldAsciiCase(name);
    std::optional<std::string> best;
    for (const std::string& entryName : *names) {
        if (foldAsciiCase(entryName) == folded && (!best || entryName < *best)) best = entryName;
    }
    if (!best) return std::nullopt;
    return dir / pathFromUtf8(*best);
}

Path childPath(const Path& dir, std::string_view name) {
    if (auto found = findChild(dir, name)) return *found;
    return dir / pathFromUtf8(name);
}

bool replaceWithCopy(const File& from, const Path& to) {
    const auto temporary = createTemporaryBeside(to);
    if (!temporary) return false;
    const int out = temporary->handle;
    bool ok = !fail(Op::Copy) && copyExactly(from.handle_, from.sizeAtOpen_, out) &&
              adoptAttributes(out, to, from.handle_) && syncHandle(out);
    // Windows renames only a closed file.
    ok = closeHandle(out) && ok;
    if (ok && !fail(Op::Rename) && renameOver(temporary->path, to)) {
        syncFolder(to.parent_path());
        return true;
    }
    removeFile(temporary->path);
    return false;
}

bool replaceWithCopy(const Path& from, const Path& to) {
    const auto source = File::openForReading(from);
    return source && replaceWithCopy(*source, to);
}

std::optional<File> File::openExisting(const Path& path) {
    const Opened opened = openExistingRegular(path, Access::ReadWrite);
    if (opened.handle < 0) return std::nullopt;
    return File(opened.handle, opened.size, false);
}

std::optional<File> File::openForReading(const Path& path) {
    const Opened opened = openExistingRegular(path, Access::Read);
    if (opened.handle < 0) return std::nullopt;
    return File(opened.handle, opened.size, false);
}

std::optional<File> File::openOrCreate(const Path& path) {
    // The file may appear or vanish between the two openings; a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        const Opened existing = openExistingRegular(path, Access::ReadWrite);
        if (existing.handle >= 0) return File(existing.handle, existing.size, false);
        if (existing.why != Why::Missing) return std::nullopt;
        const Opened made = createExclusively(path);
        if (made.handle >= 0) return File(made.handle, 0, true);
        if (made.why != Why::Taken) return std::nullopt;
    }
    return std::nullopt;
}

File::File(File&& other) noexcept
    : handle_(other.handle_), sizeAtOpen_(other.sizeAtOpen_), created_(other.created_) {
    other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) closeHandle(handle_);
        handle_ = other.handle_;
        sizeAtOpen_ = other.sizeAtOpen_;
        created_ = other.created_;
        other.handle_ = -1;
    }
    return *this;
}

File::~File() {
    if (handle_ >= 0) closeHandle(handle_);
}

std::optional<std::int64_t> File::size() const { return handleSize(handle_); }

std::vector<std::uint8_t> File::readUpTo(std::int64_t offset, std::int64_t length) const {
    const auto total = size();
    if (!total || offset < 0 || length <= 0 || offset >= *total) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(length, *total - offset)));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::int64_t got = readAt(handle_, offset + static_cast<std::int64_t>(filled), bytes.data() + filled,
                                        static_cast<std::int64_t>(bytes.size() - filled));
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

bool File::write(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    if (fail(Op::Write) || offset < 0) return false;
    return writeAll(handle_, offset, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

namespace testing {

ScopedFailure::ScopedFailure(Op op) : op_(op) { ++g_failures[static_cast<std::size_t>(op)]; }
ScopedFailure::~ScopedFailure() { --g_failures[static_cast<std::size_t>(op_)]; }
bool failing(Op op) { return g_failures[static_cast<std::size_t>(op)] > 0; }

ScopedTemporaryNames::ScopedTemporaryNames(std::vector<std::string> names) {
    g_temporaryNames.assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
}
ScopedTemporaryNames::~ScopedTemporaryNames() { g_temporaryNames.clear(); }

#ifdef _WIN32
std::optional<Owner> ownerOf(const Path&) { return std::nullopt; }
bool setOwner(const Path&, Owner) { return false; }
bool makeFifo(const Path&) { return false; }
bool privileged() { return false; }
#else
std::optional<Owner> ownerOf(const Path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return Owner{st.st_uid, st.st_gid};
}
bool setOwner(const Path& path, Owner owner) {
    return ::lchown(path.c_str(), static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.group)) == 0;
}
bool makeFifo(const Path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
bool privileged() { return ::geteuid() == 0; }
#endif

}  // namespace testing
}  // namespace fsl
