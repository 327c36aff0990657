#include "savefile/ByteSource.h"

#include <vector>

namespace scan_buffers {
namespace {
// Two, so that a reader opened while another is alive still finds one (each
// scan's steps share a single reader). At most a chunk and its overlap each,
// so a test's huge chunk is not kept.
constexpr std::size_t kKept = 2;
// (and the room to place its bytes as they stand in a page)
constexpr std::size_t kLargestKept = static_cast<std::size_t>(kScanChunk) + 2 * 4096;
// Per thread, so that no lock is needed; the scans run on the window's thread.
thread_local std::vector<ByteWindow> spares;
}  // namespace

ByteWindow take() {
    if (spares.empty()) return {};
    ByteWindow window = std::move(spares.back());
    spares.pop_back();
    return window;
}

void give(ByteWindow&& window) {
    if (spares.size() < kKept && window.capacity() > 0 && window.capacity() <= kLargestKept) {
        // Its bytes were another scan's, perhaps of another file: none may be taken for the next one's.
        window.clear();
        spares.push_back(std::move(window));
    }
}

std::size_t keptBytes() {
    std::size_t bytes = 0;
    for (const ByteWindow& w : spares) bytes += w.capacity();
    return bytes;
}
}  // namespace scan_buffers
