#pragma once
// A run of a save's bytes held in memory, addressed by file offsets. Scans
// read their window once into one of these and test candidates here; a value
// that would reach past the bytes held is "no value", never garbage.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

class ByteWindow {
public:
    ByteWindow() = default;
    ByteWindow(std::int64_t base, std::vector<std::uint8_t> bytes) : base_(base), bytes_(std::move(bytes)) {}

    [[nodiscard]] std::int64_t base() const { return base_; }
    [[nodiscard]] std::int64_t end() const { return base_ + static_cast<std::int64_t>(bytes_.size()); }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }

    // True when [offset, offset + width) lies inside the held bytes.
    [[nodiscard]] bool holds(std::int64_t offset, std::int64_t width) const {
        return offset >= base_ && width >= 0 && offset <= end() - width;
    }

    // Little-endian value of `width` bytes (1, 2 or 4) at a file offset.
    [[nodiscard]] std::optional<std::uint32_t> value(std::int64_t offset, int width) const {
        if (!holds(offset, width)) return std::nullopt;
        const std::uint8_t* p = bytes_.data() + (offset - base_);
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
    [[nodiscard]] std::optional<std::uint32_t> u8(std::int64_t offset) const { return value(offset, 1); }
    [[nodiscard]] std::optional<std::uint32_t> u16(std::int64_t offset) const { return value(offset, 2); }
    [[nodiscard]] std::optional<std::uint32_t> u32(std::int64_t offset) const { return value(offset, 4); }

    [[nodiscard]] bool matches(std::int64_t offset, std::span<const std::uint8_t> pattern) const {
        return holds(offset, static_cast<std::int64_t>(pattern.size())) &&
               std::memcmp(bytes_.data() + (offset - base_), pattern.data(), pattern.size()) == 0;
    }

private:
    std::int64_t base_ = 0;
    std::vector<std::uint8_t> bytes_;
};
