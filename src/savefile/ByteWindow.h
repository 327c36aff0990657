#pragma once
// A run of a save's bytes held in memory, addressed by file offsets. Scans
// read their window once into one of these and test candidates here; a value
// that would reach past the bytes held is "no value", never garbage.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class ByteWindow {
public:
    ByteWindow() = default;
    ByteWindow(std::int64_t base, std::vector<std::uint8_t> bytes)
        : base_(base), held_(bytes.size()), bytes_(std::move(bytes)) {}
    ByteWindow(const ByteWindow&) = default;
    ByteWindow& operator=(const ByteWindow&) = default;
    // A window moved from holds nothing.
    ByteWindow(ByteWindow&& other) noexcept
        : base_(other.base_),
          held_(std::exchange(other.held_, 0)),
          lead_(std::exchange(other.lead_, 0)),
          bytes_(std::move(other.bytes_)) {}
    ByteWindow& operator=(ByteWindow&& other) noexcept {
        base_ = other.base_;
        held_ = std::exchange(other.held_, 0);
        lead_ = std::exchange(other.lead_, 0);
        bytes_ = std::move(other.bytes_);
        return *this;
    }

    [[nodiscard]] std::int64_t base() const { return base_; }
    [[nodiscard]] std::int64_t end() const { return base_ + static_cast<std::int64_t>(held_); }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data(), held_}; }
    // The bytes its buffer has room for without growing.
    [[nodiscard]] std::size_t capacity() const { return bytes_.capacity(); }

    // True when [offset, offset + width) lies inside the held bytes. Counted
    // from the base without a sign, as a planned write or a journal's place
    // may name any offset, where end() - width would overflow.
    [[nodiscard]] bool holds(std::int64_t offset, std::int64_t width) const {
        if (offset < base_ || width < 0) return false;
        const std::uint64_t from = static_cast<std::uint64_t>(offset) - static_cast<std::uint64_t>(base_);
        const std::uint64_t size = held_, w = static_cast<std::uint64_t>(width);
        return w <= size && from <= size - w;
    }

    // Little-endian value of `width` bytes (1, 2 or 4) at a file offset.
    [[nodiscard]] std::optional<std::uint32_t> value(std::int64_t offset, int width) const {
        if (!holds(offset, width)) return std::nullopt;
        const std::uint8_t* p = data() + (offset - base_);
        std::uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
    [[nodiscard]] std::optional<std::uint32_t> u8(std::int64_t offset) const { return value(offset, 1); }
    [[nodiscard]] std::optional<std::uint32_t> u16(std::int64_t offset) const { return value(offset, 2); }
    [[nodiscard]] std::optional<std::uint32_t> u32(std::int64_t offset) const { return value(offset, 4); }

    // Holds the `length` bytes or fewer that fill(data, length) puts in its
    // buffer and counts, from `base` on. The buffer is kept between fills, so
    // a scan reading chunk after chunk allocates once; a shorter fill keeps
    // the buffer's length, so a longer one after it clears nothing again.
    template <class Fill>
    void refill(std::int64_t base, std::size_t length, Fill&& fill) {
        held_ = 0;
        lead_ = 0;
        // A long run's bytes stand at the same place in a page of memory as
        // in the file, so the system copies them from its cache page onto page.
        const bool placed = length >= kPlacedFrom;
        const std::size_t room = placed ? length + kPage - 1 : length;
        if (room > bytes_.size()) {
            if (room > bytes_.capacity()) {
                // Let go of the old buffer first, and take no more than asked.
                bytes_ = {};
                bytes_.reserve(room);
            }
            bytes_.resize(room);
        }
        if (placed) {
            lead_ = static_cast<std::size_t>((static_cast<std::uint64_t>(base) -
                                              reinterpret_cast<std::uintptr_t>(bytes_.data())) &
                                             (kPage - 1));
        }
        held_ = std::min(length, static_cast<std::size_t>(fill(bytes_.data() + lead_, length)));
        base_ = base;
    }

    // Holds nothing, keeping its buffer.
    void clear() {
        base_ = 0;
        held_ = 0;
    }

    // Keeps only [first, first + length), which it must hold, where they
    // stand: a walk served from its first read would otherwise move it all.
    void narrow(std::int64_t first, std::size_t length) {
        lead_ += static_cast<std::size_t>(first - base_);
        base_ = first;
        held_ = length;
    }

    // An empty pattern is not compared: the empty window's data() is null,
    // which memcmp must not be given even for no bytes.
    [[nodiscard]] bool matches(std::int64_t offset, std::span<const std::uint8_t> pattern) const {
        return holds(offset, static_cast<std::int64_t>(pattern.size())) &&
               (pattern.empty() || std::memcmp(data() + (offset - base_), pattern.data(), pattern.size()) == 0);
    }

private:
    static constexpr std::size_t kPage = 4096;
    static constexpr std::size_t kPlacedFrom = 64 * 1024;

    [[nodiscard]] const std::uint8_t* data() const { return bytes_.data() + lead_; }

    std::int64_t base_ = 0;
    std::size_t held_ = 0;  // bytes_ may be longer: what lies past held_ is no part of the window
    std::size_t lead_ = 0;  // where in bytes_ the window's first byte stands
    std::vector<std::uint8_t> bytes_;
};
