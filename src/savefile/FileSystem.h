#pragma once
// The one place that touches the file system. Everything above it speaks in
// paths and outcomes; the platform differences (wide names on Windows, letter
// case on case-sensitive systems, durable replacement) stay in here.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fsl {

using Path = std::filesystem::path;

// Text typed by the user or built by the program is UTF-8; paths are not
// narrow strings on Windows, so every conversion goes through these two.
[[nodiscard]] Path pathFromUtf8(std::string_view text);
[[nodiscard]] std::string utf8FromPath(const Path& path);

// True when any entry (file or folder) stands at the path.
[[nodiscard]] bool exists(const Path& path);
[[nodiscard]] bool isRegularFile(const Path& path);
// Size of a regular file; nullopt when there is none.
[[nodiscard]] std::optional<std::int64_t> fileSize(const Path& path);
// Creates one folder with default permissions; true when it exists afterwards.
[[nodiscard]] bool createFolder(const Path& path);
bool removeFile(const Path& path);

// The game's platform matches names without regard to letter case. Finds the
// entry of `dir` called `name`: the exact letters first, then any entry whose
// name equals it ignoring ASCII case (the lowest such name, so the answer does
// not depend on directory order).
[[nodiscard]] std::optional<Path> findChild(const Path& dir, std::string_view name);
// The names of the entries of `dir` with ASCII letters lowered, for testing
// many names against one listing; empty when `dir` is not a readable folder.
[[nodiscard]] std::set<std::string> foldedChildNames(const Path& dir);
[[nodiscard]] std::string foldAsciiCase(std::string_view name);
// The existing entry found by findChild, or dir/name with exactly these
// letters when there is none (the name to create).
[[nodiscard]] Path childPath(const Path& dir, std::string_view name);

// Replaces `to` with a copy of `from`: the bytes go to a temporary file beside
// `to`, are flushed to disk, and the temporary file is renamed over `to` only
// when complete. On failure `to` is as it was and the temporary file is gone.
[[nodiscard]] bool replaceWithCopy(const Path& from, const Path& to);

// An open file for reading and writing at arbitrary offsets.
class File {
public:
    // Opens an existing regular file; never creates or truncates.
    [[nodiscard]] static std::optional<File> openExisting(const Path& path);
    // Opens the file, creating it empty when it is missing; never truncates.
    [[nodiscard]] static std::optional<File> openOrCreate(const Path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Current size in bytes, asked of the file each time (it may have changed).
    [[nodiscard]] std::optional<std::int64_t> size() const;
    // Reads up to `length` bytes from `offset`; fewer when the file ends first.
    [[nodiscard]] std::vector<std::uint8_t> readUpTo(std::int64_t offset, std::int64_t length) const;
    // Writes all the bytes at `offset` and flushes them; false on any failure.
    [[nodiscard]] bool write(std::int64_t offset, std::span<const std::uint8_t> bytes);

private:
    explicit File(std::FILE* handle) : handle_(handle) {}
    std::FILE* handle_ = nullptr;
};

// Lets tests make a given operation fail for real, as a full disk, a missing
// permission or a vanished folder would.
namespace testing {
enum class Op { CreateFolder, Copy, Rename, Open, Write };

class ScopedFailure {
public:
    explicit ScopedFailure(Op op);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    Op op_;
};

[[nodiscard]] bool failing(Op op);
}  // namespace testing

}  // namespace fsl
