#include "protagonist/SpecialNames.h"

#include <algorithm>

namespace {

std::uint32_t littleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

bool validProtagonist(int protagonist) { return protagonist >= 0 && protagonist < kNameSlots; }

// nameWrites in `save` as large as it is now; none when its size is unknown.
std::vector<PlannedWrite> nameWritesIn(const ByteSource& save, std::int64_t lStart, int protagonist, int nameIndex) {
    const auto size = save.size();
    return size ? nameWrites(lStart, protagonist, nameIndex, *size) : std::vector<PlannedWrite>{};
}

}  // namespace

bool CheckPos(const ByteWindow& bytes, std::int64_t lStart) { return signatureAt(bytes, lStart, kNameBlock); }

std::vector<PlannedWrite> nameWrites(std::int64_t lStart, int protagonist, int nameIndex, std::int64_t fileSize) {
    // No such slot or name: there is no place to write.
    if (!validProtagonist(protagonist) || nameIndex < 0 || nameIndex >= static_cast<int>(kSpecialNames.size()))
        return {};
    const std::int64_t slot = lStart + kFirstNameSlot + kNameSlotPitch * protagonist;
    const std::span<const std::uint8_t> name = kSpecialNames[static_cast<std::size_t>(nameIndex)].bytes;
    // A slot cut off by the file's end gets no half name.
    if (slot + kNameLength > fileSize) return {};
    return {{slot, 4, littleEndian(name.first(4))}, {slot + 4, 2, littleEndian(name.last(2))}};
}

PatchResult ChangeName(SaveFile& save, std::int64_t lStart, int protagonist, int nameIndex, const LoadedBytes& loaded) {
    const std::vector<PlannedWrite> writes = nameWritesIn(save, lStart, protagonist, nameIndex);
    if (writes.empty()) return PatchResult::PlaceGone;
    return applyWrites(save, writes, loaded);
}

NamePlan planSpecialName(const ByteSource& save, std::int32_t saveLength, int protagonist, int nameIndex) {
    if (!validProtagonist(protagonist)) return {NameRefusal::NoProtagonist, {}};
    const ScanResult block = forwardScan(save, saveLength, kNameScan, kNameBlock);
    switch (block.status) {
        case ScanStatus::NothingToScan: return {NameRefusal::NothingToScan, {}};
        case ScanStatus::NotFound: return {NameRefusal::NotFound, {}};
        case ScanStatus::Found: break;
    }
    NamePlan plan{PatchResult::Written, nameWritesIn(save, block.offset, protagonist, nameIndex)};
    if (plan.writes.empty()) plan.result = PatchResult::PlaceGone;
    return plan;
}

NameOutcome changeSpecialName(SaveFile& save, std::int32_t saveLength, int protagonist, int nameIndex,
                              const LoadedBytes& loaded) {
    const NamePlan plan = planSpecialName(save, saveLength, protagonist, nameIndex);
    if (plan.result != PatchResult::Written) return plan.result;
    return applyWrites(save, plan.writes, loaded);
}

NameBlock findNameBlock(const ByteSource& save, std::int32_t saveLength) {
    constexpr std::int64_t length = kFirstNameSlot + kNameSlotPitch * (kNameSlots - 1) + kNameLength;
    WindowReader reader(save);
    const ScanResult found = forwardScan(reader, saveLength, kNameScan, kNameBlock, length);
    NameBlock block{found.status, found.offset, found.offset, {}};
    if (!found.found()) return block;
    const ByteWindow& bytes = reader.read(found.offset, length);
    block.end = std::min(bytes.end(), found.offset + length);
    block.loaded.keep(bytes, found.offset, length);
    return block;
}

NameBlock nameBlockForNow(const ByteSource& save, const NameBlock& atLoad, std::int32_t saveLength) {
    // The first match of the window now, as long as the bytes before it are as the load saw them.
    if (atLoad.status == ScanStatus::Found && atLoad.offset <= kNameScan.last(saveLength)) return atLoad;
    return findNameBlock(save, saveLength);
}
