#include "items/Inventory.h"

#include <algorithm>
#include <array>
#include <vector>

#include "catalogue/ItemCatalogue.h"
#include "savefile/ByteSearch.h"
#include "savefile/SaveFile.h"
#include "savefile/WalkHalves.h"

namespace {

InventoryList failed(LoadStatus status) { return InventoryList{status, {}, {}, {}, {}}; }

constexpr std::array<bytesearch::ValueRange, 1> kCodes{{{kRecoveryHigh, kRecoveryLow, kRecoverySpan}}};

// One pass over the chunk finds the end marker and the offsets whose code
// can be a recovery item's (a listed entry always has one); AddItemEntry then
// tests those, and one by one the last few offsets whose entry the chunk does
// not hold whole.
ScanResult listChunk(const ByteWindow& bytes, std::int64_t from, std::int64_t to, InventoryList& list) {
    thread_local std::vector<std::int64_t> candidates;
    const std::int64_t heldLast = std::min(to, bytes.end() - kEntrySize);
    const ScanResult end = findForwardGathering(bytes, from, to, kItemEnd, kCodes, heldLast, candidates);
    for (const std::int64_t at : candidates) AddItemEntry(bytes, at, list);
    const std::int64_t last = end.found() ? end.offset : to;
    for (std::int64_t o = std::max({from, bytes.base(), heldLast + 1}); o <= last; ++o) AddItemEntry(bytes, o, list);
    return end;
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
    struct Part {
        InventoryList list;
        bool found = false;  // the end marker
    };
    const auto listed = [&](WindowReader& r, std::int64_t k, Part& part) {
        InventoryList& list = part.list;
        const std::int64_t from = first + k * chunk;
        const std::int64_t to = std::min(last, from + chunk - 1);
        const std::int64_t wanted = to - from + kItemEnd.size();
        const ByteWindow& bytes = r.read(from, wanted);
        const std::size_t before = list.rows.size();
        const ScanResult end = listChunk(bytes, from, to, list);
        for (std::size_t i = before; i < list.rows.size(); ++i)
            list.loaded.keep(bytes, list.rows[i].EntryOffset, kEntrySize);
        part.found = end.found();
        if (part.found) list.loaded.keep(bytes, end.offset, kItemEnd.size());
        return part.found || bytes.end() < from + wanted;
    };
    auto halves = walkInHalves<Part>(reader, (last - first) / chunk + 1, listed);
    if (!(halves.second ? *halves.second : halves.first).found) return failed(LoadStatus::EndNotFound);
    InventoryList list = std::move(halves.first.list);
    if (halves.second) {
        const InventoryList& more = halves.second->list;
        list.rows.insert(list.rows.end(), more.rows.begin(), more.rows.end());
        list.names.insert(list.names.end(), more.names.begin(), more.names.end());
        list.loaded.append(more.loaded);
    }
    // A match is the signature's image, so the bytes read are those.
    list.loaded.keep(ByteWindow(start.offset, signatureBytes(kMoneyBlock)), start.offset, kMoneyBlock.size());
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
