#pragma once
// A fresh folder per test, removed afterwards. Its name holds Chinese
// characters and a space, as players' game folders often do.

#include <atomic>
#include <random>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / std::filesystem::path(std::u8string(u8"存档 测试-") +
                                                 reinterpret_cast<const char8_t*>(std::to_string(seed() + counter++).c_str()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Whether the file system here tells names apart by letter case (Windows does not).
    [[nodiscard]] bool caseSensitive() const {
        const auto probe = path_ / "case-probe";
        std::filesystem::create_directory(probe);
        const bool sensitive = !std::filesystem::exists(path_ / "CASE-PROBE");
        std::filesystem::remove(probe);
        return sensitive;
    }
    // The folder as a user would type it, UTF-8.
    [[nodiscard]] std::string typed() const {
        const auto s = path_.u8string();
        return std::string(s.begin(), s.end());
    }

private:
    static unsigned seed() {
        static const unsigned value = std::random_device{}();
        return value;
    }
    std::filesystem::path path_;
};

inline std::size_t entriesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}
