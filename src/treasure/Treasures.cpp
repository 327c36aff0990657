#include "treasure/Treasures.h"

#include <algorithm>

#include "savefile/ByteSearch.h"
#include "savefile/RecordWalk.h"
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

// The walk's pre-filter: for each high byte of a treasure's code, the range
// its low bytes span. Derived from the table, so a new row can never be
// missed by it.
struct ValueRanges {
    std::array<bytesearch::ValueRange, kTreasures.size()> ranges{};
    std::size_t count = 0;
    constexpr void add(std::uint16_t value) {
        const auto high = static_cast<std::uint8_t>(value >> 8), low = static_cast<std::uint8_t>(value);
        for (std::size_t i = 0; i < count; ++i) {
            bytesearch::ValueRange& r = ranges[i];
            if (r.high != high) continue;
            const int lowest = std::min<int>(r.lowest, low), highest = std::max<int>(r.lowest + r.span, low);
            r.lowest = static_cast<std::uint8_t>(lowest);
            r.span = static_cast<std::uint8_t>(highest - lowest);
            return;
        }
        ranges[count++] = {high, low, 0};
    }
};

constexpr ValueRanges kCodeRanges = [] {
    ValueRanges v;
    for (const Treasure& t : kTreasures) v.add(static_cast<std::uint16_t>(t.code));
    return v;
}();
static_assert(std::ranges::all_of(kTreasures, [](const Treasure& t) {
    return std::ranges::any_of(kCodeRanges.ranges, [&t](const bytesearch::ValueRange& r) {
        return r.holds(static_cast<std::uint8_t>(t.code), static_cast<std::uint8_t>(t.code >> 8));
    });
}));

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

namespace {

// For each row of the table, the first row of the same name: the list keeps
// one row per name.
constexpr auto kNameRow = [] {
    std::array<std::size_t, kTreasures.size()> first{};
    for (std::size_t i = 0; i < kTreasures.size(); ++i) {
        first[i] = i;
        for (std::size_t j = 0; j < i; ++j) {
            if (kTreasures[j].name == kTreasures[i].name) {
                first[i] = j;
                break;
            }
        }
    }
    return first;
}();

// An entry takes the place of its treasure's name: walking down, the last
// entry met of a name is its lowest, the one the list keeps.
int namePlace(std::span<const std::uint8_t> entry) {
    const Treasure* t = findTreasure(static_cast<std::int16_t>(entry[0] | entry[1] << 8));
    return t ? static_cast<int>(kNameRow[static_cast<std::size_t>(t - kTreasures.data())]) : kNotARecord;
}

// An entry's code and experience, kept as read so a row is written only where they still stand.
constexpr RecordFacts kEntries{std::span(kCodeRanges.ranges.data(), kCodeRanges.count),
                               kExperienceAt + kExperienceWidth, namePlace, kTreasures.size()};
static_assert(kEntries.size <= kLongestRecord);

}  // namespace

TreasureScan scanTreasures(const ByteSource& source, std::int32_t saveLength, std::int64_t chunk) {
    RecordWalk walk =
        walkDown(source, std::int64_t{saveLength} - kTreasureScanBelowEnd, kEntries, kTreasureScanStop, chunk);
    if (!walk.found()) return {};
    TreasureScan scan{TreasureScanStatus::Listed, {}, std::move(walk.loaded)};
    scan.rows.reserve(walk.records.size());
    for (const WalkedRecord& entry : walk.records)
        scan.rows.AddFaBao(static_cast<std::int16_t>(entry.value), static_cast<std::int32_t>(entry.offset));
    return scan;
}

std::vector<PlannedWrite> maxExpWrites(const TreasureRows& rows, std::span<const std::size_t> chosen) {
    std::vector<std::size_t> order;
    for (std::size_t row : chosen)
        if (row < rows.size()) order.push_back(row);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    std::vector<PlannedWrite> writes;
    for (std::size_t row : order)
        writes.push_back({rows.offsets()[row] + kExperienceAt, kExperienceWidth, GetMaxExp(rows.names()[row])});
    return writes;
}

TreasureWrite writeMaxExp(SaveFile& save, const TreasureRows& rows, std::span<const std::size_t> chosen) {
    return applyWrites(save, maxExpWrites(rows, chosen));
}
