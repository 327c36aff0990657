#pragma once
// A save's bytes in memory and what a patch does to them, for the targets
// that test an editor's search and its planned writes without a file:
// patch_fuzz holds applyWrites on a real file to the same rule.

#include <cstdint>
#include <span>
#include <vector>

#include "savefile/SavePatch.h"

// On a target's own reference code, left out of coverage: its branches only
// mirror the code under test, and tracing its compares and counting its edges
// would slow every input.
#define FUZZ_REFERENCE __attribute__((no_sanitize("coverage")))

namespace fuzzimage {

// Writes every value little-endian into `image`, in order, all or nothing:
// nothing when a width is not 1, 2 or 4 or a place lies outside the image,
// which never changes size. True when written; no writes count as written.
FUZZ_REFERENCE inline bool apply(std::vector<std::uint8_t>& image, std::span<const PlannedWrite> writes) {
    const auto size = static_cast<std::int64_t>(image.size());
    for (const PlannedWrite& w : writes)
        if ((w.width != 1 && w.width != 2 && w.width != 4) || w.offset < 0 || w.offset > size - w.width) return false;
    for (const PlannedWrite& w : writes)
        for (int i = 0; i < w.width; ++i)
            image[static_cast<std::size_t>(w.offset + i)] = static_cast<std::uint8_t>(w.value >> (8 * i));
    return true;
}

// The low `width` bytes of `value` at `at`, when they fit.
FUZZ_REFERENCE inline void put(std::vector<std::uint8_t>& image, std::int64_t at, int width, std::uint64_t value) {
    if (at < 0 || at + width > static_cast<std::int64_t>(image.size())) return;
    for (int i = 0; i < width; ++i) image[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t le(const std::uint8_t* b, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

}  // namespace fuzzimage
