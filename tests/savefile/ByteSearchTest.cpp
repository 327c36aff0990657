// The scans' pre-filters take the widest vectors the processor runs, so on
// any one machine the others would go untested. Each instruction set this
// machine runs must report exactly the offsets, in exactly the order, that
// testing byte by byte reports, with hits at the ends of 64-byte blocks, at
// the last offset and in lengths that leave a tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "savefile/ByteSearch.h"

namespace {

using bytesearch::ValueRange;
using bytesearch::Vectors;

struct Case {
    Vectors vectors;
    const char* name;
};
const Case kSets[] = {{Vectors::None, "none"}, {Vectors::Sse2, "SSE2"}, {Vectors::Avx2, "AVX2"}};

// Lengths around the block sizes, from nothing to several blocks.
const std::size_t kLengths[] = {0, 1, 2, 15, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191, 200, 1000};

// Random bytes from few values, so that pairs and ranges are met often, one
// byte more than searched (the searches read p[n]).
std::vector<std::uint8_t> bytesOf(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    const std::uint8_t values[] = {0x00, 0x03, 0x2B, 0x7F, 0x80, 0xA1, 0xBD, 0xBE, 0xF4, 0xFF};
    std::vector<std::uint8_t> bytes(n + 1);
    for (auto& b : bytes) b = values[random() % std::size(values)];
    return bytes;
}

std::vector<std::size_t> pairsOf(Vectors v, const std::vector<std::uint8_t>& bytes, std::size_t n, std::uint8_t a,
                                 std::uint8_t b, std::size_t stopAfter = SIZE_MAX) {
    std::vector<std::size_t> seen;
    bytesearch::forEachPair(v, bytes.data(), n, a, b, [&](std::size_t i) {
        seen.push_back(i);
        return seen.size() == stopAfter;
    });
    return seen;
}

// Value hits as i, pair hits as -1 - i, in the order met.
std::vector<std::int64_t> bothOf(Vectors v, const std::vector<std::uint8_t>& bytes, std::size_t n,
                                 std::span<const ValueRange> ranges, std::uint8_t a, std::uint8_t b,
                                 std::size_t stopAfter = SIZE_MAX) {
    std::vector<std::int64_t> seen;
    auto note = [&](std::int64_t event) {
        seen.push_back(event);
        return seen.size() == stopAfter;
    };
    bytesearch::forEachValueOrPair(
        v, bytes.data(), n, ranges, a, b, [&](std::size_t i) { return note(static_cast<std::int64_t>(i)); },
        [&](std::size_t i) { return note(-1 - static_cast<std::int64_t>(i)); });
    return seen;
}

std::vector<std::size_t> valuesOf(Vectors v, const std::vector<std::uint8_t>& bytes, std::size_t n,
                                  std::span<const ValueRange> ranges, std::size_t stopAfter = SIZE_MAX) {
    std::vector<std::size_t> seen;
    bytesearch::forEachValueDescending(v, bytes.data(), n, ranges, [&](std::size_t i) {
        seen.push_back(i);
        return seen.size() == stopAfter;
    });
    return seen;
}

TEST(ByteSearch, EveryInstructionSetFindsWhatTheBytesHold) {
    // The treasures' two ranges, one of a single value; a range reaching the
    // top low byte; four and three ranges whose bounds lie around 0x80, where
    // signed bytes turn; more ranges than the vectors take at once.
    const std::vector<std::vector<ValueRange>> rangeSets = {
        {{0x03, 0xA1, 28}, {0x2B, 0xF4, 0}},
        {{0xFF, 0xF4, 0x0B}},
        {{0x00, 0x80, 0x7F}, {0x03, 0x00, 0xFF}, {0x2B, 0x7F, 1}, {0xA1, 0xFF, 0}},
        {{0x7F, 0x00, 0x7F}, {0x80, 0x81, 0x7E}, {0xBD, 0x2B, 0x55}},
        {{0x00, 0x00, 0}, {0x03, 0x00, 0xFF}, {0x2B, 0xBD, 1}, {0xA1, 0x03, 0}, {0xF4, 0x2B, 0}},
    };
    int tried = 0;
    for (const Case& set : kSets) {
        if (!bytesearch::available(set.vectors)) continue;
        ++tried;
        for (const std::size_t n : kLengths) {
            for (std::uint32_t seed = 1; seed <= 8; ++seed) {
                SCOPED_TRACE(testing::Message() << set.name << ", " << n << " bytes, seed " << seed);
                const auto bytes = bytesOf(n, seed);
                for (const auto& [a, b] : {std::pair<std::uint8_t, std::uint8_t>{0x03, 0x2B}, {0xF4, 0xF4}, {0x00, 0xFF}}) {
                    const auto expected = pairsOf(Vectors::None, bytes, n, a, b);
                    EXPECT_EQ(pairsOf(set.vectors, bytes, n, a, b), expected);
                    // Stopping at the second hit stops there.
                    if (expected.size() > 1) {
                        EXPECT_EQ(pairsOf(set.vectors, bytes, n, a, b, 2).back(), expected[1]);
                    }
                }
                for (const auto& ranges : rangeSets) {
                    const auto expected = valuesOf(Vectors::None, bytes, n, ranges);
                    EXPECT_EQ(valuesOf(set.vectors, bytes, n, ranges), expected);
                    if (expected.size() > 1) {
                        EXPECT_EQ(valuesOf(set.vectors, bytes, n, ranges, 2).back(), expected[1]);
                    }
                    // Both in one pass: the same hits as each search alone, ascending, a value's
                    // first where both are (0x2B 0x03 is a pair and, in one set, a value).
                    for (const auto& [a, b] : {std::pair<std::uint8_t, std::uint8_t>{0x03, 0x2B}, {0x2B, 0x03}}) {
                        const auto pairs = pairsOf(Vectors::None, bytes, n, a, b);
                        std::vector<std::int64_t> merged;
                        for (std::size_t i = 0; i < n; ++i) {
                            const auto at = static_cast<std::int64_t>(i);
                            if (std::ranges::find(expected, i) != expected.end()) merged.push_back(at);
                            if (std::ranges::find(pairs, i) != pairs.end()) merged.push_back(-1 - at);
                        }
                        EXPECT_EQ(bothOf(Vectors::None, bytes, n, ranges, a, b), merged);
                        EXPECT_EQ(bothOf(set.vectors, bytes, n, ranges, a, b), merged);
                        for (const std::size_t stop : {1, 2, 5}) {
                            if (merged.size() > stop) {
                                const auto first = merged.begin() + static_cast<std::ptrdiff_t>(stop);
                                EXPECT_EQ(bothOf(set.vectors, bytes, n, ranges, a, b, stop),
                                          std::vector(merged.begin(), first));
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GE(tried, 1);
}

TEST(ByteSearch, TheWidestSetIsOneThisMachineRuns) {
    EXPECT_TRUE(bytesearch::available(bytesearch::widest()));
}

// The byte-by-byte reference itself, on a hand-made run: pairs ascending,
// values descending, and a value whose high byte is the byte past the end
// still counted at the last offset.
TEST(ByteSearch, TheReferenceReadsPairsUpAndValuesDown) {
    const std::vector<std::uint8_t> bytes{0x03, 0x2B, 0xA1, 0x03, 0x2B, 0xF4, 0x2B, 0xBD, 0x03};
    EXPECT_EQ(pairsOf(Vectors::None, bytes, 8, 0x03, 0x2B), (std::vector<std::size_t>{0, 3}));
    const std::vector<ValueRange> treasures{{0x03, 0xA1, 28}, {0x2B, 0xF4, 0}};
    EXPECT_EQ(valuesOf(Vectors::None, bytes, 8, treasures), (std::vector<std::size_t>{7, 5, 2}));
}

}  // namespace
