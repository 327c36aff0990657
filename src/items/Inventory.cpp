#include "items/Inventory.h"

#include <algorithm>
#include <array>
#include <vector>

#include "catalogue/ItemCatalogue.h"
#include "savefile/ByteSearch.h"
#include "savefile/SaveFile.h"
#include "savefile/RecordWalk.h"

namespace {

InventoryList failed(LoadStatus status) { return InventoryList{status, {}, {}, {}, {}}; }

constexpr std::array<bytesearch::ValueRange, 1> kCodes{{{kRecoveryHigh, kRecoveryLow, kRecoverySpan}}};

int listedPlace(std::span<const std::uint8_t> entry) {
    return entry.size() == kEntrySize && entryListed(entry.data()) ? 0 : kNotARecord;
}

// Every listed entry is a row of its own, kept as read.
constexpr RecordFacts kEntries{kCodes, kEntrySize, listedPlace};

}  // namespace

void appendRow(InventoryList& list, std::int64_t offset, std::int16_t code) {
    AddPos(list.rows, static_cast<std::int32_t>(offset));
    list.names.push_back(*ItemCatalogue::recoveryName(code));
}

InventoryList scanInventory(const ByteSource& source, std::int32_t saveLength, std::int64_t chunk) {
    // The entries follow the block: the block's chunk holds their first ones.
    WindowReader reader(source);
    const ScanResult start = forwardScan(reader, saveLength, kInventoryScan, kMoneyBlock, 0, chunk);
    if (start.status == ScanStatus::NotFound) return failed(LoadStatus::StartNotFound);
    if (!start.found()) return {};

    // The end marker is sought from the first entry on, up to the money
    // block's own last candidate; the entries are listed in the same pass.
    const std::int64_t first = start.offset + kEntriesFrom;
    const std::int64_t last = ScanWindow{first, kInventoryScan.margin}.last(saveLength);
    if (last < first) return {};
    RecordWalk walk = walkUp(reader, first, last, kEntries, kItemEnd, chunk);
    if (!walk.found()) return failed(LoadStatus::EndNotFound);
    InventoryList list;
    list.rows.reserve(walk.records.size());
    list.names.reserve(walk.records.size());
    for (const WalkedRecord& entry : walk.records) appendRow(list, entry.offset, static_cast<std::int16_t>(entry.value));
    list.loaded = std::move(walk.loaded);
    // A match is the signature's image, so the bytes read are those.
    list.loaded.keep(start.offset, signatureBytes(kMoneyBlock), kMoneyBlock.size());
    return list;
}

InventoryList loadInventory(const SaveSelection& selection) {
    const files::Path path = paths::savePath(selection);
    const auto save = SaveFile::open(path);
    if (!save) return failed(LoadStatus::CannotOpen);
    InventoryList list = scanInventory(*save, selection.SaveLength);
    list.save = path;
    return list;
}

std::vector<PlannedWrite> pickWrites(std::span<const InventoryRow> rows) {
    std::vector<PlannedWrite> writes;
    for (const InventoryRow& row : rows) {
        if (row.NewCode == 0) continue;
        writes.push_back({row.EntryOffset + kEntryCode, 2, static_cast<std::uint16_t>(row.NewCode)});
        writes.push_back({row.EntryOffset + kEntryCount, 1, row.NewCount});
    }
    return writes;
}

PatchResult writePicks(const files::Path& save, const LoadedBytes& loaded, std::span<const InventoryRow> rows) {
    return patchSave(save, loaded, pickWrites(rows));
}
