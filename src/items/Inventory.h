#pragma once
// The inventory of a save. It has no directory: it starts from the money
// block, ends at a 12-byte marker, and every byte offset in between may start
// a 4-byte entry (+0 16-bit item code, +2 count, +3 zero). Only entries of
// recovery items are listed, and only existing entries are ever rewritten.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/ItemCatalogue.h"
#include "savefile/ByteSource.h"
#include "savefile/ByteWindow.h"
#include "savefile/FileSystem.h"
#include "savefile/SavePatch.h"
#include "savefile/SaveSelection.h"
#include "savefile/modFunction.h"

// What the item window keeps per row: element i always describes row i.
struct InventoryRow {
    std::int32_t EntryOffset;
    std::int16_t NewCode = 0;  // 0: no pick, leave the entry alone
    std::uint8_t NewCount = 0;
};

// The money block is sought from 57000 up to the recorded length - 3073; the
// entries begin 296 bytes past it, and so does the search for the end marker.
inline constexpr ScanWindow kInventoryScan{57000, 3072};
inline constexpr std::int64_t kEntriesFrom = 296;

// An inventory entry, 4 bytes.
inline constexpr std::int64_t kEntryCode = 0;   // 16-bit signed item code
inline constexpr std::int64_t kEntryCount = 2;  // 8-bit count
inline constexpr std::int64_t kEntryZero = 3;   // 0 in every listed entry; never written
inline constexpr std::int64_t kEntrySize = 4;
// A listed entry: count 0..99, zero at +3, a recovery item's code.
inline constexpr std::uint32_t kMaxListedCount = 99;

enum class LoadStatus {
    Listed,         // the scan completed (an empty search window included): the rows are usable
    CannotOpen,     // the save file is gone or unreadable
    StartNotFound,  // no money block in its window
    EndNotFound,    // a money block, but no end marker after it
};

struct InventoryList {
    LoadStatus status = LoadStatus::Listed;
    std::vector<InventoryRow> rows;
    std::vector<std::string_view> names;  // element i names the item row i held at the load
    files::Path save;                     // the save that was scanned, and the one the picks go to
    LoadedBytes loaded;                   // the money block's signature, the end marker and every row's entry

    [[nodiscard]] bool usable() const { return status == LoadStatus::Listed; }
};

// The recovery codes share their high byte, so an entry is listed when its
// code's high byte is that byte and its low byte lies in range, its count is
// 99 or less and its byte at +3 is 0. Written on bytes and without branches,
// as the scan tests every byte of an inventory and the compiler can test many
// at once.
inline constexpr std::uint8_t kRecoveryHigh = ItemCatalogue::kFirstRecoveryCode >> 8;
inline constexpr std::uint8_t kRecoveryLow = ItemCatalogue::kFirstRecoveryCode & 0xFF;
inline constexpr std::uint8_t kRecoverySpan = ItemCatalogue::kLastRecoveryCode - ItemCatalogue::kFirstRecoveryCode;
static_assert(ItemCatalogue::kLastRecoveryCode >> 8 == kRecoveryHigh && kRecoveryLow + kRecoverySpan <= 0xFF);

[[nodiscard]] constexpr bool entryListed(const std::uint8_t* entry) {
    return (entry[kEntryCount] <= kMaxListedCount) & (entry[kEntryZero] == 0) &
           (entry[kEntryCode + 1] == kRecoveryHigh) &
           (static_cast<std::uint8_t>(entry[kEntryCode] - kRecoveryLow) <= kRecoverySpan);
}

// The code of the entry at `offset` when it is a listed one. All three tests
// read inside the entry, so an entry outside the bytes held is never listed.
[[nodiscard]] inline std::optional<std::int16_t> listedCode(const ByteWindow& bytes, std::int64_t offset) {
    if (!bytes.holds(offset, kEntrySize)) return std::nullopt;
    const std::uint8_t* entry = bytes.bytes().data() + (offset - bytes.base());
    if (!entryListed(entry)) return std::nullopt;
    return static_cast<std::int16_t>(entry[kEntryCode] | (entry[kEntryCode + 1] << 8));
}

// Appends the row of a listed entry and its item's name.
void appendRow(InventoryList& list, std::int64_t offset, std::int16_t code);

// Tests the 4 bytes at `offset` as an entry (count at +2, the byte at +3, the
// code) and appends a row and its name when it is a listed one.
inline void AddItemEntry(const ByteWindow& bytes, std::int64_t offset, InventoryList& list) {
    if (const auto code = listedCode(bytes, offset)) appendRow(list, offset, *code);
}

// Both searches and the entries between them, read `chunk` candidates at a
// time into one buffer.
[[nodiscard]] InventoryList scanInventory(const ByteSource& source, std::int32_t saveLength,
                                          std::int64_t chunk = kScanChunk);
// Opens the chosen save, scans it and closes it again.
[[nodiscard]] InventoryList loadInventory(const SaveSelection& selection);

// The writes of every pick in row order: the code at +0, then the count at
// +2; +3 and the rows without a pick are left alone.
[[nodiscard]] std::vector<PlannedWrite> pickWrites(std::span<const InventoryRow> rows);
// Writes pickWrites(rows). The file now at `save` must still hold `loaded`,
// and every picked entry must lie inside it, before the first byte is
// written. Without a pick nothing is opened.
[[nodiscard]] PatchResult writePicks(const files::Path& save, const LoadedBytes& loaded,
                                     std::span<const InventoryRow> rows);
