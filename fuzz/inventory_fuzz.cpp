// The item window's load and the picks planned after it, on arbitrary save
// bytes in memory and a recorded length larger, equal or smaller than the
// bytes: every listed row is a real recovery entry inside the bytes, and the
// rows are those that testing every candidate in turn finds, whatever the
// size of the chunks the load reads. What the load keeps stands where it was
// read, and in a save cut short only while the end marker is still whole. The
// planned writes, applied to a copy, touch nothing but the code and count of
// the picked entries, all of them or, when one lies past a shortened end,
// none; the bytes never change size. The file step is patch_fuzz's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzImage.h"
#include "items/Inventory.h"
#include "catalogue/ItemCatalogue.h"

namespace {

// Inputs are placed here, just below the first money candidate.
constexpr std::size_t kBodyAt = 56990;
constexpr std::size_t kMaxBody = 1 << 16;

void splice(std::vector<std::uint8_t>& bytes, std::size_t at, const Signature& signature) {
    const std::vector<std::uint8_t> image = signatureBytes(signature);
    for (std::size_t i = 0; i < image.size() && at + i < bytes.size(); ++i) bytes[at + i] = image[i];
}

std::int32_t recordedLength(std::uint8_t mode, std::uint8_t amount, std::size_t fileSize) {
    const auto size = static_cast<std::int32_t>(fileSize);
    switch (mode % 3) {
        case 0: return size;
        case 1: return size + 3073 + 4 * amount;  // the windows reach past the end
        default: return size - 4 * amount;
    }
}

FUZZ_REFERENCE bool listedAt(const std::vector<std::uint8_t>& file, std::int32_t at) {
    const auto i = static_cast<std::size_t>(at);
    if (at < 0 || i + 4 > file.size()) return false;
    const int code = static_cast<std::int16_t>(file[i] | (file[i + 1] << 8));
    return file[i + 2] <= 99 && file[i + 3] == 0 && code >= 621 && code <= 668;
}

// The first candidate of [first, last] where the signature stands whole in
// the file; -1 when none does, -2 when there is no candidate. std::search
// tries one candidate after another.
FUZZ_REFERENCE std::int64_t firstAt(const std::vector<std::uint8_t>& file, std::int64_t first, std::int64_t last,
                     const Signature& signature) {
    if (last < first) return -2;
    const std::vector<std::uint8_t> image = signatureBytes(signature);
    const auto size = static_cast<std::int64_t>(file.size());
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    const std::int64_t to = std::min(size, last + static_cast<std::int64_t>(image.size()));
    if (from >= to) return -1;
    const auto found = std::search(file.begin() + from, file.begin() + to, image.begin(), image.end());
    return found == file.begin() + to ? -1 : found - file.begin();
}

// The load as the format describes it, one candidate at a time on the file's bytes.
struct Reference {
    LoadStatus status = LoadStatus::Listed;
    std::vector<std::int32_t> rows;
    std::int64_t end = -1;  // the end marker, when listed
};

FUZZ_REFERENCE Reference reference(const std::vector<std::uint8_t>& file, std::int32_t saveLength) {
    const std::int64_t last = saveLength - 3073;
    const std::int64_t o = firstAt(file, 57000, last, kMoneyBlock);
    if (o == -1) return {LoadStatus::StartNotFound, {}};
    if (o == -2) return {};
    const std::int64_t e = firstAt(file, o + 296, last, kItemEnd);
    if (e == -1) return {LoadStatus::EndNotFound, {}};
    if (e == -2) return {};
    Reference r;
    r.end = e;
    for (std::int64_t at = o + 296; at <= e; ++at)
        if (listedAt(file, static_cast<std::int32_t>(at))) r.rows.push_back(static_cast<std::int32_t>(at));
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6 || size - 6 > kMaxBody) return 0;
    // The first bytes choose the recorded length, where signatures are
    // spliced in, and the picks; the rest are the save's bytes. The buffers
    // are kept for the run: fresh save-sized ones for each input would come
    // from memory ASan holds back.
    static std::vector<std::uint8_t> file, image, expected;
    file.assign(kBodyAt, 0x5A);
    file.insert(file.end(), data + 6, data + size);
    if (data[2] & 1) splice(file, kBodyAt + data[3] * 4u, kMoneyBlock);
    if (data[2] & 2) splice(file, kBodyAt + data[3] * 4u + 296 + data[4] * 2u, kItemEnd);
    file.resize(std::max(file.size(), kBodyAt + 4));
    const std::int32_t saveLength = recordedLength(data[0], data[1], file.size());

    const MemorySource save(file);
    const InventoryList list = scanInventory(save, saveLength);
    if (list.rows.size() != list.names.size()) std::abort();
    const Reference expectedList = reference(file, saveLength);
    if (list.status != expectedList.status || list.rows.size() != expectedList.rows.size()) std::abort();
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const std::int32_t at = list.rows[i].EntryOffset;
        if (at != expectedList.rows[i]) std::abort();
        if (list.rows[i].NewCode != 0) std::abort();  // no pick before the user makes one
        if (ItemCatalogue::recoveryName(static_cast<std::int16_t>(file[at] | (file[at + 1] << 8))) != list.names[i])
            std::abort();
    }
    // The same load read in chunks of odd sizes: small ones for half the
    // inputs, up to a few hundred bytes for the rest, where a chunk per few
    // entries would take most of the run.
    const std::int64_t chunk = data[5] & 1 ? 1 + (data[5] * 7 + data[4]) % 97 : 98 + (data[5] << 8 | data[4]) % 1021;
    const InventoryList chunked = scanInventory(save, saveLength, chunk);
    if (chunked.status != list.status || chunked.rows.size() != list.rows.size() || chunked.names != list.names)
        std::abort();
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        if (chunked.rows[i].EntryOffset != list.rows[i].EntryOffset) std::abort();
    if (!list.usable()) {
        if (!list.rows.empty()) std::abort();
        return 0;
    }
    if (!list.loaded.standIn(save)) std::abort();  // the check before the write would refuse an untouched save

    // Every other row gets a pick of some catalogue item; sometimes the save shrinks first.
    std::vector<InventoryRow> rows = list.rows;
    for (std::size_t i = 0; i < rows.size(); i += 2) {
        const int category = static_cast<int>((data[5] + i) % ItemCatalogue::kCategoryCount);
        const auto items = ItemCatalogue::category(category);
        const CatalogueItem& item = items[(data[4] + i) % items.size()];
        rows[i].NewCode = item.code;
        rows[i].NewCount = static_cast<std::uint8_t>(data[1] + i);
    }
    if (data[2] & 4) file.resize(file.size() - std::min<std::size_t>(file.size(), data[3]));
    const std::int64_t now = static_cast<std::int64_t>(file.size());
    // The loaded runs end with the end marker, the last of them; with no
    // marker (an empty window) there are none.
    const bool markerWhole =
        expectedList.end < 0 || expectedList.end + static_cast<std::int64_t>(kItemEnd.size()) <= now;
    if (list.loaded.standIn(MemorySource(file)) != markerWhole) std::abort();

    const std::vector<PlannedWrite> writes = pickWrites(rows);
    if (!list.loaded.covers(writes)) std::abort();  // a pick writes only bytes the load kept
    image = file;
    const bool written = fuzzimage::apply(image, writes);
    expected = file;
    bool inside = true;
    for (const InventoryRow& row : rows) {
        if (row.NewCode == 0) continue;
        inside = inside && row.EntryOffset + 3 <= now;
        fuzzimage::put(expected, row.EntryOffset, 2, static_cast<std::uint16_t>(row.NewCode));
        fuzzimage::put(expected, row.EntryOffset + 2, 1, row.NewCount);
    }
    if (written != inside) std::abort();
    if (image != (written ? expected : file)) std::abort();
    return 0;
}
