#include "items/Inventory.h"

#include <algorithm>
#include <array>
#include <vector>

#include "items/ItemCatalogue.h"
#include "savefile/ByteSearch.h"
#include "savefile/SaveFile.h"

namespace {

InventoryList failed(LoadStatus status) { return InventoryList{status, {}, {}, {}, {}}; }

// AddItemEntry for every offset first..last. Inside the bytes held only the
// offsets whose code can be a recovery item's are tested, found many bytes at
// a time; a listed entry always has one.
void listEntries(const ByteWindow& bytes, std::int64_t first, std::int64_t last, InventoryList& list) {
    static constexpr std::array<bytesearch::ValueRange, 1> kCodes{{{kRecoveryHigh, kRecoveryLow, kRecoverySpan}}};
    const std::int64_t heldLast = std::min(last, bytes.end() - kEntrySize);
    // Offsets below the bytes held hold no entry.
    std::int64_t o = std::max(first, bytes.base());
    if (o <= heldLast) {
        // The search runs downwards; the rows are listed upwards.
        thread_local std::vector<std::int64_t> hits;
        hits.clear();
        const std::uint8_t* p = bytes.bytes().data() + (o - bytes.base());
        bytesearch::forEachValueDescending(p, static_cast<std::size_t>(heldLast - o + 1), kCodes,
                                           [&](std::size_t i) {
                                               hits.push_back(o + static_cast<std::int64_t>(i));
                                               return false;
                                           });
        for (auto at = hits.rbegin(); at != hits.rend(); ++at) AddItemEntry(bytes, *at, list);
        o = heldLast + 1;
    }
    for (; o <= last; ++o) AddItemEntry(bytes, o, list);
}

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
    // block's own last candidate; the entries are listed in the same pass,
    // chunk by chunk, as the inventory may span the whole save.
    const std::int64_t first = start.offset + kEntriesFrom;
    const std::int64_t last = ScanWindow{first, kInventoryScan.margin}.last(saveLength);
    if (last < first) return {};
    chunk = std::max<std::int64_t>(chunk, 1);
    InventoryList list;
    // A match is the signature's image, so the bytes read are those.
    list.loaded.keep(ByteWindow(start.offset, signatureBytes(kMoneyBlock)), start.offset, kMoneyBlock.size());
    for (std::int64_t from = first; from <= last; from += chunk) {
        const std::int64_t to = std::min(last, from + chunk - 1);
        const std::int64_t wanted = to - from + kItemEnd.size();
        const ByteWindow& bytes = reader.read(from, wanted);
        const ScanResult end = findForward(bytes, from, to, kItemEnd);
        const std::size_t before = list.rows.size();
        listEntries(bytes, from, end.found() ? end.offset : to, list);
        for (std::size_t i = before; i < list.rows.size(); ++i)
            list.loaded.keep(bytes, list.rows[i].EntryOffset, kEntrySize);
        if (end.found()) {
            list.loaded.keep(bytes, end.offset, kItemEnd.size());
            return list;
        }
        if (bytes.end() < from + wanted) break;
    }
    return failed(LoadStatus::EndNotFound);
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
