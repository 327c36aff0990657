// The accelerated scan must pick the same candidate as testing every offset
// in turn, whatever the bytes, the window and where the held bytes begin; and
// so must the scan that reads the bytes in chunks, whatever their size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "protagonist/SpecialNames.h"
#include "savefile/modFunction.h"

namespace {
// Every signature the editors scan for: the pre-filter is derived from each.
const Signature* const kSignatures[] = {&kMoneyBlock, &kItemEnd, &kNameBlock};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    // The first bytes choose the window; the rest are the save's bytes.
    const std::int64_t base = data[0] % 32;
    const std::int64_t first = base + static_cast<std::int8_t>(data[1]) % 24;
    const std::int64_t last = first + static_cast<std::int16_t>(data[2] | (data[3] << 8)) % 512;
    const bool spliceSignature = data[4] & 1;
    std::vector<std::uint8_t> bytes(data + 6, data + size);
    const Signature& signature = *kSignatures[(data[4] >> 1) % std::size(kSignatures)];
    const std::vector<std::uint8_t> image = signatureBytes(signature);
    if (spliceSignature && bytes.size() >= image.size()) {
        const std::size_t at = data[5] % (bytes.size() - image.size() + 1);
        std::copy(image.begin(), image.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const std::int64_t chunk = 1 + (data[4] >> 3) % 32;
    const ByteWindow fromZero(0, bytes);
    const ByteWindow window(base, std::move(bytes));

    const ScanResult fast = findForward(window, first, last, signature);
    ScanResult slow{last < first ? ScanStatus::NothingToScan : ScanStatus::NotFound};
    for (std::int64_t o = first; o <= last; ++o) {
        if (signatureAt(window, o, signature)) {
            slow = {ScanStatus::Found, o};
            break;
        }
    }
    if (fast.status != slow.status || fast.offset != slow.offset) std::abort();

    const ScanResult chunked = findForward(MemorySource(fromZero.bytes()), first, last, signature, chunk);
    ScanResult everyCandidate{last < first ? ScanStatus::NothingToScan : ScanStatus::NotFound};
    for (std::int64_t o = std::max<std::int64_t>(first, 0); o <= last; ++o) {
        if (signatureAt(fromZero, o, signature)) {
            everyCandidate = {ScanStatus::Found, o};
            break;
        }
    }
    if (chunked.status != everyCandidate.status || chunked.offset != everyCandidate.offset) std::abort();
    return 0;
}
