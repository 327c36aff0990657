// Writes a demo game folder of synthetic saves, so the editor can be tried
// without the game: make-demo-folder FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "InventorySave.h"
#include "SaveBuilder.h"
#include "items/Inventory.h"
#include "protagonist/Attributes.h"
#include "protagonist/SpecialNames.h"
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

// One protagonist's attribute record, found by typing 56789, 23, 120, 100
// and 66 at the attribute editor's prompts.
constexpr std::int64_t kExperienceAt = kMoneyBlockAt + 54 + 20;
constexpr std::int64_t kLevelAt = kExperienceAt + 40;
constexpr std::int64_t kStrengthAt = kExperienceAt + 12;
constexpr KnownValues kKnown{56789, 23, 120, 100, 66};

// The name block, with the protagonists' own names in Big5.
constexpr std::int64_t kNameBlockAt = 59200;
constexpr std::uint8_t kNames[4][6] = {{0xC1, 0xC9, 0xAF, 0x53, 0, 0},   // 賽特
                                       {0xA9, 0x67, 0xA5, 0x69, 0, 0},   // 妮可
                                       {0xA5, 0x64, 0xBA, 0xBF, 0, 0},   // 卡瑪
                                       {0xA7, 0xF5, 0xB9, 0x74, 0, 0}};  // 李靖

void addProtagonists(SaveBuilder& save) {
    save.u32(kExperienceAt, static_cast<std::uint32_t>(kKnown.experience))
        .u16(kExperienceAt + 4, 380)   // life
        .u16(kExperienceAt + 6, 90)    // spirit
        .u16(kExperienceAt + 8, 75)    // stamina
        .u16(kExperienceAt + 10, 420)  // maximum life
        .u8(kLevelAt, kKnown.level)
        .u16(kStrengthAt, static_cast<std::uint16_t>(kKnown.strength))
        .u16(kStrengthAt + 2, 54)
        .u16(kStrengthAt + 4, 71)
        .u16(kStrengthAt + 6, 48)
        .signature(kNameBlockAt, kNameBlock);
    for (int k = 0; k < 4; ++k) save.bytes(kNameBlockAt + kFirstNameSlot + kNameSlotPitch * k, kNames[k]);
}

// The filler is random; make sure it holds no earlier match by chance.
bool foundWhereMeant(const fs::path& path) {
    const auto file = SaveFile::open(path);
    if (!file) return false;
    const auto length = static_cast<std::int32_t>(kSaveLength);
    const ScanResult money = forwardScan(*file, length, kMoneyScan, kMoneyBlock);
    const ScanResult names = forwardScan(*file, length, kNameScan, kNameBlock);
    const AttributeSearch record = findAttributes(*file, length, kKnown);
    return money.found() && money.offset == kMoneyBlockAt && names.found() && names.offset == kNameBlockAt &&
           record.status == SearchStatus::Complete && record.record.lExpPos == kExperienceAt &&
           record.record.lLevelPos == kLevelAt && record.record.lStrPos == kStrengthAt;
}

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
        addProtagonists(save);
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
        if (!foundWhereMeant(game.savePath(d.slot))) {
            std::fprintf(stderr, "demo save %d came out wrong\n", d.slot);
            return 1;
        }
        std::printf("Save/%d.sav  %s; eight recovery items in the inventory\n", d.slot, d.about);
    }
    std::printf("             each save holds seven magic treasures, a protagonist record\n");
    std::printf("             (prompts: 56789, 23, 120, 100, 66) and a name block\n");
    SaveBuilder(2000).writeTo(root / "Fame.dat");
    std::printf("Fame.dat     the monster compendium, empty\n");
    std::printf("Type %s into the editor's folder box and press the check button.\n", argv[1]);
    return 0;
}
