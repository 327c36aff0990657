// The treasure walk must list what walking down offset by offset and removing
// repeated names the long way lists, whatever the bytes in memory, the
// recorded length (equal to, beyond or short of the bytes) and the size of the
// chunks it reads, and what it keeps must stand where it was read and hold
// every byte a write planned for it changes. Those writes, applied to a copy,
// must change exactly the chosen places to each treasure's maximum, or
// nothing when one lies past the end, and never the size. The file step is patch_fuzz's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzImage.h"
#include "treasure/Treasures.h"

namespace {

struct Listed {
    bool stopped = false;
    std::vector<std::string_view> names;
    std::vector<std::int32_t> offsets;
};

// findTreasure for every 16-bit value, asked once for the run.
FUZZ_REFERENCE const Treasure* treasureOf(std::uint16_t v) {
    static const std::vector<const Treasure*> table = [] {
        std::vector<const Treasure*> t(1 << 16);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = findTreasure(static_cast<std::int16_t>(i));
        return t;
    }();
    return table[v];
}

// Every offset from the walk's start down, but none whose value would lie
// past the end.
FUZZ_REFERENCE Listed walkTheLongWay(const std::vector<std::uint8_t>& bytes, std::int32_t saveLength) {
    Listed out;
    const std::int64_t top = static_cast<std::int64_t>(bytes.size()) - 2;
    for (std::int64_t p = std::min(std::int64_t{saveLength} - kTreasureScanBelowEnd, top); p >= 0; --p) {
        const auto i = static_cast<std::size_t>(p);
        const auto v = static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8);
        if (const Treasure* t = treasureOf(v)) {
            out.names.push_back(t->name);
            out.offsets.push_back(static_cast<std::int32_t>(p));
        }
        if (v == kTreasureScanStop) {
            out.stopped = true;
            break;
        }
    }
    if (!out.stopped) return {};
    for (std::size_t n = 1; n < out.names.size();) {
        bool removed = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (out.names[i] == out.names[n]) {
                out.names.erase(out.names.begin() + static_cast<std::ptrdiff_t>(i));
                out.offsets.erase(out.offsets.begin() + static_cast<std::ptrdiff_t>(i));
                --n;
                removed = true;
                break;
            }
        }
        if (!removed) ++n;
    }
    const std::size_t count = out.names.size();
    for (std::size_t j = 0; j < count / 2; ++j) {
        std::swap(out.names[j], out.names[count - 1 - j]);
        std::swap(out.offsets[j], out.offsets[count - 1 - j]);
    }
    return out;
}

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v) {
    if (at + 2 > bytes.size()) return;
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::size_t kHeader = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    // The header picks the recorded length, the rows to write and what to
    // plant; the rest are the save's bytes, in buffers kept for the run.
    static std::vector<std::uint8_t> bytes, image, after;
    bytes.assign(data + kHeader, data + size);
    const auto fileSize = static_cast<std::int64_t>(bytes.size());
    const std::int64_t delta = (data[1] | data[2] << 8) % 512;
    const std::int64_t lengths[] = {fileSize, fileSize + delta, fileSize - delta};
    const auto saveLength = static_cast<std::int32_t>(lengths[data[0] % 3]);
    const std::uint32_t chosenMask = data[3] | data[4] << 8 | data[5] << 16 | static_cast<std::uint32_t>(data[6]) << 24;
    if (!bytes.empty()) {
        if (data[0] & 0x80) put16(bytes, bytes.size() * data[7] / 256, kTreasureScanStop);
        for (std::size_t k = 0; k < 4; ++k)
            put16(bytes, bytes.size() * (k + 1) / 5 + data[8 + k] % 7, static_cast<std::uint16_t>(929 + data[8 + k] % 29));
    }

    const MemorySource save(bytes);
    const TreasureScan scan = scanTreasures(save, saveLength);
    const Listed expected = walkTheLongWay(bytes, saveLength);
    if ((scan.status == TreasureScanStatus::Listed) != expected.stopped) std::abort();
    const auto names = scan.rows.names();
    const auto offsets = scan.rows.offsets();
    if (!std::equal(names.begin(), names.end(), expected.names.begin(), expected.names.end())) std::abort();
    if (!std::equal(offsets.begin(), offsets.end(), expected.offsets.begin(), expected.offsets.end())) std::abort();
    for (std::int32_t o : offsets)
        if (o < 0 || o > fileSize - 2) std::abort();
    // The same walk read in chunks of odd sizes: small ones for half the
    // inputs, up to a few hundred bytes for the rest, where a chunk per few
    // offsets would take most of the run.
    const std::int64_t chunk = data[7] & 4 ? 1 + (data[1] ^ data[7]) % 64 : 65 + (data[1] << 8 | data[7]) % 1021;
    const TreasureScan chunked = scanTreasures(save, saveLength, chunk);
    if (chunked.status != scan.status) std::abort();
    if (!std::ranges::equal(chunked.rows.names(), names) || !std::ranges::equal(chunked.rows.offsets(), offsets))
        std::abort();
    // Every row's code and experience are kept, the experience also above the
    // walk's start, and stand where they were read.
    if (!scan.loaded.standIn(save) || !chunked.loaded.standIn(save)) std::abort();

    std::vector<std::size_t> chosen;
    for (std::size_t row = 0; row < scan.rows.size(); ++row)
        if (chosenMask >> (row % 32) & 1) chosen.push_back(row);
    // Sometimes twice, and a row past the last, which choose nothing more.
    if (data[7] & 1 && !chosen.empty()) chosen.push_back(chosen.front());
    if (data[7] & 2) chosen.push_back(scan.rows.size() + data[8] % 3);
    bool fits = true;
    after = bytes;
    for (std::size_t row : chosen) {
        if (row >= scan.rows.size()) continue;
        if (offsets[row] + kExperienceAt + kExperienceWidth > fileSize) fits = false;
        put16(after, static_cast<std::size_t>(offsets[row] + kExperienceAt), GetMaxExp(names[row]));
    }
    const std::vector<PlannedWrite> writes = maxExpWrites(scan.rows, chosen);
    if (!scan.loaded.covers(writes) || !chunked.loaded.covers(writes)) std::abort();
    image = bytes;
    if (fuzzimage::apply(image, writes) != fits) std::abort();
    if (image != (fits ? after : bytes)) std::abort();
    return 0;
}
