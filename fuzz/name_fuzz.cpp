// The name-block scan and the name write that follows it, over arbitrary
// bytes and a recorded length larger, equal or smaller than the file: the
// slot of the first block that a candidate-by-candidate scan finds (and the
// scan read in chunks of any size finds) gets the name's 6 bytes and nothing
// else changes; when nothing is written the file is as it was, and its size
// never changes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSave.h"
#include "protagonist/SpecialNames.h"

namespace {

constexpr std::size_t kHeader = 6;

// The scan as the format describes it, straight over the file's bytes.
std::int64_t firstBlock(const std::vector<std::uint8_t>& b, std::int32_t saveLength) {
    const std::vector<std::uint8_t> image = signatureBytes(kNameBlock);
    const auto width = static_cast<std::int64_t>(image.size());
    const std::int64_t last = kNameScan.last(saveLength);
    for (std::int64_t o = kNameScan.start; o <= last && o + width <= static_cast<std::int64_t>(b.size()); ++o)
        if (std::equal(image.begin(), image.end(), b.begin() + o)) return o;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const std::uint8_t* h = data;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kNameScan.start), 0);
    bytes.insert(bytes.end(), data + kHeader, data + size);
    const auto payload = size - kHeader;
    const std::vector<std::uint8_t> signature = signatureBytes(kNameBlock);
    if ((h[2] & 1) && payload >= signature.size()) {
        const std::size_t at = kNameScan.start + (h[3] | h[4] << 8) % (payload - signature.size() + 1);
        std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const auto fileSize = static_cast<std::int32_t>(bytes.size());
    const std::int32_t saveLength = fileSize + static_cast<std::int16_t>(h[0] | h[1] << 8) % 3000;
    const int protagonist = (h[2] >> 1) % 6 - 1;  // -1 and 4 stand for no protagonist chosen
    const int name = h[5] % static_cast<int>(kSpecialNames.size());

    fuzzsave::write(bytes);
    auto save = SaveFile::open(fuzzsave::path());
    if (!save) std::abort();
    const NameResult result = changeSpecialName(*save, saveLength, protagonist, name);
    const auto& after = fuzzsave::read();
    if (after.size() != bytes.size()) std::abort();

    const std::int64_t block = firstBlock(bytes, saveLength);
    // The scan read in small chunks from memory finds the same block.
    const ScanResult chunked = forwardScan(MemorySource(bytes), saveLength, kNameScan, kNameBlock, 1 + h[5] % 53);
    if (chunked.found() ? chunked.offset != block : block >= 0) std::abort();
    const bool chosen = protagonist >= 0 && protagonist <= 3;
    const std::int64_t slot = block + kFirstNameSlot + kNameSlotPitch * protagonist;
    const bool fits = block >= 0 && slot + 6 <= fileSize;
    const NameResult expected = !chosen                                     ? NameResult::NoProtagonist
                                : kNameScan.last(saveLength) < kNameScan.start ? NameResult::NothingToScan
                                : block < 0                                 ? NameResult::NotFound
                                : fits                                      ? NameResult::Written
                                                                            : NameResult::PlaceGone;
    if (result != expected) std::abort();
    if (result != NameResult::Written) {
        if (after != bytes) std::abort();
        return 0;
    }
    auto patched = bytes;
    const auto& name6 = kSpecialNames[static_cast<std::size_t>(name)].bytes;
    std::copy(name6.begin(), name6.end(), patched.begin() + slot);
    if (after != patched) std::abort();
    return 0;
}
