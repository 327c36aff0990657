#include "money/Money.h"

#include <limits>

#include "savefile/NumberInput.h"

namespace {

// Offsets of the money bytes from the start of the money block.
constexpr std::int64_t kByte1 = kMoneyAt;  // least significant; written, never read
constexpr std::int64_t kByte2 = kMoneyAt + 1;
constexpr std::int64_t kByte3 = kMoneyAt + 2;
constexpr std::int64_t kByte4 = kMoneyAt + 3;  // most significant; read, never written

// The new bytes, least significant first, one byte a write.
std::vector<PlannedWrite> moneyWrites(std::int64_t o, std::initializer_list<std::uint32_t> bytes) {
    std::vector<PlannedWrite> writes;
    std::int64_t at = o + kByte1;
    for (std::uint32_t b : bytes) writes.push_back({at++, 1, b});
    return writes;
}

// The block found by the scan, its bytes taken from what the scan read.
std::optional<MoneyBlock> blockAt(WindowReader& reader, std::int64_t o) {
    const ByteWindow& bytes = reader.read(o, kMoneyBlockLength);
    if (!bytes.holds(o, kMoneyBlockLength)) return std::nullopt;
    auto byteAt = [&bytes](std::int64_t at) { return static_cast<std::uint8_t>(*bytes.u8(at)); };
    MoneyBlock block{o, {}, byteAt(o + kByte2), byteAt(o + kByte3), byteAt(o + kByte4)};
    block.loaded.keep(bytes, o, kMoneyBlockLength);
    return block;
}

}  // namespace

MoneyPlan planMoney(const MoneyBlock& block, std::optional<std::int64_t> amount) {
    if (block.byte4 != 0) return {MoneyRefusal::BeyondRange, {}};
    if (!amount) return {MoneyRefusal::BadAmount, {}};
    const auto v = static_cast<std::uint32_t>(*amount);
    const std::int64_t o = block.offset;
    if (block.byte3 != 0) {
        if (v > 16777215) return {MoneyRefusal::TooMuch, {}};
        const std::uint32_t high = v / 65536;
        const std::uint32_t mid = (v - high * 65536) / 256;
        const std::uint32_t low = v - high * 65536 - mid * 256;
        return {std::nullopt, moneyWrites(o, {low, mid, high})};
    }
    if (block.byte2 != 0) {
        if (v > 65535) return {MoneyRefusal::TooLargeFor65535, {}};
        return {std::nullopt, moneyWrites(o, {v % 256, v / 256})};
    }
    if (v > 255) return {MoneyRefusal::TooLargeFor255, {}};
    return {std::nullopt, moneyWrites(o, {v})};
}

MoneyOutcome ChangeMoney(SaveFile& save, const MoneyBlock& block, std::optional<std::int64_t> amount) {
    const MoneyPlan plan = planMoney(block, amount);
    if (plan.refused) return *plan.refused;
    // The block and the money bytes the range was read from must still stand.
    return applyWrites(save, plan.writes, block.loaded);
}

MoneyOutcome runMoneyCommand(const SaveSelection& selection, std::string_view amountText) {
    // Read before the file work; whether it is told depends on what the scan finds.
    const auto amount = readWholeNumber(amountText, 0, std::numeric_limits<std::int32_t>::max(), Fraction::Round);
    const files::Path path = paths::savePath(selection);
    auto save = SaveFile::open(path);
    if (!save) {
        const PatchResult why = openRefusal(path);
        if (why != PatchResult::CannotOpen) return why;
        return MoneyRefusal::CannotOpen;
    }
    std::optional<MoneyBlock> block;
    {
        WindowReader reader(*save);
        const ScanResult found = forwardScan(reader, selection.SaveLength, kMoneyScan, kMoneyBlock, kMoneyBlockLength);
        switch (found.status) {
            case ScanStatus::NothingToScan: return MoneyRefusal::NothingToScan;
            case ScanStatus::NotFound: return MoneyRefusal::NotFound;
            case ScanStatus::Found: break;
        }
        block = blockAt(reader, found.offset);
    }
    if (!block) return MoneyRefusal::Unreadable;
    return ChangeMoney(*save, *block, amount);
}

std::optional<std::int64_t> currentMoney(const SaveSelection& selection) {
    const auto save = SaveFile::open(paths::savePath(selection));
    if (!save) return std::nullopt;
    const ScanResult block = forwardScan(*save, selection.SaveLength, kMoneyScan, kMoneyBlock);
    if (block.status != ScanStatus::Found) return std::nullopt;
    const auto money = save->read(block.offset + kByte1, 4);
    if (!money) return std::nullopt;
    return static_cast<std::int64_t>(*money);
}
