#pragma once
// A long scan walks its chunks on two threads: the first half on the
// caller's, the second on a helper with a reader of its own. Each chunk's
// work rests on its own bytes alone, so the two halves' parts, taken in
// order, give what one walk through every chunk in turn gives. Loading the
// bytes fresh from the system's copy costs more than searching them, and
// each core then loads its own.

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "savefile/ByteSource.h"

// From this many chunks on, 8 MiB of the program's, a second thread pays for
// its start and join.
inline constexpr std::int64_t kHalvesFromChunks = 32;

template <class Part>
struct WalkHalves {
    Part first;
    // The second half's part: none where the walk was not split, or where the
    // first half ended it.
    std::optional<Part> second;
};

// step(reader, k, part) works through chunk k with `reader` into `part`, and
// answers true where the walk ends with that chunk. Both threads call it at
// once, each with its own reader and part: it changes nothing else. Where the
// second half's part is used, `reader` ends holding the window the second
// half ended in, as one walk's reader would.
template <class Part, class Step>
WalkHalves<Part> walkInHalves(WindowReader& reader, std::int64_t chunks, Step&& step) {
    std::atomic<bool> stop{false};
    // Through the chunks [from, to), and whether the walk ended in them. The
    // second half gives up once `stop` is set, as its part is then not used.
    const auto walk = [&step, &stop](WindowReader& r, std::int64_t from, std::int64_t to) {
        std::pair<Part, bool> half{};
        for (std::int64_t k = from; k < to && !half.second && !stop.load(std::memory_order_relaxed); ++k)
            half.second = step(r, k, half.first);
        return half;
    };
    // On one core the two halves would only take turns.
    static const bool twoCores = std::thread::hardware_concurrency() >= 2;
    if (chunks < kHalvesFromChunks || !twoCores || !reader.source().readsInParallel())
        return {walk(reader, 0, chunks).first, std::nullopt};

    const std::int64_t middle = chunks / 2;
    WindowReader helper(reader.source());
    std::future<std::pair<Part, bool>> second;
    try {
        second = std::async(std::launch::async, [&] { return walk(helper, middle, chunks); });
    } catch (const std::system_error&) {
        // No thread to be had: one walk through every chunk.
        return {walk(reader, 0, chunks).first, std::nullopt};
    }
    // Destroyed before the future, whose destructor waits for the helper: a
    // first half that throws waits for no more than the helper's chunk at hand.
    struct StopOnLeaving {
        std::atomic<bool>& stop;
        ~StopOnLeaving() { stop.store(true, std::memory_order_relaxed); }
    } stopOnLeaving{stop};

    auto [first, ended] = walk(reader, 0, middle);
    if (ended) {
        stop.store(true, std::memory_order_relaxed);
        second.wait();
        return {std::move(first), std::nullopt};
    }
    Part later = second.get().first;
    reader.trade(helper);
    return {std::move(first), std::move(later)};
}
