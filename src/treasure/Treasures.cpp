#include "treasure/Treasures.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "savefile/ByteSearch.h"
#include "savefile/WalkHalves.h"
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

// The walk's pre-filter: for each high byte of a treasure's code or the stop
// value, the range its low bytes span. Derived from the table, so a new row
// can never be missed by it.
struct ValueRanges {
    std::array<bytesearch::ValueRange, kTreasures.size() + 1> ranges{};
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

constexpr ValueRanges kWalkValues = [] {
    ValueRanges v;
    for (const Treasure& t : kTreasures) v.add(static_cast<std::uint16_t>(t.code));
    v.add(kTreasureScanStop);
    return v;
}();
static_assert(std::ranges::all_of(kTreasures, [](const Treasure& t) {
    return std::ranges::any_of(kWalkValues.ranges, [&t](const bytesearch::ValueRange& r) {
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

// Passes the 16-bit value at each offset from `high` down to `low` that
// `bytes` holds to seen(p, value), and stops once seen answers true.
template <class Seen>
bool walkDown(const ByteWindow& bytes, std::int64_t high, std::int64_t low, Seen&& seen) {
    const std::int64_t lowest = std::max(low, bytes.base());
    const std::int64_t start = std::min(high, bytes.end() - 2);
    if (start < lowest) return false;
    // Only values that can be a treasure's code or the stop value are tested.
    const std::uint8_t* value = bytes.bytes().data() + (lowest - bytes.base());
    return bytesearch::forEachValueDescending(
        value, static_cast<std::size_t>(start - lowest + 1), std::span(kWalkValues.ranges.data(), kWalkValues.count),
        [&](std::size_t i) {
            return seen(lowest + static_cast<std::int64_t>(i), static_cast<std::uint16_t>(value[i] | value[i + 1] << 8));
        });
}

// The lowest entry of one name met so far, with its bytes as read.
struct LowestEntry {
    std::int64_t offset = -1;
    std::int16_t code = 0;
    std::array<std::uint8_t, kExperienceAt + kExperienceWidth> bytes{};
    std::size_t held = 0;  // fewer than 4 where the walk's bytes end
};

}  // namespace

TreasureScan scanTreasures(const ByteSource& source, std::int32_t saveLength, std::int64_t chunk) {
    const std::int64_t start = std::int64_t{saveLength} - kTreasureScanBelowEnd;
    if (start < 0) return {};
    chunk = std::max<std::int64_t>(chunk, 1);
    WindowReader reader(source);
    // The walk's bytes run up to the value at its start, clipped to the file.
    // Reading its top chunk tells whether the file ends below: only then is
    // its size asked, and the walk's first read finds that chunk read.
    std::int64_t top = start + 2;
    const std::int64_t topLow = std::max<std::int64_t>(0, top - 2 - chunk + 1);
    if (reader.read(topLow, top - topLow).end() < top) {
        const auto size = source.size();
        if (!size) return {};
        top = std::min(top, *size);
    }

    // Walking down, the last entry met of a name is its lowest: the one the list keeps.
    struct Part {
        std::array<LowestEntry, kTreasures.size()> lowest{};
        bool stopped = false;  // at the stop value
    };
    const std::int64_t chunks = top < 2 ? 0 : (top - 2) / chunk + 1;
    auto halves = walkInHalves<Part>(reader, chunks, [&](WindowReader& r, std::int64_t k, Part& part) {
        const std::int64_t high = top - 2 - k * chunk;
        const std::int64_t low = std::max<std::int64_t>(0, high - chunk + 1);
        // With the entries' experience, so a row's bytes are kept as read.
        const ByteWindow& bytes = r.read(low, std::min(high + kExperienceAt + kExperienceWidth, top) - low);
        part.stopped = walkDown(bytes, high, low, [&](std::int64_t p, std::uint16_t v) {
            if (const Treasure* t = findTreasure(static_cast<std::int16_t>(v))) {
                LowestEntry& entry = part.lowest[kNameRow[static_cast<std::size_t>(t - kTreasures.data())]];
                entry.offset = p;
                entry.code = static_cast<std::int16_t>(v);
                entry.held = static_cast<std::size_t>(std::min<std::int64_t>(4, bytes.end() - p));
                std::memcpy(entry.bytes.data(), bytes.bytes().data() + (p - bytes.base()), entry.held);
            }
            return v == kTreasureScanStop;
        });
        return part.stopped;
    });
    std::array<LowestEntry, kTreasures.size()>& lowest = halves.first.lowest;
    if (halves.second) {
        // The lower half's entries lie below the upper's.
        for (std::size_t i = 0; i < lowest.size(); ++i)
            if (halves.second->lowest[i].offset >= 0) lowest[i] = halves.second->lowest[i];
    }
    if (!(halves.second ? *halves.second : halves.first).stopped) return {};

    std::vector<const LowestEntry*> rows;
    rows.reserve(lowest.size());
    for (const LowestEntry& entry : lowest)
        if (entry.offset >= 0) rows.push_back(&entry);
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
    TreasureScan scan;
    scan.status = TreasureScanStatus::Listed;
    scan.rows.reserve(rows.size());
    scan.loaded.reserve(rows.size(), rows.size() * (kExperienceAt + kExperienceWidth));
    ByteWindow read;  // one buffer for every row's bytes
    for (const LowestEntry* entry : rows) {
        scan.rows.AddFaBao(entry->code, static_cast<std::int32_t>(entry->offset));
        // Its code and experience, to be found unchanged before writing.
        read.refill(entry->offset, entry->held, [entry](std::uint8_t* to, std::size_t n) {
            std::memcpy(to, entry->bytes.data(), n);
            return n;
        });
        scan.loaded.keep(read, entry->offset, kExperienceAt + kExperienceWidth);
    }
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
