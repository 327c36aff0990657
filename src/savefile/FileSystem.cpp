#include "savefile/FileSystem.h"

#include <algorithm>
#include <array>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace fsl {
namespace {

std::array<int, 5> g_failures{};

bool fail(testing::Op op) { return testing::failing(op); }

std::FILE* openStream(const Path& path, const char* mode) {
    if (fail(testing::Op::Open)) return nullptr;
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Creates the file only if it is still missing, so a file made meanwhile is never truncated.
std::FILE* createNew(const Path& path) {
    if (fail(testing::Op::Open)) return nullptr;
#ifdef _WIN32
    const int fd = _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = _wfdopen(fd, L"r+b");
    if (!f) _close(fd);
    return f;
#else
    return std::fopen(path.c_str(), "w+bx");
#endif
}

bool seek(std::FILE* f, std::int64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// A rename that follows a crash must not find an empty file: push the bytes
// to the disk before the temporary file takes the target's place.
bool syncToDisk(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return ::fsync(fileno(f)) == 0;
#endif
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool copyBytes(std::FILE* in, std::FILE* out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got) return false;
        if (got < buffer.size()) return std::ferror(in) == 0;
    }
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
    return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::int64_t> fileSize(const Path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

bool createFolder(const Path& path) {
    if (fail(testing::Op::CreateFolder)) return false;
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

std::set<std::string> foldedChildNames(const Path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return names;
    for (const auto& entry : it) names.insert(foldAsciiCase(utf8FromPath(entry.path().filename())));
    return names;
}

std::optional<Path> findChild(const Path& dir, std::string_view name) {
    const Path exact = dir / pathFromUtf8(name);
    if (fsl::exists(exact)) return exact;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    const std::string folded = foldAsciiCase(name);
    std::optional<std::string> best;
    for (const auto& entry : it) {
        const std::string entryName = utf8FromPath(entry.path().filename());
        if (foldAsciiCase(entryName) == folded && (!best || entryName < *best)) best = entryName;
    }
    if (!best) return std::nullopt;
    return dir / pathFromUtf8(*best);
}

Path childPath(const Path& dir, std::string_view name) {
    if (auto found = findChild(dir, name)) return *found;
    return dir / pathFromUtf8(name);
}

bool replaceWithCopy(const Path& from, const Path& to) {
    Path temporary = to;
    temporary += ".partial";
    std::FILE* in = openStream(from, "rb");
    if (!in) return false;
    std::FILE* out = openStream(temporary, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = !fail(testing::Op::Copy) && copyBytes(in, out) && syncToDisk(out);
    std::fclose(in);
    ok = (std::fclose(out) == 0) && ok;
    if (ok && !fail(testing::Op::Rename)) {
        std::error_code ec;
        std::filesystem::rename(temporary, to, ec);
        if (!ec) return true;
    }
    removeFile(temporary);
    return false;
}

std::optional<File> File::openExisting(const Path& path) {
    if (!isRegularFile(path)) return std::nullopt;
    std::FILE* f = openStream(path, "r+b");
    if (!f) return std::nullopt;
    return File(f);
}

std::optional<File> File::openOrCreate(const Path& path) {
    if (auto existing = openExisting(path)) return existing;
    if (fsl::exists(path)) return std::nullopt;  // a folder or something else by that name
    std::FILE* f = createNew(path);
    if (!f) return openExisting(path);
    return File(f);
}

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_) std::fclose(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

File::~File() {
    if (handle_) std::fclose(handle_);
}

std::optional<std::int64_t> File::size() const {
#ifdef _WIN32
    if (_fseeki64(handle_, 0, SEEK_END) != 0) return std::nullopt;
    const std::int64_t end = _ftelli64(handle_);
#else
    if (fseeko(handle_, 0, SEEK_END) != 0) return std::nullopt;
    const std::int64_t end = ftello(handle_);
#endif
    if (end < 0) return std::nullopt;
    return end;
}

std::vector<std::uint8_t> File::readUpTo(std::int64_t offset, std::int64_t length) const {
    std::vector<std::uint8_t> bytes;
    const auto total = size();
    if (!total || offset < 0 || length <= 0 || offset >= *total) return bytes;
    const std::int64_t available = std::min(length, *total - offset);
    bytes.resize(static_cast<std::size_t>(available));
    if (!seek(handle_, offset)) return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), handle_));
    return bytes;
}

bool File::write(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    if (fail(testing::Op::Write) || offset < 0) return false;
    if (!seek(handle_, offset)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), handle_) != bytes.size()) return false;
    return std::fflush(handle_) == 0;
}

namespace testing {

ScopedFailure::ScopedFailure(Op op) : op_(op) { ++g_failures[static_cast<std::size_t>(op)]; }
ScopedFailure::~ScopedFailure() { --g_failures[static_cast<std::size_t>(op_)]; }
bool failing(Op op) { return g_failures[static_cast<std::size_t>(op)] > 0; }

}  // namespace testing
}  // namespace fsl
