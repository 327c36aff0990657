#pragma once
// A save file for the fuzz targets that patch a file: the fuzzer's bytes are
// placed after a prefix, so that short inputs reach the editors' windows,
// which start tens of kilobytes into a save.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fuzzsave {

// In memory where the system offers it: a file truncated and rewritten tens of
// thousands of times would otherwise be pushed to the disk each time.
inline const std::filesystem::path& path() {
    static const std::filesystem::path p = [] {
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const auto dir = std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        return dir / ("fuzz-save-" + std::to_string(std::random_device{}()) + ".sav");
    }();
    return p;
}

inline void write(const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

inline std::vector<std::uint8_t> read() {
    std::ifstream in(path(), std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) std::abort();
    return bytes;
}

// Removes the file when the fuzzer exits.
inline const struct Cleanup {
    Cleanup() { path(); }  // so the path outlives this
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove(path(), ec);
    }
} cleanup;

inline std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace fuzzsave
