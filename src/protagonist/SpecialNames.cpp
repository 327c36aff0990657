/*
 * Finds the save's name block, plans the writes that put a special name into one protagonist's
 * slot, and carries them out through the patch layer. planSpecialName scans for the block and
 * turns its offset into writes with nameWrites. changeSpecialName applies that plan and maps each
 * PatchResult to the NameResult of the same name. The path overload opens the file, checks the
 * bytes kept at load, and then runs the same scan and write in that one open file, where
 * applyWrites confirms those bytes again.
 */
#include "protagonist/SpecialNames.h"

namespace {

// Folds from the last byte down, so the first byte lands lowest: {0x01, 0x02} gives 0x0201.
// Callers pass at most 4 bytes, which fit the 32-bit result.
std::uint32_t littleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

bool validProtagonist(int protagonist) { return protagonist >= 0 && protagonist < kNameSlots; }

// nameWrites in `save` as large as it is now; none when its size is unknown.
std::vector<PlannedWrite> nameWritesIn(const ByteSource& save, std::int64_t lStart, int protagonist, int nameIndex) {
    // An unknown size yields no writes, which both callers report as PlaceGone.
    const auto size = save.size();
    return size ? nameWrites(lStart, protagonist, nameIndex, *size) : std::vector<PlannedWrite>{};
}

}  // namespace

bool CheckPos(const ByteWindow& bytes, std::int64_t lStart) { return signatureAt(bytes, lStart, kNameBlock); }

std::vector<PlannedWrite> nameWrites(std::int64_t lStart, int protagonist, int nameIndex, std::int64_t fileSize) {
    // No such slot or name: there is no place to write.
    if (!validProtagonist(protagonist) || nameIndex < 0 || nameIndex >= static_cast<int>(kSpecialNames.size()))
        return {};
    // Slots follow the 12-byte signature, 16 bytes apart: a block at 1000 puts protagonist 2's
    // slot at 1000 + 12 + 32 = 1044.
    const std::int64_t slot = lStart + kFirstNameSlot + kNameSlotPitch * protagonist;
    const std::span<const std::uint8_t> name = kSpecialNames[static_cast<std::size_t>(nameIndex)].bytes;
    // A slot cut off by the file's end gets no half name.
    if (slot + kNameLength > fileSize) return {};
    // Bytes 0 to 3 of the name go to 1044 and bytes 4 and 5 to 1048. A file shorter than 1050
    // bytes gets neither write.
    return {{slot, 4, littleEndian(name.first(4))}, {slot + 4, 2, littleEndian(name.last(2))}};
}

PatchResult ChangeName(SaveFile& save, std::int64_t lStart, int protagonist, int nameIndex, const LoadedBytes& loaded) {
    const std::vector<PlannedWrite> writes = nameWritesIn(save, lStart, protagonist, nameIndex);
    if (writes.empty()) return PatchResult::PlaceGone;
    return applyWrites(save, writes, loaded);
}

NamePlan planSpecialName(const ByteSource& save, std::int32_t saveLength, int protagonist, int nameIndex) {
    // The slot is checked before the scan, so a missing choice costs no read of the save.
    if (!validProtagonist(protagonist)) return {NameResult::NoProtagonist, {}};
    const ScanResult block = forwardScan(save, saveLength, kNameScan, kNameBlock);
    switch (block.status) {
        case ScanStatus::NothingToScan: return {NameResult::NothingToScan, {}};
        case ScanStatus::NotFound: return {NameResult::NotFound, {}};
        case ScanStatus::Found: break;
    }
    // The writes are sized against the save's current length, not saveLength. An out-of-range name
    // index also leaves them empty, so it reads as PlaceGone.
    NamePlan plan{NameResult::Written, nameWritesIn(save, block.offset, protagonist, nameIndex)};
    if (plan.writes.empty()) plan.result = NameResult::PlaceGone;
    return plan;
}

NameResult changeSpecialName(SaveFile& save, std::int32_t saveLength, int protagonist, int nameIndex,
                             const LoadedBytes& loaded) {
    const NamePlan plan = planSpecialName(save, saveLength, protagonist, nameIndex);
    if (plan.result != NameResult::Written) return plan.result;
    switch (applyWrites(save, plan.writes, loaded)) {
        case PatchResult::Written: return NameResult::Written;
        case PatchResult::CannotOpen: return NameResult::CannotOpen;
        case PatchResult::Changed: return NameResult::Changed;
        case PatchResult::PlaceGone: return NameResult::PlaceGone;
        case PatchResult::WriteFailed: return NameResult::WriteFailed;
        case PatchResult::Busy: return NameResult::Busy;
        case PatchResult::NoJournal: return NameResult::NoJournal;
        case PatchResult::Recovered: return NameResult::Recovered;
        case PatchResult::JournalKept: return NameResult::JournalKept;
        case PatchResult::RollbackFailed: return NameResult::RollbackFailed;
        case PatchResult::HeldOpen: return NameResult::HeldOpen;
        case PatchResult::ReadOnly: return NameResult::ReadOnly;
        case PatchResult::Denied: return NameResult::Denied;
    }
    // Reached only by a PatchResult outside the listed ones, which is reported as a failed write.
    return NameResult::WriteFailed;
}

LoadedBytes readNameBlock(const SaveFile& save, std::int32_t saveLength) {
    LoadedBytes loaded;
    // The signature plus all four slots, up to the last written byte: 12 + 16 * 3 + 6 = 66 bytes.
    const std::int64_t length = kFirstNameSlot + kNameSlotPitch * (kNameSlots - 1) + kNameLength;
    WindowReader reader(save);
    const ScanResult block = forwardScan(reader, saveLength, kNameScan, kNameBlock, length);
    if (!block.found()) return loaded;
    // Kept with its offset and length, so a later write can check that these same bytes still
    // stand there.
    loaded.keep(reader.read(block.offset, length), block.offset, length);
    return loaded;
}

NameResult changeSpecialName(const files::Path& save, const LoadedBytes& loaded, std::int32_t saveLength,
                             int protagonist, int nameIndex) {
    if (!validProtagonist(protagonist)) return NameResult::NoProtagonist;
    auto file = SaveFile::open(save);
    if (!file) {
        // The path is asked again to tell a file held open, read-only or denied apart from one
        // that cannot be opened.
        switch (openRefusal(save)) {
            case PatchResult::HeldOpen: return NameResult::HeldOpen;
            case PatchResult::ReadOnly: return NameResult::ReadOnly;
            case PatchResult::Denied: return NameResult::Denied;
            default: return NameResult::CannotOpen;
        }
    }
    // A file whose bytes differ from those the window loaded is left unwritten.
    if (!loaded.standIn(*file)) return NameResult::Changed;
    // Confirmed again under the writers' lock, where it counts.
    return changeSpecialName(*file, saveLength, protagonist, nameIndex, loaded);
}
