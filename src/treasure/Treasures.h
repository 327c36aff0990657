#pragma once
// The magic treasures (法宝) a save records near its end. Each entry is a
// 16-bit code followed by its 16-bit experience; the entries are found by
// walking down from just below the end of the save, one byte at a time, until
// the stop value. The editor sets the experience of chosen treasures to their
// maximum, which is fixed per treasure.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/ItemCatalogue.h"
#include "savefile/ByteSource.h"
#include "savefile/ByteWindow.h"
#include "savefile/SaveFile.h"
#include "savefile/SavePatch.h"

struct Treasure {
    std::int16_t code;
    std::string_view name;
    std::uint16_t maxExp;
};

// Each treasure's maximum experience, by code: the one fact about the
// treasures that is the treasure window's own. Codes and names come from the
// catalogue's 法宝 category, which the 法宝 picker lists.
struct TreasureMax {
    std::int16_t code;
    std::uint16_t maxExp;
};
inline constexpr auto kTreasureMaxima = std::to_array<TreasureMax>({
    {929, 900},  {930, 3000}, {931, 1200}, {932, 1000}, {933, 1500}, {934, 1800}, {935, 900},
    {936, 900},  {937, 3500}, {938, 1000}, {939, 1300}, {940, 800},  {941, 1200}, {943, 1500},
    {944, 1200}, {945, 1000}, {946, 1000}, {947, 1000}, {948, 1000}, {949, 1000}, {950, 3800},
    {952, 1200}, {953, 3500}, {954, 5000}, {957, 2800},
});
static_assert(kTreasureMaxima.size() == ItemCatalogue::kTreasureItems.size(),
              "one maximum for each item of the 法宝 category");

namespace treasure_detail {
// The maximum for `code`; 0 unless exactly one is given (no treasure has 0).
constexpr std::uint16_t maximumOf(std::int16_t code) {
    const auto same = [code](const TreasureMax& m) { return m.code == code; };
    if (std::ranges::count_if(kTreasureMaxima, same) != 1) return 0;
    return std::ranges::find_if(kTreasureMaxima, same)->maxExp;
}
}  // namespace treasure_detail

// The treasures the editor knows, in the order of the catalogue's 法宝
// category. The codes run 929..957; 942, 951, 955 and 956 are no treasures.
inline constexpr auto kTreasures = [] {
    std::array<Treasure, ItemCatalogue::kTreasureItems.size()> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CatalogueItem& item = ItemCatalogue::kTreasureItems[i];
        table[i] = {item.code, item.name, treasure_detail::maximumOf(item.code)};
    }
    return table;
}();
static_assert(std::ranges::all_of(kTreasures, [](const Treasure& t) { return t.maxExp > 0; }),
              "every item of the 法宝 category has exactly one maximum");

[[nodiscard]] constexpr std::span<const Treasure> treasureTable() { return kTreasures; }

// The treasure with that code, or nullptr.
[[nodiscard]] const Treasure* findTreasure(std::int16_t code);

// The maximum experience of the treasure called exactly `name`; 0 for any other name.
[[nodiscard]] std::uint16_t GetMaxExp(std::string_view name);

// The walk down starts this far below the recorded end of the save and ends
// after the offset where the stop value stands.
inline constexpr std::int64_t kTreasureScanBelowEnd = 153;
inline constexpr std::uint16_t kTreasureScanStop = 11252;  // bytes F4 2B
// Where the experience stands in an entry, and its width.
inline constexpr std::int64_t kExperienceAt = 2;
inline constexpr int kExperienceWidth = 2;

// Removes element `index`; the elements behind it move up by one.
template <class List>
void RemovePos(List& list, std::size_t index) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

// The rows of the treasure list (names) and, parallel to them, the offset of
// each row's entry: row i and offset i always describe the same entry.
class TreasureRows {
public:
    // Appends a row for `code` at `offset` when the code is a treasure's.
    void AddFaBao(std::int32_t code, std::int32_t offset);
    // Room for `rows` rows, so that appending them allocates once.
    void reserve(std::size_t rows) {
        names_.reserve(rows);
        offsets_.reserve(rows);
    }
    // Keeps each name once, at the row found last (its lowest offset when the
    // rows were found walking down); the surviving rows keep their order.
    void removeRepeatedNames();
    // The rows in the opposite order.
    void reverse();

    [[nodiscard]] std::size_t size() const { return names_.size(); }
    [[nodiscard]] bool empty() const { return names_.empty(); }
    [[nodiscard]] std::span<const std::string_view> names() const { return names_; }
    [[nodiscard]] std::span<const std::int32_t> offsets() const { return offsets_; }

private:
    void removeRow(std::size_t index);

    std::vector<std::string_view> names_;
    std::vector<std::int32_t> offsets_;
};

enum class TreasureScanStatus {
    Listed,       // the stop value was reached; the rows may still be none
    NoStopValue,  // no stop value from the start down to offset 0, or the save is too short: no rows
};

struct TreasureScan {
    TreasureScanStatus status = TreasureScanStatus::NoStopValue;
    TreasureRows rows;   // one per treasure name, in ascending order of offset
    LoadedBytes loaded;  // every row's code and experience as read
};

// Walks down from the recorded length - 153 to the stop value, as the format
// describes the walk, reading `chunk` offsets at a time into one buffer. A
// value that would lie past the file's end is no value and is passed over.
[[nodiscard]] TreasureScan scanTreasures(const ByteSource& source, std::int32_t saveLength,
                                         std::int64_t chunk = kScanChunk);

using TreasureWrite = PatchResult;

// Each chosen row's maximum experience at its entry + 2, rows in ascending
// order; `chosen` holds row indexes, any order, and indexes past the last row
// choose nothing.
[[nodiscard]] std::vector<PlannedWrite> maxExpWrites(const TreasureRows& rows, std::span<const std::size_t> chosen);
// Those writes into `save`, every place checked against the file's size first.
[[nodiscard]] TreasureWrite writeMaxExp(SaveFile& save, const TreasureRows& rows, std::span<const std::size_t> chosen);
