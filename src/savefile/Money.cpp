/*
 * Changes the party's money without widening it. runMoneyCommand opens the selected save and scans
 * forward for the money block. ChangeMoney reads the money's upper bytes to learn how many bytes
 * the current amount fills, checks the typed amount against that width and writes exactly that
 * many bytes. writeBytes sends them as one patch along with the window they were checked against,
 * and moneyOutcome turns the patch's result into a MoneyResult.
 */
#include "savefile/Money.h"

#include <limits>

#include "savefile/NumberInput.h"
#include "savefile/SavePatch.h"

namespace {

// Offsets of the money bytes from the start of the money block.
constexpr std::int64_t kByte1 = kMoneyAt;  // least significant; written, never read
constexpr std::int64_t kByte2 = kMoneyAt + 1;
constexpr std::int64_t kByte3 = kMoneyAt + 2;
constexpr std::int64_t kByte4 = kMoneyAt + 3;  // most significant; read, never written

MoneyResult moneyOutcome(PatchResult result) {
    switch (result) {
        case PatchResult::Written: return MoneyResult::Written;
        case PatchResult::CannotOpen: return MoneyResult::CannotOpen;
        case PatchResult::Changed: return MoneyResult::Changed;
        case PatchResult::PlaceGone: return MoneyResult::ReadFailed;
        case PatchResult::WriteFailed: return MoneyResult::WriteFailed;
        case PatchResult::Busy: return MoneyResult::Busy;
        case PatchResult::NoJournal: return MoneyResult::NoJournal;
        case PatchResult::Recovered: return MoneyResult::Recovered;
        case PatchResult::JournalKept: return MoneyResult::JournalKept;
        case PatchResult::RollbackFailed: return MoneyResult::RollbackFailed;
        case PatchResult::HeldOpen: return MoneyResult::HeldOpen;
        case PatchResult::ReadOnly: return MoneyResult::ReadOnly;
        case PatchResult::Denied: return MoneyResult::Denied;
    }
    // Reached only by a PatchResult that none of the cases name, which maps to WriteFailed.
    return MoneyResult::WriteFailed;
}

// The new bytes, least significant first, in one all-or-nothing patch; the
// block and the money bytes the range was read from must still stand.
MoneyResult writeBytes(SaveFile& save, std::int64_t o, std::initializer_list<std::uint32_t> bytes) {
    LoadedBytes read;
    // kByte4 + 1 bytes from o run from the block's start through the money's top byte, so the
    // patch is checked against the whole block and all four money bytes, byte 4 included though it
    // is never written.
    read.keep(save.readWindow(o, kByte4 + 1), o, kByte4 + 1);
    std::vector<PlannedWrite> writes;
    std::int64_t at = o + kByte1;
    // One single-byte write per value at consecutive offsets from byte 1: two values write bytes 1
    // and 2 and leave bytes 3 and 4 as they stand.
    for (std::uint32_t b : bytes) writes.push_back({at++, 1, b});
    return moneyOutcome(applyWrites(save, writes, read));
}

}  // namespace

MoneyResult ChangeMoney(SaveFile& save, std::int64_t o, std::string_view amountText) {
    const auto byte2 = save.read(o + kByte2, 1);
    const auto byte3 = save.read(o + kByte3, 1);
    const auto byte4 = save.read(o + kByte4, 1);
    if (!byte2 || !byte3 || !byte4) return MoneyResult::ReadFailed;
    if (*byte4 != 0) return MoneyResult::MoneyBeyondRange;

    const auto amount = readWholeNumber(amountText, 0, std::numeric_limits<std::int32_t>::max(), Fraction::Round);
    if (!amount) return MoneyResult::BadAmount;
    const auto v = static_cast<std::uint32_t>(*amount);

    // The highest non-zero byte sets the width. For 70000: high = 1, mid = 4464 / 256 = 17, low =
    // 4464 - 4352 = 112, written as {112, 17, 1}.
    if (*byte3 != 0) {
        if (v > 16777215) return MoneyResult::TooMuch;
        const std::uint32_t high = v / 65536;
        const std::uint32_t mid = (v - high * 65536) / 256;
        const std::uint32_t low = v - high * 65536 - mid * 256;
        return writeBytes(save, o, {low, mid, high});
    }
    if (*byte2 != 0) {
        if (v > 65535) return MoneyResult::TooLargeFor65535;
        // For 300 this writes {44, 1}.
        return writeBytes(save, o, {v % 256, v / 256});
    }
    if (v > 255) return MoneyResult::TooLargeFor255;
    return writeBytes(save, o, {v});
}

MoneyResult runMoneyCommand(const SaveSelection& selection, std::string_view amountText) {
    const files::Path path = paths::savePath(selection);
    auto save = SaveFile::open(path);
    if (!save) return moneyOutcome(openRefusal(path));
    const ScanResult block = forwardScan(*save, selection.SaveLength, kMoneyScan, kMoneyBlock);
    switch (block.status) {
        case ScanStatus::NothingToScan: return MoneyResult::NothingToScan;
        case ScanStatus::NotFound: return MoneyResult::NotFound;
        case ScanStatus::Found: break;
    }
    return ChangeMoney(*save, block.offset, amountText);
}
