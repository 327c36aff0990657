#include "savefile/modFunction.h"

#include <algorithm>
#include <cstring>

ScanResult findForward(const ByteWindow& bytes, std::int64_t first, std::int64_t last, const Signature& signature) {
    if (last < first) return {ScanStatus::NothingToScan};
    const auto anchor = static_cast<std::int64_t>(signature.anchor);
    const std::uint8_t anchorByte = signature.bytes[signature.anchor];
    const std::span<const std::uint8_t> held = bytes.bytes();

    // Only candidates whose anchor byte lies inside the held bytes can match.
    std::int64_t candidate = std::max(first, bytes.base() - anchor);
    while (candidate <= last) {
        const std::int64_t from = candidate + anchor - bytes.base();
        const std::int64_t to = std::min<std::int64_t>(last + anchor - bytes.base() + 1, static_cast<std::int64_t>(held.size()));
        if (from >= to) break;
        const void* hit = std::memchr(held.data() + from, anchorByte, static_cast<std::size_t>(to - from));
        if (!hit) break;
        candidate = (static_cast<const std::uint8_t*>(hit) - held.data()) + bytes.base() - anchor;
        if (bytes.matches(candidate, signature.bytes)) return {ScanStatus::Found, candidate};
        ++candidate;
    }
    return {ScanStatus::NotFound};
}

ByteWindow readCandidates(const SaveFile& save, std::int64_t first, std::int64_t last, std::int64_t patternSize) {
    if (last < first) return ByteWindow(first, {});
    return save.readWindow(first, last - first + patternSize);
}

ScanResult forwardScan(const SaveFile& save, std::int32_t saveLength, ScanWindow window, const Signature& signature) {
    const std::int64_t last = window.last(saveLength);
    return findForward(readCandidates(save, window.start, last, signature.size()), window.start, last, signature);
}

bool CheckMoneyPos(const ByteWindow& bytes, std::int64_t offset) {
    static constexpr std::array<std::uint32_t, 4> kValues{0, 0, 4561, 1};
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        if (bytes.u32(offset + 4 * static_cast<std::int64_t>(i)) != kValues[i]) return false;
    }
    return true;
}
