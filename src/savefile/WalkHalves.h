#pragma once
// A long scan walks its chunks on two threads: the first half on the
// caller's, the second on a helper with a reader of its own. Each chunk's
// work rests on its own bytes alone, so the two halves' parts, taken in
// order, give what one walk through every chunk in turn gives. Loading the
// bytes fresh from the system's copy costs more than searching them, and
// each core then loads its own: a 64 MiB save took about half the time.

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "savefile/ByteSource.h"

// From this many chunks on, 8 MiB of the program's, a second thread pays for
// itself: starting and joining one took 30 to 60 µs here.
inline constexpr std::int64_t kHalvesFromChunks = 32;

template <class Part>
struct WalkHalves {
    Part first;
    // The second half's part: none where the walk was not split, or where the
    // first half ended it.
    std::optional<Part> second;
};

// walk(reader, from, to, stop) works through the chunks [from, to) with
// `reader` and returns a Part whose `ended` says the walk stops there. The
// second half may give up once `stop` is set, as its part is then not used.
// Both threads call it at once: it changes nothing but the part it returns.
// Where the second half's part is used, `reader` ends holding the window the
// second half ended in, as one walk's reader would.
template <class Walk>
auto walkInHalves(WindowReader& reader, std::int64_t chunks, Walk&& walk) {
    using Part = std::invoke_result_t<Walk&, WindowReader&, std::int64_t, std::int64_t, const std::atomic<bool>&>;
    std::atomic<bool> stop{false};
    // On one core the two halves would only take turns.
    static const bool twoCores = std::thread::hardware_concurrency() >= 2;
    if (chunks < kHalvesFromChunks || !twoCores || !reader.source().readsInParallel())
        return WalkHalves<Part>{walk(reader, 0, chunks, stop), std::nullopt};

    const std::int64_t middle = chunks / 2;
    WindowReader helper(reader.source());
    std::future<Part> second;
    try {
        second = std::async(std::launch::async, [&] { return walk(helper, middle, chunks, stop); });
    } catch (const std::system_error&) {
        // No thread to be had: one walk through every chunk.
        return WalkHalves<Part>{walk(reader, 0, chunks, stop), std::nullopt};
    }
    // Destroyed before the future, whose destructor waits for the helper: a
    // first half that throws waits for no more than the helper's chunk at hand.
    struct StopOnLeaving {
        std::atomic<bool>& stop;
        ~StopOnLeaving() { stop.store(true, std::memory_order_relaxed); }
    } stopOnLeaving{stop};

    Part first = walk(reader, 0, middle, stop);
    if (first.ended) {
        stop.store(true, std::memory_order_relaxed);
        second.wait();
        return WalkHalves<Part>{std::move(first), std::nullopt};
    }
    Part later = second.get();
    reader.trade(helper);
    return WalkHalves<Part>{std::move(first), std::move(later)};
}
