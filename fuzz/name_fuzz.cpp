// The name-block scan and the name change planned after it, on arbitrary
// bytes in memory and a recorded length larger, equal or smaller than the
// bytes: the block is the first that a candidate-by-candidate scan finds (and
// the scan read in chunks of any size finds), the outcome is the one its
// block, the protagonist and the bytes' end call for, and the planned writes,
// applied to a copy, give the chosen slot the name's 6 bytes and change
// nothing else. A change that is not made plans no write, and the bytes never
// change size. The file step is patch_fuzz's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzImage.h"
#include "protagonist/SpecialNames.h"

namespace {

constexpr std::size_t kHeader = 6;

// The scan as the format describes it, straight over the bytes: std::search
// tries one candidate after another, up to the last whose block ends inside.
FUZZ_REFERENCE std::int64_t firstBlock(const std::vector<std::uint8_t>& b, std::int32_t saveLength) {
    const std::vector<std::uint8_t> image = signatureBytes(kNameBlock);
    const auto width = static_cast<std::int64_t>(image.size());
    const std::int64_t to = std::min(static_cast<std::int64_t>(b.size()), kNameScan.last(saveLength) + width);
    if (kNameScan.start >= to) return -1;
    const auto found = std::search(b.begin() + kNameScan.start, b.begin() + to, image.begin(), image.end());
    return found == b.begin() + to ? -1 : found - b.begin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const std::uint8_t* h = data;
    // Kept for the run: a fresh save-sized buffer for each input would come
    // from memory ASan holds back.
    static std::vector<std::uint8_t> bytes, image, patched;
    bytes.assign(static_cast<std::size_t>(kNameScan.start), 0);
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

    const MemorySource save(bytes);
    const NamePlan plan = planSpecialName(save, saveLength, protagonist, name);

    const std::int64_t block = firstBlock(bytes, saveLength);
    // The scan read in small chunks finds the same block.
    const ScanResult chunked = forwardScan(save, saveLength, kNameScan, kNameBlock, 1 + h[5] % 53);
    if (chunked.found() ? chunked.offset != block : block >= 0) std::abort();
    const bool chosen = protagonist >= 0 && protagonist <= 3;
    const std::int64_t slot = block + kFirstNameSlot + kNameSlotPitch * protagonist;
    const bool fits = block >= 0 && slot + 6 <= fileSize;
    const NameOutcome expected = !chosen                                        ? NameOutcome(NameRefusal::NoProtagonist)
                                 : kNameScan.last(saveLength) < kNameScan.start ? NameOutcome(NameRefusal::NothingToScan)
                                 : block < 0                                    ? NameOutcome(NameRefusal::NotFound)
                                 : fits                                         ? NameOutcome(PatchResult::Written)
                                                                                : NameOutcome(PatchResult::PlaceGone);
    if (plan.result != expected) std::abort();

    image = bytes;
    if (!fuzzimage::apply(image, plan.writes)) std::abort();  // a planned write always lies inside the bytes
    if (plan.result != PatchResult::Written) {
        if (!plan.writes.empty()) std::abort();
        return 0;
    }
    patched = bytes;
    const auto& name6 = kSpecialNames[static_cast<std::size_t>(name)].bytes;
    std::copy(name6.begin(), name6.end(), patched.begin() + slot);
    if (image != patched) std::abort();
    // The slot's writes alone, as the window's write plans them from the block it found.
    if (nameWrites(block, protagonist, name, fileSize) != plan.writes) std::abort();
    // The block the load finds is the one 确定 writes into while the window still holds it.
    const NameBlock atLoad = findNameBlock(save, saveLength);
    if (atLoad.offset != block || nameBlockForNow(save, atLoad, saveLength).offset != block) std::abort();
    // The window's load keeps every byte they change.
    if (!atLoad.loaded.covers(plan.writes)) std::abort();
    return 0;
}
