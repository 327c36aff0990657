// The item window's load and the write that follows it, over arbitrary save
// bytes and a recorded length larger, equal or smaller than the file: every
// listed row is a real recovery entry inside the file, the file never
// changes size, a failed load leaves it as it was, and the write touches
// nothing but the code and count of the picked entries. The rows are those
// that testing every candidate in turn on the file's bytes finds, whatever
// the size of the chunks the load reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSave.h"
#include "items/Inventory.h"
#include "items/ItemCatalogue.h"
#include "savefile/SaveSelection.h"

namespace fs = std::filesystem;

namespace {

// Inputs are placed here, just below the first money candidate.
constexpr std::size_t kBodyAt = 56990;
constexpr std::size_t kMaxBody = 1 << 16;

struct Folder {
    fs::path root;
    SaveSelection selection;
    fs::path save;
    Folder() {
        root = fuzzsave::scratchFolder() / fuzzsave::freshName("inventory-fuzz");
        fs::create_directories(root / "Save");
        std::string folder = files::utf8FromPath(root);
        folder += paths::kSeparator;
        selection.GameFolder = folder;
        selection.SaveFileName = "0.sav";
        save = root / "Save" / "0.sav";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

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

bool listedAt(const std::vector<std::uint8_t>& file, std::int32_t at) {
    const auto i = static_cast<std::size_t>(at);
    if (at < 0 || i + 4 > file.size()) return false;
    const int code = static_cast<std::int16_t>(file[i] | (file[i + 1] << 8));
    return file[i + 2] <= 99 && file[i + 3] == 0 && code >= 621 && code <= 668;
}

// Byte for byte, inside the file.
bool standsAt(const std::vector<std::uint8_t>& file, std::int64_t at, const std::vector<std::uint8_t>& image) {
    if (at < 0 || at + static_cast<std::int64_t>(image.size()) > static_cast<std::int64_t>(file.size())) return false;
    return std::equal(image.begin(), image.end(), file.begin() + at);
}

// The first candidate of [first, last] where the signature stands; -1 when
// none does, -2 when there is no candidate.
std::int64_t firstAt(const std::vector<std::uint8_t>& file, std::int64_t first, std::int64_t last,
                     const Signature& signature) {
    if (last < first) return -2;
    const std::vector<std::uint8_t> image = signatureBytes(signature);
    for (std::int64_t o = first; o <= last; ++o)
        if (standsAt(file, o, image)) return o;
    return -1;
}

// The load as the format describes it, one candidate at a time on the file's bytes.
struct Reference {
    LoadStatus status = LoadStatus::Listed;
    std::vector<std::int32_t> rows;
};

Reference reference(const std::vector<std::uint8_t>& file, std::int32_t saveLength) {
    const std::int64_t last = saveLength - 3073;
    const std::int64_t o = firstAt(file, 57000, last, kMoneyBlock);
    if (o == -1) return {LoadStatus::StartNotFound, {}};
    if (o == -2) return {};
    const std::int64_t e = firstAt(file, o + 296, last, kItemEnd);
    if (e == -1) return {LoadStatus::EndNotFound, {}};
    if (e == -2) return {};
    Reference r;
    for (std::int64_t at = o + 296; at <= e; ++at)
        if (listedAt(file, static_cast<std::int32_t>(at))) r.rows.push_back(static_cast<std::int32_t>(at));
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6 || size - 6 > kMaxBody) return 0;
    static Folder folder;
    static fuzzsave::Scratch save(folder.save);
    // The first bytes choose the recorded length, where signatures are
    // spliced in, and the picks; the rest are the save's bytes.
    std::vector<std::uint8_t> file(kBodyAt, 0x5A);
    file.insert(file.end(), data + 6, data + size);
    if (data[2] & 1) splice(file, kBodyAt + data[3] * 4u, kMoneyBlock);
    if (data[2] & 2) splice(file, kBodyAt + data[3] * 4u + 296 + data[4] * 2u, kItemEnd);
    file.resize(std::max(file.size(), kBodyAt + 4));
    save.write(file);
    folder.selection.SaveLength = recordedLength(data[0], data[1], file.size());

    const InventoryList list = loadInventory(folder.selection);
    if (save.read() != file) std::abort();  // the load never writes
    if (list.rows.size() != list.names.size()) std::abort();
    const Reference expectedList = reference(file, folder.selection.SaveLength);
    if (list.status != expectedList.status || list.rows.size() != expectedList.rows.size()) std::abort();
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const std::int32_t at = list.rows[i].EntryOffset;
        if (at != expectedList.rows[i]) std::abort();
        if (ItemCatalogue::recoveryName(static_cast<std::int16_t>(file[at] | (file[at + 1] << 8))) != list.names[i])
            std::abort();
    }
    // The same load read in small chunks from memory.
    const InventoryList chunked =
        scanInventory(MemorySource(file), folder.selection.SaveLength, 1 + (data[5] * 7 + data[4]) % 97);
    if (chunked.status != list.status || chunked.rows.size() != list.rows.size() || chunked.names != list.names)
        std::abort();
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        if (chunked.rows[i].EntryOffset != list.rows[i].EntryOffset) std::abort();
    if (!list.usable()) {
        if (!list.rows.empty()) std::abort();
        return 0;
    }

    // Every other row gets a pick of some catalogue item; sometimes the save shrinks first.
    std::vector<InventoryRow> rows = list.rows;
    for (std::size_t i = 0; i < rows.size(); i += 2) {
        const int category = static_cast<int>((data[5] + i) % ItemCatalogue::kCategoryCount);
        const auto items = ItemCatalogue::category(category);
        const CatalogueItem& item = items[(data[4] + i) % items.size()];
        rows[i].NewCode = item.code;
        rows[i].NewCount = static_cast<std::uint8_t>(data[1] + i);
    }
    if (data[2] & 4) {
        file.resize(file.size() - std::min<std::size_t>(file.size(), data[3]));
        save.write(file);
    }
    const PatchResult status = writePicks(folder.save, list.loaded, rows);
    if (!(data[2] & 4) && status != PatchResult::Written) std::abort();  // the save is as it was loaded
    const std::vector<std::uint8_t>& after = save.read();
    if (after.size() != file.size()) std::abort();
    std::vector<std::uint8_t> expected = file;
    if (status == PatchResult::Written) {
        for (const InventoryRow& row : rows) {
            if (row.NewCode == 0) continue;
            const auto at = static_cast<std::size_t>(row.EntryOffset);
            expected[at] = static_cast<std::uint8_t>(row.NewCode);
            expected[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(row.NewCode) >> 8);
            expected[at + 2] = row.NewCount;
        }
    } else if (status != PatchResult::Changed && status != PatchResult::PlaceGone) {
        std::abort();  // nothing here makes an open or a write fail; only the shrinking refuses
    }
    if (after != expected) std::abort();
    return 0;
}
