#pragma once
// Where a scan's bytes come from: the save file in the program, bytes in
// memory in tests and fuzz targets. Scans walk a save in chunks read into one
// reused buffer, so what they hold at a time does not grow with the save, and
// a file cut short while it is read only ends the bytes early.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "savefile/ByteWindow.h"

class ByteSource {
public:
    // Copies the bytes from `offset` into `to`; the count copied, fewer than
    // to.size() only where the source ends or a read fails.
    [[nodiscard]] virtual std::size_t readInto(std::int64_t offset, std::span<std::uint8_t> to) const = 0;
    // The current size; nullopt when it cannot be learnt.
    [[nodiscard]] virtual std::optional<std::int64_t> size() const = 0;
    // Whether two threads may call readInto at once, each for its own offsets.
    [[nodiscard]] virtual bool readsInParallel() const { return false; }

protected:
    ~ByteSource() = default;
};

// Candidates tested per read: a chunk this size stays in the second-level
// cache between the read and the scan, and its read costs no more per byte
// than larger ones.
inline constexpr std::int64_t kScanChunk = std::int64_t{256} << 10;

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] std::size_t readInto(std::int64_t offset, std::span<std::uint8_t> to) const override {
        if (offset < 0 || offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
        const std::size_t n = std::min(to.size(), bytes_.size() - static_cast<std::size_t>(offset));
        if (n > 0) std::memcpy(to.data(), bytes_.data() + offset, n);
        return n;
    }
    [[nodiscard]] std::optional<std::int64_t> size() const override {
        return static_cast<std::int64_t>(bytes_.size());
    }
    [[nodiscard]] bool readsInParallel() const override { return true; }

private:
    std::span<const std::uint8_t> bytes_;
};

// The buffers of finished scans, kept for the next: a fresh buffer's first
// touch costs a page fault for every page, which on a virtual machine costs
// more than reading the bytes into it. A few buffers of a scan's size at most
// are kept, so what stays does not grow with the save either.
namespace scan_buffers {
// A buffer kept from an earlier scan on this thread, or an empty one.
[[nodiscard]] ByteWindow take();
// Keeps the buffer for the next scan, unless enough are kept or it is too large.
void give(ByteWindow&& window);
// What the kept buffers hold, for the benchmark's count.
[[nodiscard]] std::size_t keptBytes();
}  // namespace scan_buffers

// Successive windows of a source in one buffer kept from read to read.
class WindowReader {
public:
    explicit WindowReader(const ByteSource& source) : source_(source), window_(scan_buffers::take()) {}
    ~WindowReader() { scan_buffers::give(std::move(window_)); }
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    // The bytes [first, first + length), clipped where the source ends; valid
    // until the next read. Bytes the last read brought are not read again:
    // a scan's next step mostly wants a part of its last chunk, and on a
    // small save one call fewer is a good part of the whole.
    const ByteWindow& read(std::int64_t first, std::int64_t length) {
        const auto wanted = static_cast<std::size_t>(first < 0 || length < 0 ? 0 : length);
        if (wanted > 0 && window_.holds(first, length)) {
            window_.narrow(first, wanted);
            return window_;
        }
        window_.refill(first, wanted, [&](std::uint8_t* data, std::size_t n) {
            return source_.readInto(first, std::span(data, n));
        });
        return window_;
    }

    [[nodiscard]] const ByteSource& source() const { return source_; }
    // Trades windows with a reader of the same source, so the bytes another
    // reader found a match in are held here, not read again.
    void trade(WindowReader& other) { std::swap(window_, other.window_); }

private:
    const ByteSource& source_;
    ByteWindow window_;
};
