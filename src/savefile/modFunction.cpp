#include "savefile/modFunction.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "savefile/ByteSearch.h"
#include "savefile/WalkHalves.h"

namespace {

// The pre-filter: the first non-zero byte of the signature's little-endian
// image and the byte after it. Every match has them at a fixed distance, so
// the scan looks for that pair alone and tests the whole signature only
// where it stands.
struct Anchor {
    std::int64_t index = -1;  // -1: the signature is all zeros
    std::uint8_t byte = 0;
    std::optional<std::uint8_t> next;  // none when the anchor is the last byte
};

// Taken from the values byte by byte rather than from signatureBytes: a scan
// read in small chunks asks for it once a chunk, and an allocation each time
// cost more than the chunk's search.
Anchor anchorOf(const Signature& signature) {
    const auto byteAt = [&signature](std::int64_t i) {
        return static_cast<std::uint8_t>(signature.values[static_cast<std::size_t>(i / 4)] >> (8 * (i % 4)));
    };
    for (std::int64_t i = 0; i < signature.size(); ++i) {
        if (byteAt(i) == 0) continue;
        Anchor anchor{i, byteAt(i), std::nullopt};
        if (i + 1 < signature.size()) anchor.next = byteAt(i + 1);
        return anchor;
    }
    return {};
}

ScanResult testEach(const ByteWindow& bytes, std::int64_t first, std::int64_t last, const Signature& signature) {
    for (std::int64_t o = first; o <= last; ++o)
        if (signatureAt(bytes, o, signature)) return {ScanStatus::Found, o};
    return {ScanStatus::NotFound};
}

}  // namespace

std::vector<std::uint8_t> signatureBytes(const Signature& signature) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(signature.size()));
    for (const std::uint32_t value : signature.values)
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return bytes;
}

bool signatureAt(const ByteWindow& bytes, std::int64_t offset, const Signature& signature) {
    for (std::size_t i = 0; i < signature.values.size(); ++i) {
        if (bytes.u32(offset + 4 * static_cast<std::int64_t>(i)) != signature.values[i]) return false;
    }
    return true;
}

ScanResult findForward(const ByteWindow& bytes, std::int64_t first, std::int64_t last, const Signature& signature) {
    if (last < first) return {ScanStatus::NothingToScan};
    const Anchor anchor = anchorOf(signature);
    if (anchor.index < 0) return testEach(bytes, first, last, signature);
    const std::span<const std::uint8_t> held = bytes.bytes();

    // Only candidates whose anchor byte lies inside the held bytes can match.
    std::int64_t candidate = std::max(first, bytes.base() - anchor.index);
    const std::int64_t from = candidate + anchor.index - bytes.base();
    const std::int64_t to =
        std::min<std::int64_t>(last + anchor.index - bytes.base() + 1, static_cast<std::int64_t>(held.size()));
    if (anchor.next) {
        // The pair's second byte must be held too.
        const std::int64_t pairs = std::min<std::int64_t>(to, static_cast<std::int64_t>(held.size()) - 1) - from;
        if (pairs <= 0) return {ScanStatus::NotFound};
        std::int64_t found = -1;
        bytesearch::forEachPair(held.data() + from, static_cast<std::size_t>(pairs), anchor.byte, *anchor.next,
                                [&](std::size_t i) {
                                    const std::int64_t o = candidate + static_cast<std::int64_t>(i);
                                    if (!signatureAt(bytes, o, signature)) return false;
                                    found = o;
                                    return true;
                                });
        return found < 0 ? ScanResult{ScanStatus::NotFound} : ScanResult{ScanStatus::Found, found};
    }
    while (candidate <= last) {
        const std::int64_t at = candidate + anchor.index - bytes.base();
        if (at >= to) break;
        const void* hit = std::memchr(held.data() + at, anchor.byte, static_cast<std::size_t>(to - at));
        if (!hit) break;
        candidate = (static_cast<const std::uint8_t*>(hit) - held.data()) + bytes.base() - anchor.index;
        if (signatureAt(bytes, candidate, signature)) return {ScanStatus::Found, candidate};
        ++candidate;
    }
    return {ScanStatus::NotFound};
}

ScanResult findForwardGathering(const ByteWindow& bytes, std::int64_t first, std::int64_t last,
                                const Signature& signature, std::span<const bytesearch::ValueRange> ranges,
                                std::int64_t valuesLast, std::vector<std::int64_t>& values) {
    values.clear();
    const std::int64_t base = bytes.base();
    const std::span<const std::uint8_t> held = bytes.bytes();
    const auto count = static_cast<std::int64_t>(held.size());
    // Places in the held bytes; a 16-bit value, like the anchor's pair, needs
    // the byte after it held.
    const std::int64_t valuesFrom = std::max<std::int64_t>(first - base, 0);
    const std::int64_t valuesTo = std::min(valuesLast - base + 1, count - 1);
    const Anchor anchor = anchorOf(signature);
    if (last < first || anchor.index < 0 || !anchor.next) {
        // No pair to look for: the match first, then the values below it.
        const ScanResult found = findForward(bytes, first, last, signature);
        const std::int64_t to = found.found() ? std::min(valuesTo, found.offset - base + 1) : valuesTo;
        if (to > valuesFrom) {
            bytesearch::forEachValueDescending(held.data() + valuesFrom, static_cast<std::size_t>(to - valuesFrom),
                                               ranges, [&](std::size_t i) {
                                                   values.push_back(base + valuesFrom + static_cast<std::int64_t>(i));
                                                   return false;
                                               });
            std::reverse(values.begin(), values.end());
        }
        return found;
    }
    const std::int64_t pairsFrom = std::max<std::int64_t>(first + anchor.index - base, 0);
    const std::int64_t pairsTo = std::min(last + anchor.index - base + 1, count - 1);
    const std::int64_t from = std::min(valuesFrom, pairsFrom), to = std::max(valuesTo, pairsTo);
    std::int64_t found = -1;
    if (to > from) {
        bytesearch::forEachValueOrPair(
            held.data() + from, static_cast<std::size_t>(to - from), ranges, anchor.byte, *anchor.next,
            [&](std::size_t i) {
                const std::int64_t at = from + static_cast<std::int64_t>(i);
                if (at >= valuesFrom && at < valuesTo) values.push_back(base + at);
                return false;
            },
            [&](std::size_t i) {
                const std::int64_t at = from + static_cast<std::int64_t>(i);
                if (at < pairsFrom || at >= pairsTo) return false;
                const std::int64_t candidate = base + at - anchor.index;
                if (!signatureAt(bytes, candidate, signature)) return false;
                found = candidate;
                return true;
            });
    }
    if (found < 0) return {ScanStatus::NotFound};
    // Values met on the way to the match's anchor that lie past the match.
    while (!values.empty() && values.back() > found) values.pop_back();
    return {ScanStatus::Found, found};
}

ByteWindow readCandidates(const SaveFile& save, std::int64_t first, std::int64_t last, std::int64_t patternSize) {
    if (last < first) return ByteWindow(first, {});
    return save.readWindow(first, last - first + patternSize);
}

ScanResult findForward(WindowReader& reader, std::int64_t first, std::int64_t last, const Signature& signature,
                       std::int64_t reach, std::int64_t chunk) {
    if (last < first) return {ScanStatus::NothingToScan};
    // No byte stands below offset 0, so candidates there all fail.
    first = std::max<std::int64_t>(first, 0);
    if (last < first) return {ScanStatus::NotFound};
    chunk = std::max<std::int64_t>(chunk, 1);
    const auto size = static_cast<std::int64_t>(signature.size());
    reach = std::max(reach, size);
    struct Part {
        ScanResult found{ScanStatus::NotFound};
    };
    const auto halves = walkInHalves<Part>(
        reader, (last - first) / chunk + 1, [&](WindowReader& r, std::int64_t k, Part& part) {
            const std::int64_t from = first + k * chunk;
            const std::int64_t to = std::min(last, from + chunk - 1);
            const ByteWindow& bytes = r.read(from, to - from + reach);
            part.found = findForward(bytes, from, to, signature);
            // Where the source ends before this chunk's last candidate, no later one can match.
            return part.found.found() || bytes.end() < to + size;
        });
    return (halves.second ? *halves.second : halves.first).found;
}

ScanResult findForward(const ByteSource& source, std::int64_t first, std::int64_t last, const Signature& signature,
                       std::int64_t chunk) {
    WindowReader reader(source);
    return findForward(reader, first, last, signature, 0, chunk);
}

ScanResult forwardScan(const ByteSource& save, std::int32_t saveLength, ScanWindow window, const Signature& signature,
                       std::int64_t chunk) {
    return findForward(save, window.start, window.last(saveLength), signature, chunk);
}

ScanResult forwardScan(WindowReader& reader, std::int32_t saveLength, ScanWindow window, const Signature& signature,
                       std::int64_t reach, std::int64_t chunk) {
    return findForward(reader, window.start, window.last(saveLength), signature, reach, chunk);
}

bool CheckMoneyPos(const ByteWindow& bytes, std::int64_t offset) { return signatureAt(bytes, offset, kMoneyBlock); }

std::optional<std::uint32_t> moneyIn(std::span<const std::uint8_t> save) {
    // A save can't reach 2 GiB; the clamp only keeps the recorded length defined.
    const auto length = static_cast<std::int32_t>(
        std::min<std::size_t>(save.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
    const ScanResult block = forwardScan(MemorySource(save), length, kMoneyScan, kMoneyBlock);
    const std::int64_t at = block.offset + kMoneyAt;
    if (!block.found() || at + 4 > static_cast<std::int64_t>(save.size())) return std::nullopt;
    std::uint32_t money = 0;
    for (int i = 3; i >= 0; --i) money = money << 8 | save[static_cast<std::size_t>(at + i)];
    return money;
}

bool CheckItemEnd(const ByteWindow& bytes, std::int64_t offset) { return signatureAt(bytes, offset, kItemEnd); }
