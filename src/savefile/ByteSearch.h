#pragma once
// The scans' pre-filters, 64 bytes at a time: where a signature's two anchor
// bytes stand side by side, or where a 16-bit value lies in a few ranges, or
// both in one pass. The bytes sit in the cache straight after each chunk's
// read, so testing them this way keeps a scan close to the cost of the read
// itself. x86 takes AVX2 where the processor has it, else SSE2; elsewhere the
// bytes are tested one by one. AVX-512 is left out: a scan tests bytes the
// system has just copied, where loading them, not testing, is the cost.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#if defined(__GNUC__) && defined(__x86_64__)
#define SAVEEDITOR_X86_VECTORS 1
#include <immintrin.h>
// MinGW's gcc does not align the stack for 32-byte vectors, so a spilled one
// would fault: the Windows build keeps to SSE2.
#ifndef _WIN32
#define SAVEEDITOR_AVX2 1
#endif
#endif

namespace bytesearch {

// The 16-bit values whose high byte is `high` and whose low byte lies in
// lowest .. lowest + span.
struct ValueRange {
    std::uint8_t high;
    std::uint8_t lowest;
    std::uint8_t span;
    [[nodiscard]] constexpr bool holds(std::uint8_t low, std::uint8_t highByte) const {
        return highByte == high && static_cast<std::uint8_t>(low - lowest) <= span;
    }
};

namespace detail {

// The byte-by-byte test: whether the value low | high << 8 lies in one of the ranges.
inline bool anyHolds(std::span<const ValueRange> ranges, std::uint8_t low, std::uint8_t high) {
    for (const ValueRange& r : ranges)
        if (r.holds(low, high)) return true;
    return false;
}

#ifdef SAVEEDITOR_X86_VECTORS
// Both hits of 64 bytes in one mask each, visited in one ascending walk.
template <class Value, class Pair>
bool visitAscending(std::size_t i, std::uint64_t values, std::uint64_t pairs, Value& value, Pair& pair) {
    for (std::uint64_t mask = values | pairs; mask; mask &= mask - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(mask));
        const std::uint64_t bit = std::uint64_t{1} << j;
        if ((values & bit) && value(i + j)) return true;
        if ((pairs & bit) && pair(i + j)) return true;
    }
    return false;
}

#ifdef SAVEEDITOR_AVX2
inline bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// One bit for each byte of two 32-byte results, the first in the low half.
__attribute__((target("avx2"), always_inline)) inline std::uint64_t mask64(__m256i first, __m256i second) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(first)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(second))} << 32;
}

template <class Hit>
__attribute__((target("avx2"))) bool pairsAvx2(const std::uint8_t* p, std::size_t n, std::uint8_t a, std::uint8_t b,
                                               std::size_t& i, Hit& hit) {
    // No lambdas here: they would not take the function's instruction set.
    const __m256i va = _mm256_set1_epi8(static_cast<char>(a)), vb = _mm256_set1_epi8(static_cast<char>(b));
    // In a register, as in valuesAvx2.
    std::size_t k = i;
    for (; k + 64 <= n; k += 64) {
        const auto* at = reinterpret_cast<const __m256i*>(p + k);
        const auto* next = reinterpret_cast<const __m256i*>(p + k + 1);
        const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(at), va),
                                             _mm256_cmpeq_epi8(_mm256_loadu_si256(next), vb));
        const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(at + 1), va),
                                              _mm256_cmpeq_epi8(_mm256_loadu_si256(next + 1), vb));
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any)) continue;
        for (std::uint64_t mask = mask64(low, high); mask; mask &= mask - 1) {
            if (hit(k + static_cast<std::size_t>(std::countr_zero(mask)))) {
                i = k;
                return true;
            }
        }
    }
    i = k;
    return false;
}

#endif

template <class Hit>
bool pairsSse2(const std::uint8_t* p, std::size_t n, std::uint8_t a, std::uint8_t b, std::size_t& i, Hit& hit) {
    const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
    auto both = [&](std::size_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        return static_cast<std::uint64_t>(
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb)))));
    };
    for (; i + 64 <= n; i += 64) {
        std::uint64_t mask = both(i) | both(i + 16) << 16 | both(i + 32) << 32 | both(i + 48) << 48;
        for (; mask; mask &= mask - 1)
            if (hit(i + static_cast<std::size_t>(std::countr_zero(mask)))) return true;
    }
    return false;
}

// Up to this many ranges are tested in vectors; more are tested one by one.
inline constexpr std::size_t kVectorRanges = 4;
static_assert(kVectorRanges == 4, "valuesAvx2 takes one to four ranges");

#ifdef SAVEEDITOR_AVX2
template <std::size_t N>
struct RangeVectors {
    __m256i bias[N], limit[N], high[N];
};

template <std::size_t N>
__attribute__((target("avx2"), always_inline)) inline RangeVectors<N> rangeVectors(const ValueRange* ranges) {
    RangeVectors<N> v;
    for (std::size_t k = 0; k < N; ++k) {
        v.bias[k] = _mm256_set1_epi8(static_cast<char>(static_cast<std::uint8_t>(0x80u - ranges[k].lowest)));
        v.limit[k] = _mm256_set1_epi8(static_cast<char>(ranges[k].span ^ 0x80u));
        v.high[k] = _mm256_set1_epi8(static_cast<char>(ranges[k].high));
    }
    return v;
}

// The offsets of 32 bytes `low` (with `next`, the bytes one further on) whose
// value lies in one of N ranges. A low byte lies in its range when (low + 128 - lowest) as a signed byte is not
// above span - 128: one addition and one comparison.
template <std::size_t N>
__attribute__((target("avx2"), always_inline)) inline __m256i valuesInAvx2(__m256i low, __m256i next,
                                                                           const RangeVectors<N>& r) {
    __m256i in = _mm256_setzero_si256();
    for (std::size_t k = 0; k < N; ++k) {
        const __m256i above = _mm256_cmpgt_epi8(_mm256_add_epi8(low, r.bias[k]), r.limit[k]);
        in = _mm256_or_si256(in, _mm256_andnot_si256(above, _mm256_cmpeq_epi8(next, r.high[k])));
    }
    return in;
}

// The same for the 32 bytes at `at`.
template <std::size_t N>
__attribute__((target("avx2"), always_inline)) inline __m256i valuesInAvx2(const std::uint8_t* at,
                                                                           const RangeVectors<N>& r) {
    return valuesInAvx2<N>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)), r);
}

template <std::size_t N, class Hit>
__attribute__((target("avx2"))) bool valuesAvx2(const std::uint8_t* p, const ValueRange* ranges, std::size_t& at,
                                                Hit& hit) {
    const RangeVectors<N> r = rangeVectors<N>(ranges);
    // A copy the compiler may keep in a register: through the reference, every
    // block would store it in case hit() reads it.
    std::size_t i = at;
    for (; i >= 64; i -= 64) {
        const __m256i lower = valuesInAvx2<N>(p + i - 64, r);
        const __m256i upper = valuesInAvx2<N>(p + i - 32, r);
        // Most blocks hold no value sought: one test passes them.
        const __m256i any = _mm256_or_si256(lower, upper);
        if (_mm256_testz_si256(any, any)) continue;
        for (std::uint64_t mask = mask64(lower, upper); mask;
             mask &= ~(std::uint64_t{1} << (63 - std::countl_zero(mask)))) {
            if (hit(i - 64 + static_cast<std::size_t>(63 - std::countl_zero(mask)))) {
                at = i;
                return true;
            }
        }
    }
    at = i;
    return false;
}

template <class Hit>
bool valuesAvx2(const std::uint8_t* p, std::span<const ValueRange> ranges, std::size_t& i, Hit& hit) {
    switch (ranges.size()) {
        case 1: return valuesAvx2<1>(p, ranges.data(), i, hit);
        case 2: return valuesAvx2<2>(p, ranges.data(), i, hit);
        case 3: return valuesAvx2<3>(p, ranges.data(), i, hit);
        case 4: return valuesAvx2<4>(p, ranges.data(), i, hit);
        default: return false;
    }
}

template <std::size_t N, class Value, class Pair>
__attribute__((target("avx2"))) bool valuesOrPairsAvx2(const std::uint8_t* p, std::size_t n, const ValueRange* ranges,
                                                       std::uint8_t a, std::uint8_t b, std::size_t& at, Value& value,
                                                       Pair& pair) {
    const RangeVectors<N> r = rangeVectors<N>(ranges);
    const __m256i va = _mm256_set1_epi8(static_cast<char>(a)), vb = _mm256_set1_epi8(static_cast<char>(b));
    std::size_t i = at;
    for (; i + 64 <= n; i += 64) {
        const __m256i low0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i next0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
        const __m256i low1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const __m256i next1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 33));
        const __m256i in0 = valuesInAvx2<N>(low0, next0, r);
        const __m256i in1 = valuesInAvx2<N>(low1, next1, r);
        const __m256i pair0 = _mm256_and_si256(_mm256_cmpeq_epi8(low0, va), _mm256_cmpeq_epi8(next0, vb));
        const __m256i pair1 = _mm256_and_si256(_mm256_cmpeq_epi8(low1, va), _mm256_cmpeq_epi8(next1, vb));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(in0, in1), _mm256_or_si256(pair0, pair1));
        if (_mm256_testz_si256(any, any)) continue;
        if (visitAscending(i, mask64(in0, in1), mask64(pair0, pair1), value, pair)) {
            at = i;
            return true;
        }
    }
    at = i;
    return false;
}

template <class Value, class Pair>
bool valuesOrPairsAvx2(const std::uint8_t* p, std::size_t n, std::span<const ValueRange> ranges, std::uint8_t a,
                       std::uint8_t b, std::size_t& i, Value& value, Pair& pair) {
    switch (ranges.size()) {
        case 1: return valuesOrPairsAvx2<1>(p, n, ranges.data(), a, b, i, value, pair);
        case 2: return valuesOrPairsAvx2<2>(p, n, ranges.data(), a, b, i, value, pair);
        case 3: return valuesOrPairsAvx2<3>(p, n, ranges.data(), a, b, i, value, pair);
        case 4: return valuesOrPairsAvx2<4>(p, n, ranges.data(), a, b, i, value, pair);
        default: return false;
    }
}

#endif

// The offsets of 16 bytes whose value lies in one of the ranges, given the
// bytes and the bytes one further on.
inline __m128i valuesInSse2(__m128i low, __m128i next, std::span<const ValueRange> ranges) {
    __m128i found = _mm_setzero_si128();
    for (const ValueRange& r : ranges) {
        const __m128i fromLowest = _mm_sub_epi8(low, _mm_set1_epi8(static_cast<char>(r.lowest)));
        const __m128i inSpan =
            _mm_cmpeq_epi8(_mm_min_epu8(fromLowest, _mm_set1_epi8(static_cast<char>(r.span))), fromLowest);
        const __m128i high = _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(r.high)));
        found = _mm_or_si128(found, _mm_and_si128(inSpan, high));
    }
    return found;
}

template <class Hit>
bool valuesSse2(const std::uint8_t* p, std::span<const ValueRange> ranges, std::size_t& i, Hit& hit) {
    auto in = [&](std::size_t at) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        const __m128i found = valuesInSse2(low, next, ranges);
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(found)));
    };
    for (; i >= 64; i -= 64) {
        std::uint64_t mask = in(i - 64) | in(i - 48) << 16 | in(i - 32) << 32 | in(i - 16) << 48;
        for (; mask; mask &= ~(std::uint64_t{1} << (63 - std::countl_zero(mask))))
            if (hit(i - 64 + static_cast<std::size_t>(63 - std::countl_zero(mask)))) return true;
    }
    return false;
}

template <class Value, class Pair>
bool valuesOrPairsSse2(const std::uint8_t* p, std::size_t n, std::span<const ValueRange> ranges, std::uint8_t a,
                       std::uint8_t b, std::size_t& i, Value& value, Pair& pair) {
    if (ranges.size() > kVectorRanges) return false;
    const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
    // Sixteen offsets' value hits and pair hits.
    auto both = [&](std::size_t at) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        const __m128i found = valuesInSse2(low, next, ranges);
        const __m128i pairs = _mm_and_si128(_mm_cmpeq_epi8(low, va), _mm_cmpeq_epi8(next, vb));
        return std::pair<std::uint64_t, std::uint64_t>{static_cast<std::uint16_t>(_mm_movemask_epi8(found)),
                                                       static_cast<std::uint16_t>(_mm_movemask_epi8(pairs))};
    };
    for (; i + 64 <= n; i += 64) {
        std::uint64_t values = 0, pairs = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto [v, q] = both(i + 16 * k);
            values |= v << (16 * k);
            pairs |= q << (16 * k);
        }
        if (visitAscending(i, values, pairs, value, pair)) return true;
    }
    return false;
}
#endif

}  // namespace detail

// The instruction sets the searches can take, narrowest first.
enum class Vectors { None, Sse2, Avx2 };

// Whether this processor (and build) runs `vectors`.
inline bool available(Vectors vectors) {
    switch (vectors) {
        case Vectors::None: return true;
#if defined(SAVEEDITOR_X86_VECTORS)
        case Vectors::Sse2: return true;
#endif
#if defined(SAVEEDITOR_AVX2)
        case Vectors::Avx2: return detail::haveAvx2();
#endif
        default: return false;
    }
}

// The widest this processor runs.
inline Vectors widest() {
    static const Vectors best = available(Vectors::Avx2) ? Vectors::Avx2
                                : available(Vectors::Sse2) ? Vectors::Sse2
                                                           : Vectors::None;
    return best;
}

// Calls hit(i) for each i in [0, n), ascending, where p[i] == a and
// p[i + 1] == b, until hit answers true; p[n] must be readable. True when it
// did. `vectors` must be available.
template <class Hit>
bool forEachPair(Vectors vectors, const std::uint8_t* p, std::size_t n, std::uint8_t a, std::uint8_t b, Hit&& hit) {
    std::size_t i = 0;
    switch (vectors) {
#if defined(SAVEEDITOR_AVX2)
        case Vectors::Avx2:
            if (detail::pairsAvx2(p, n, a, b, i, hit)) return true;
            break;
#endif
#if defined(SAVEEDITOR_X86_VECTORS)
        case Vectors::Sse2:
            if (detail::pairsSse2(p, n, a, b, i, hit)) return true;
            break;
#endif
        default: break;
    }
    for (; i < n; ++i)
        if (p[i] == a && p[i + 1] == b && hit(i)) return true;
    return false;
}

template <class Hit>
bool forEachPair(const std::uint8_t* p, std::size_t n, std::uint8_t a, std::uint8_t b, Hit&& hit) {
    return forEachPair(widest(), p, n, a, b, hit);
}

// Calls hit(i) for each i in [0, n), descending, where the 16-bit
// little-endian value at p + i lies in one of `ranges`, until hit answers
// true; p[n] must be readable. True when it did. `vectors` must be available.
template <class Hit>
bool forEachValueDescending(Vectors vectors, const std::uint8_t* p, std::size_t n, std::span<const ValueRange> ranges,
                            Hit&& hit) {
    std::size_t i = n;
    switch (vectors) {
#if defined(SAVEEDITOR_AVX2)
        case Vectors::Avx2:
            if (detail::valuesAvx2(p, ranges, i, hit)) return true;
            break;
#endif
#if defined(SAVEEDITOR_X86_VECTORS)
        case Vectors::Sse2:
            if (detail::valuesSse2(p, ranges, i, hit)) return true;
            break;
#endif
        default: break;
    }
    while (i-- > 0)
        if (detail::anyHolds(ranges, p[i], p[i + 1]) && hit(i)) return true;
    return false;
}

template <class Hit>
bool forEachValueDescending(const std::uint8_t* p, std::size_t n, std::span<const ValueRange> ranges, Hit&& hit) {
    return forEachValueDescending(widest(), p, n, ranges, hit);
}

// Both searches in one pass, ascending: calls value(i) for each i in [0, n)
// where the 16-bit value at p + i lies in one of `ranges`, and pair(i) where
// p[i] == a and p[i + 1] == b, value(i) first where both hold, until either
// answers true; p[n] must be readable. True when one did. `vectors` must be
// available.
template <class Value, class Pair>
bool forEachValueOrPair(Vectors vectors, const std::uint8_t* p, std::size_t n, std::span<const ValueRange> ranges,
                        std::uint8_t a, std::uint8_t b, Value&& value, Pair&& pair) {
    std::size_t i = 0;
    switch (vectors) {
#if defined(SAVEEDITOR_AVX2)
        case Vectors::Avx2:
            if (detail::valuesOrPairsAvx2(p, n, ranges, a, b, i, value, pair)) return true;
            break;
#endif
#if defined(SAVEEDITOR_X86_VECTORS)
        case Vectors::Sse2:
            if (detail::valuesOrPairsSse2(p, n, ranges, a, b, i, value, pair)) return true;
            break;
#endif
        default: break;
    }
    for (; i < n; ++i) {
        if (detail::anyHolds(ranges, p[i], p[i + 1]) && value(i)) return true;
        if (p[i] == a && p[i + 1] == b && pair(i)) return true;
    }
    return false;
}

template <class Value, class Pair>
bool forEachValueOrPair(const std::uint8_t* p, std::size_t n, std::span<const ValueRange> ranges, std::uint8_t a,
                        std::uint8_t b, Value&& value, Pair&& pair) {
    return forEachValueOrPair(widest(), p, n, ranges, a, b, value, pair);
}

}  // namespace bytesearch
