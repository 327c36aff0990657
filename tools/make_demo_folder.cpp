// Writes a demo game folder of synthetic saves, so the editor can be tried
// without the game: make-demo-folder FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "InventorySave.h"
#include "SaveBuilder.h"
#include "items/Inventory.h"
#include "savefile/Money.h"
#include "savefile/modFunction.h"
#include "treasure/Treasures.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSaveLength = 65536;
constexpr std::int64_t kMoneyBlockAt = 57344;

struct DemoSlot {
    int slot;
    std::uint32_t money;
    const char* about;
};

// The treasure records near the end of every demo save: the stop value, then
// entries of code and experience (吸魔壶 twice, so the list shows it once).
constexpr std::int64_t kTreasuresFrom = 65000;
constexpr std::int64_t kTreasureStop = 65020;
constexpr std::int16_t kTreasureCodes[] = {954, 929, 937, 950, 944, 957, 954, 930};

// The inventory that follows each demo money block: recovery items the item
// editor lists, and a weapon and a treasure that it leaves alone.
constexpr std::int64_t kFirstEntry = kMoneyBlockAt + kEntriesFrom;
const std::vector<EntryBytes> kInventory = {
    {kFirstEntry, 621, 20},      {kFirstEntry + 4, 628, 5},   {kFirstEntry + 8, 518, 1},
    {kFirstEntry + 12, 644, 3},  {kFirstEntry + 16, 632, 9},  {kFirstEntry + 20, 929, 1},
    {kFirstEntry + 24, 646, 1},  {kFirstEntry + 28, 633, 2},  {kFirstEntry + 32, 621, 7},
    {kFirstEntry + 36, 664, 12},
};
constexpr std::int64_t kInventoryEnd = kFirstEntry + 400;

constexpr DemoSlot kSlots[] = {
    {0, 200, "money 200: amounts up to 255"},
    {1, 3000, "money 3000: amounts up to 65535"},
    {2, 70000, "money 70000: amounts up to 16777215"},
    {3, 20000000, "money 20000000: beyond what the editor changes"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::u8path(argv[1]);
    std::error_code ec;
    if (fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        std::fprintf(stderr, "%s exists and is not empty; choose a new folder\n", argv[1]);
        return 1;
    }
    GameFolderBuilder game(root);
    for (const DemoSlot& d : kSlots) {
        SaveBuilder save(kSaveLength);
        save.noise(static_cast<std::uint32_t>(d.slot + 1));
        putInventory(save, kMoneyBlockAt, kInventoryEnd, kInventory, d.money);
        // Zeros around the treasures, so the filler adds none of its own.
        for (std::int64_t at = kTreasuresFrom; at < static_cast<std::int64_t>(kSaveLength); ++at) save.u8(at, 0);
        save.u16(kTreasureStop, kTreasureScanStop);
        std::int64_t entry = kTreasureStop + 40;
        for (std::int16_t code : kTreasureCodes) {
            save.u16(entry, static_cast<std::uint16_t>(code)).u16(entry + 2, static_cast<std::uint16_t>(100 * d.slot + 50));
            entry += 24;
        }
        // The filler is random; make sure it holds no earlier block by chance.
        const ScanResult first = findForward(ByteWindow(0, save.data()), kMoneyScan.start,
                                             kMoneyScan.last(static_cast<std::int32_t>(kSaveLength)), kMoneyBlock);
        const InventoryList items = scanInventory(ByteWindow(0, save.data()), static_cast<std::int32_t>(kSaveLength));
        if (!first.found() || first.offset != kMoneyBlockAt || items.rows.size() != 8) {
            std::fprintf(stderr, "demo save %d came out wrong\n", d.slot);
            return 1;
        }
        const TreasureScan treasures = scanTreasures(ByteWindow(0, save.data()), static_cast<std::int32_t>(kSaveLength));
        if (treasures.rows.size() != std::size(kTreasureCodes) - 1) {
            std::fprintf(stderr, "demo save %d lists the wrong treasures\n", d.slot);
            return 1;
        }
        game.slot(d.slot, save);
        std::printf("Save/%d.sav  %s; eight recovery items in the inventory\n", d.slot, d.about);
    }
    std::printf("             each save holds seven magic treasures\n");
    SaveBuilder(2000).writeTo(root / "Fame.dat");
    std::printf("Fame.dat     the monster compendium, empty\n");
    std::printf("Type %s into the editor's folder box and press the check button.\n", argv[1]);
    return 0;
}
