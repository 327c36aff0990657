#pragma once
// A save file rewritten for every input, for the target that patches a real
// file (patch_fuzz); the editors' own targets test their logic in memory
// (FuzzImage.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fuzzsave {

// In memory where the system offers it: a file truncated and rewritten tens of
// thousands of times would otherwise be pushed to the disk each time.
inline std::filesystem::path scratchFolder() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    return std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
}

inline std::string freshName(const std::string& stem) { return stem + "-" + std::to_string(std::random_device{}()); }

// Where `a` and `b` first differ, counted in whole pages. By pages and with
// memcmp: a loop over bytes would be checked and traced byte by byte.
inline std::size_t samePages(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
    constexpr std::size_t kPage = 4096;
    std::size_t same = 0;
    while (same + kPage <= length && std::memcmp(a + same, b + same, kPage) == 0) same += kPage;
    return same;
}

// One file rewritten for every input through one handle kept for the run:
// opening, truncating to nothing and filling the file again for each input
// cost more than the code under test, and every system call counts. The file
// is removed with this.
class Scratch {
public:
    explicit Scratch(std::filesystem::path path) : path_(std::move(path)) { reopen(); }
    ~Scratch() {
        ::close(fd_);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Only the pages from the first that differs from what the file holds are
    // written, so the prefix's pages stay as they are from one input to the next.
    void write(const std::vector<std::uint8_t>& bytes) {
        const auto size = static_cast<std::size_t>(follow());
        held_.resize(std::min(size, bytes.size()));
        if (::pread(fd_, held_.data(), held_.size(), 0) != static_cast<ssize_t>(held_.size())) std::abort();
        const std::size_t same = samePages(held_.data(), bytes.data(), held_.size());
        const auto rest = bytes.size() - same;
        if (rest > 0 && ::pwrite(fd_, bytes.data() + same, rest, static_cast<off_t>(same)) != static_cast<ssize_t>(rest))
            std::abort();
        if (size > bytes.size() && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) std::abort();
    }

    // The file's bytes, in a buffer kept for the run (valid until the next
    // call): a fresh one for each input would come from memory ASan holds back.
    const std::vector<std::uint8_t>& read() {
        read_.resize(static_cast<std::size_t>(follow()));
        if (::pread(fd_, read_.data(), read_.size(), 0) != static_cast<ssize_t>(read_.size())) std::abort();
        return read_;
    }

private:
    void reopen() {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) std::abort();
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    // The file's size, after taking up the file at the path again if a write
    // replaced it by a renamed copy, which leaves the handle on the old one.
    off_t follow() {
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) return st.st_size;
        ::close(fd_);
        reopen();
        if (::fstat(fd_, &st) != 0) std::abort();
        return st.st_size;
    }

    std::filesystem::path path_;
    int fd_ = -1;
    dev_t device_{};
    ino_t inode_{};
    std::vector<std::uint8_t> held_;
    std::vector<std::uint8_t> read_;
};

}  // namespace fuzzsave
