// The treasure walk must list what walking down offset by offset and removing
// repeated names the long way lists, whatever the bytes, the recorded length
// (equal to, beyond or short of the file) and the size of the chunks it reads; the write that follows must
// change exactly the chosen places, or nothing when one lies past the end, and
// never the file's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSave.h"
#include "savefile/SaveFile.h"
#include "treasure/Treasures.h"

namespace {

struct Listed {
    bool stopped = false;
    std::vector<std::string_view> names;
    std::vector<std::int32_t> offsets;
};

Listed walkTheLongWay(const ByteWindow& bytes, std::int32_t saveLength) {
    Listed out;
    for (std::int64_t p = std::int64_t{saveLength} - kTreasureScanBelowEnd; p >= 0; --p) {
        const auto v = bytes.u16(p);
        if (!v) continue;
        if (const Treasure* t = findTreasure(static_cast<std::int16_t>(*v))) {
            out.names.push_back(t->name);
            out.offsets.push_back(static_cast<std::int32_t>(p));
        }
        if (*v == kTreasureScanStop) {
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
    // plant; the rest are the save's bytes.
    std::vector<std::uint8_t> bytes(data + kHeader, data + size);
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

    fuzzsave::write(bytes);
    auto save = SaveFile::open(fuzzsave::path());
    if (!save) std::abort();

    const TreasureScan scan = scanTreasures(*save, saveLength);
    const Listed expected = walkTheLongWay(ByteWindow(0, bytes), saveLength);
    if ((scan.status == TreasureScanStatus::Listed) != expected.stopped) std::abort();
    const auto names = scan.rows.names();
    const auto offsets = scan.rows.offsets();
    if (!std::equal(names.begin(), names.end(), expected.names.begin(), expected.names.end())) std::abort();
    if (!std::equal(offsets.begin(), offsets.end(), expected.offsets.begin(), expected.offsets.end())) std::abort();
    for (std::int32_t o : offsets)
        if (o < 0 || o > fileSize - 2) std::abort();
    // The same walk read in small chunks from memory.
    const TreasureScan chunked = scanTreasures(MemorySource(bytes), saveLength, 1 + (data[1] ^ data[7]) % 64);
    if (chunked.status != scan.status) std::abort();
    if (!std::ranges::equal(chunked.rows.names(), names) || !std::ranges::equal(chunked.rows.offsets(), offsets))
        std::abort();

    std::vector<std::size_t> chosen;
    for (std::size_t row = 0; row < scan.rows.size(); ++row)
        if (chosenMask >> (row % 32) & 1) chosen.push_back(row);
    bool fits = true;
    std::vector<std::uint8_t> after = bytes;
    for (std::size_t row : chosen) {
        if (offsets[row] + kExperienceAt + kExperienceWidth > fileSize) fits = false;
        put16(after, static_cast<std::size_t>(offsets[row] + kExperienceAt), GetMaxExp(names[row]));
    }
    const TreasureWrite written = writeMaxExp(*save, scan.rows, chosen);
    if (written != (fits ? TreasureWrite::Written : TreasureWrite::PlaceGone)) std::abort();
    if (fuzzsave::read() != (fits ? after : bytes)) std::abort();
    return 0;
}
