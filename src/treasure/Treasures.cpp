#include "treasure/Treasures.h"

#include <algorithm>
#include <cstring>

#include "savefile/modFunction.h"

namespace {

constexpr auto kLowestCode = std::min_element(kTreasures.begin(), kTreasures.end(), [](auto& a, auto& b) {
                                 return a.code < b.code;
                             })->code;
constexpr auto kHighestCode = std::max_element(kTreasures.begin(), kTreasures.end(), [](auto& a, auto& b) {
                                  return a.code < b.code;
                              })->code;

// Row of the table for each code from the lowest to the highest; -1 for none.
constexpr auto kRowOfCode = [] {
    std::array<int, kHighestCode - kLowestCode + 1> rows{};
    rows.fill(-1);
    for (std::size_t i = 0; i < kTreasures.size(); ++i) rows[kTreasures[i].code - kLowestCode] = static_cast<int>(i);
    return rows;
}();

// The walk's pre-filter: a value can only be a treasure's code or the stop
// value if its high byte is one of theirs. Derived from the table, so a new
// row can never be missed by it.
struct HighBytes {
    std::array<std::uint8_t, kTreasures.size() + 1> values{};
    std::size_t count = 0;
    constexpr void add(std::uint8_t b) {
        for (std::size_t i = 0; i < count; ++i)
            if (values[i] == b) return;
        values[count++] = b;
    }
};

constexpr HighBytes kHighBytes = [] {
    HighBytes h;
    for (const Treasure& t : kTreasures) h.add(static_cast<std::uint8_t>(static_cast<std::uint16_t>(t.code) >> 8));
    h.add(static_cast<std::uint8_t>(kTreasureScanStop >> 8));
    return h;
}();

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// True when any of the eight bytes at `p` is one of the high bytes.
bool anyHighByte(const std::uint8_t* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    for (std::size_t i = 0; i < kHighBytes.count; ++i) {
        const std::uint64_t x = word ^ (kOnes * kHighBytes.values[i]);
        if ((x - kOnes) & ~x & (kOnes << 7)) return true;
    }
    return false;
}

}  // namespace

const Treasure* findTreasure(std::int16_t code) {
    if (code < kLowestCode || code > kHighestCode) return nullptr;
    const int row = kRowOfCode[static_cast<std::size_t>(code - kLowestCode)];
    return row < 0 ? nullptr : &kTreasures[static_cast<std::size_t>(row)];
}

std::uint16_t GetMaxExp(std::string_view name) {
    for (const Treasure& t : kTreasures)
        if (t.name == name) return t.maxExp;
    return 0;
}

void TreasureRows::AddFaBao(std::int32_t code, std::int32_t offset) {
    const Treasure* treasure = findTreasure(static_cast<std::int16_t>(code));
    if (!treasure) return;
    names_.push_back(treasure->name);
    AddPos(offsets_, offset);
}

void TreasureRows::removeRow(std::size_t index) {
    RemovePos(names_, index);
    RemovePos(offsets_, index);
}

void TreasureRows::removeRepeatedNames() {
    // The rows before the one looked at are distinct at every step, so it
    // repeats at most one of them: that one goes and the row stays, behind the
    // others. The survivors (one per treasure at most) are gathered apart so
    // that a long list is never shifted row by row.
    TreasureRows kept;
    for (std::size_t n = 0; n < size(); ++n) {
        const auto same = std::find(kept.names_.begin(), kept.names_.end(), names_[n]);
        if (same != kept.names_.end()) kept.removeRow(static_cast<std::size_t>(same - kept.names_.begin()));
        kept.names_.push_back(names_[n]);
        AddPos(kept.offsets_, offsets_[n]);
    }
    *this = std::move(kept);
}

void TreasureRows::reverse() {
    const std::size_t count = size();
    for (std::size_t j = 0; j < count / 2; ++j) {
        std::swap(names_[j], names_[count - 1 - j]);
        std::swap(offsets_[j], offsets_[count - 1 - j]);
    }
}

ByteWindow readTreasureWindow(const SaveFile& save, std::int32_t saveLength) {
    const std::int64_t start = std::int64_t{saveLength} - kTreasureScanBelowEnd;
    if (start < 0) return {};
    return save.readWindow(0, start + 2);
}

TreasureScan scanTreasures(const ByteWindow& bytes, std::int32_t saveLength) {
    const std::int64_t lowest = std::max<std::int64_t>(0, bytes.base());
    // Offsets whose value would reach past the bytes held have none to test.
    const std::int64_t start = std::min(std::int64_t{saveLength} - kTreasureScanBelowEnd, bytes.end() - 2);
    const std::uint8_t* held = bytes.bytes().data();

    TreasureScan scan;
    for (std::int64_t p = start; p >= lowest;) {
        const std::int64_t low = p - bytes.base();  // the value's low byte; its high byte follows
        // Eight offsets at once, p - 7 .. p, when none of their high bytes is one that matters.
        if (p - 7 >= lowest && !anyHighByte(held + low - 6)) {
            p -= 8;
            continue;
        }
        const auto v = static_cast<std::uint16_t>(held[low] | held[low + 1] << 8);
        scan.rows.AddFaBao(static_cast<std::int16_t>(v), static_cast<std::int32_t>(p));
        if (v == kTreasureScanStop) {
            scan.status = TreasureScanStatus::Listed;
            break;
        }
        --p;
    }
    if (scan.status != TreasureScanStatus::Listed) return {};
    scan.rows.removeRepeatedNames();
    scan.rows.reverse();
    return scan;
}

TreasureScan scanTreasures(const SaveFile& save, std::int32_t saveLength) {
    return scanTreasures(readTreasureWindow(save, saveLength), saveLength);
}

TreasureWrite writeMaxExp(SaveFile& save, const TreasureRows& rows, std::span<const std::size_t> chosen) {
    std::vector<std::size_t> order;
    for (std::size_t row : chosen)
        if (row < rows.size()) order.push_back(row);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());

    const auto size = save.size();
    if (!size) return TreasureWrite::WriteFailed;
    for (std::size_t row : order)
        if (rows.offsets()[row] + kExperienceAt + 2 > *size) return TreasureWrite::PlaceGone;
    for (std::size_t row : order) {
        if (!save.write(rows.offsets()[row] + kExperienceAt, 2, GetMaxExp(rows.names()[row])))
            return TreasureWrite::WriteFailed;
    }
    return TreasureWrite::Written;
}
