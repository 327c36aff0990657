#include "items/Inventory.h"

#include <algorithm>
#include <array>

#include "items/ItemCatalogue.h"
#include "savefile/SaveFile.h"

namespace {

InventoryList failed(LoadStatus status) { return InventoryList{status, {}, {}, {}, {}}; }

// AddItemEntry for every offset first..last. Where whole runs of entries lie
// inside the bytes held, a run is first tested all at once into flags.
void listEntries(const ByteWindow& bytes, std::int64_t first, std::int64_t last, InventoryList& list) {
    constexpr std::int64_t kRun = 64;
    const std::int64_t heldLast = std::min(last, bytes.end() - kEntrySize);
    // Offsets below the bytes held hold no entry.
    std::int64_t o = std::max(first, bytes.base());
    std::array<std::uint8_t, kRun> flags{};
    for (; o + kRun - 1 <= heldLast; o += kRun) {
        const std::uint8_t* run = bytes.bytes().data() + (o - bytes.base());
        std::uint8_t any = 0;
        for (std::int64_t i = 0; i < kRun; ++i) {
            flags[static_cast<std::size_t>(i)] = entryListed(run + i);
            any |= flags[static_cast<std::size_t>(i)];
        }
        if (!any) continue;
        for (std::int64_t i = 0; i < kRun; ++i)
            if (flags[static_cast<std::size_t>(i)]) AddItemEntry(bytes, o + i, list);
    }
    for (; o <= last; ++o) AddItemEntry(bytes, o, list);
}

}  // namespace

void appendRow(InventoryList& list, std::int64_t offset, std::int16_t code) {
    AddPos(list.rows, static_cast<std::int32_t>(offset));
    list.names.push_back(*ItemCatalogue::recoveryName(code));
}

ByteWindow readInventoryBytes(const SaveFile& save, std::int32_t saveLength) {
    // The end marker and the entries lie inside the money block's window, so
    // the bytes for its candidates serve all three.
    return readCandidates(save, kInventoryScan.start, kInventoryScan.last(saveLength), kMoneyBlock.size());
}

InventoryList scanInventory(const ByteWindow& bytes, std::int32_t saveLength) {
    const std::int64_t last = kInventoryScan.last(saveLength);
    const ScanResult start = findForward(bytes, kInventoryScan.start, last, kMoneyBlock);
    if (start.status == ScanStatus::NotFound) return failed(LoadStatus::StartNotFound);
    if (!start.found()) return {};

    const ScanWindow endWindow{start.offset + kEntriesFrom, kInventoryScan.margin};
    const std::int64_t first = endWindow.start;
    const ScanResult end = findForward(bytes, first, endWindow.last(saveLength), kItemEnd);
    if (end.status == ScanStatus::NotFound) return failed(LoadStatus::EndNotFound);
    if (!end.found()) return {};

    InventoryList list;
    listEntries(bytes, first, end.offset, list);
    list.loaded.keep(bytes, start.offset, kMoneyBlock.size());
    list.loaded.keep(bytes, end.offset, kItemEnd.size());
    for (const InventoryRow& row : list.rows) list.loaded.keep(bytes, row.EntryOffset, kEntrySize);
    return list;
}

InventoryList loadInventory(const SaveSelection& selection) {
    const files::Path path = paths::savePath(selection);
    const auto save = SaveFile::open(path);
    if (!save) return failed(LoadStatus::CannotOpen);
    InventoryList list = scanInventory(readInventoryBytes(*save, selection.SaveLength), selection.SaveLength);
    list.save = path;
    return list;
}

PatchResult writePicks(const files::Path& save, const LoadedBytes& loaded, std::span<const InventoryRow> rows) {
    std::vector<PlannedWrite> writes;
    for (const InventoryRow& row : rows) {
        if (row.NewCode == 0) continue;
        writes.push_back({row.EntryOffset + kEntryCode, 2, static_cast<std::uint16_t>(row.NewCode)});
        writes.push_back({row.EntryOffset + kEntryCount, 1, row.NewCount});
    }
    return patchSave(save, loaded, writes);
}
