// Every editor with its record at the first and at the last candidate its scan
// tests: the edit, made through the road its window takes, writes exactly its
// bytes, and nothing else in the save changes. A record at the window's edge
// is the one whose written bytes lie nearest to what the load did not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "InventorySave.h"
#include "SaveBuilder.h"
#include "TempDir.h"
#include "items/Inventory.h"
#include "protagonist/Attributes.h"
#include "protagonist/SpecialNames.h"
#include "money/Money.h"
#include "savefile/SaveFile.h"
#include "treasure/Treasures.h"

namespace {

constexpr std::int32_t kLength = 70000;
const KnownValues kKnown{0x12345, 42, 100, 100, 0x2345};
constexpr std::int64_t kStopAt = 1000;

// The editors' roads, as their windows take them: load, plan, patch. True when written.
namespace road {

bool money(const SaveSelection& selection) {
    return runMoneyCommand(selection, "300") == MoneyOutcome(PatchResult::Written);
}

bool attributes(const SaveSelection& selection) {
    const files::Path path = paths::savePath(selection);
    AttributeSearch search;
    {
        const auto save = SaveFile::open(path);
        if (!save) return false;
        search = findAttributes(*save, selection.SaveLength, kKnown);
    }
    if (search.status != SearchStatus::Complete) return false;
    // The values as read, but the strength.
    const AttributeEntries entries{42, "74565", "0", "0", 0, 0, "100", "0", "0", "0"};
    const WritePlan plan = planAttributeWrite(search.record, entries);
    return !plan.refused && patchSave(path, search.loaded, plan.writes) == PatchResult::Written;
}

bool name(const SaveSelection& selection) {
    const files::Path path = paths::savePath(selection);
    NameBlock atLoad;
    {
        const auto save = SaveFile::open(path);
        if (!save) return false;
        atLoad = findNameBlock(*save, selection.SaveLength);
    }
    // 确定, as the window takes it: the block found at load, the writes planned in its bytes.
    auto save = SaveFile::open(path);
    if (!save) return false;
    const NameBlock block = nameBlockForNow(*save, atLoad, selection.SaveLength);
    if (block.status != ScanStatus::Found) return false;
    const std::vector<PlannedWrite> writes = nameWrites(block.offset, 1, 4, block.end);
    return !writes.empty() && applyWrites(*save, writes, block.loaded) == PatchResult::Written;
}

bool items(const SaveSelection& selection) {
    InventoryList list = loadInventory(selection);
    if (!list.usable() || list.rows.size() != 1) return false;
    list.rows[0].NewCode = 518;
    list.rows[0].NewCount = 7;
    return writePicks(list.save, list.loaded, list.rows) == PatchResult::Written;
}

// Every row chosen, through the handle the window keeps open.
bool treasures(const SaveSelection& selection) {
    const auto save = SaveFile::open(paths::savePath(selection));
    if (!save) return false;
    const TreasureScan scan = scanTreasures(*save, selection.SaveLength);
    if (scan.status != TreasureScanStatus::Listed) return false;
    std::vector<std::size_t> all(scan.rows.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return patchSave(save->path(), scan.loaded, maxExpWrites(scan.rows, all)) == PatchResult::Written;
}

}  // namespace road

struct EdgeCase {
    const char* name;
    std::function<void(SaveBuilder&)> plant;  // the record
    std::function<bool(const SaveSelection&)> edit;
    std::function<void(SaveBuilder&)> change;  // what the edit writes
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// The attribute record of kKnown after the money block at `block`.
void attributeRecord(SaveBuilder& save, std::int64_t block) {
    const std::int64_t e = block + 58;
    save.signature(block, kMoneyBlock).u32(e, static_cast<std::uint32_t>(kKnown.experience));
    save.u8(e + 32, kKnown.level).u16(e + 11, static_cast<std::uint16_t>(kKnown.strength));
}

std::int64_t nameSlot(std::int64_t block) { return block + kFirstNameSlot + kNameSlotPitch * 1; }

// An inventory whose one entry stands just below its end marker at `end`.
void inventory(SaveBuilder& save, std::int64_t block, std::int64_t end) {
    putInventory(save, block, end, {{end - kEntrySize, 621, 20}}, 300);
}

void treasure(SaveBuilder& save, std::int64_t at) { save.u16(kStopAt, kTreasureScanStop).u16(at, 954).u16(at + 2, 10); }

const std::int64_t kMoneyLast = kMoneyScan.last(kLength), kAttributeLast = kAttributeScan.last(kLength);
const std::int64_t kNameLast = kNameScan.last(kLength), kItemEndLast = kInventoryScan.last(kLength);
const std::int64_t kWalkStart = kLength - kTreasureScanBelowEnd;

const EdgeCase kCases[] = {
    {"MoneyFirst", [](SaveBuilder& s) { s.moneyBlock(kMoneyScan.start, 258); }, road::money,
     [](SaveBuilder& s) { s.u16(kMoneyScan.start + kMoneyAt, 300); }},
    {"MoneyLast", [](SaveBuilder& s) { s.moneyBlock(kMoneyLast, 258); }, road::money,
     [](SaveBuilder& s) { s.u16(kMoneyLast + kMoneyAt, 300); }},
    {"AttributesFirst", [](SaveBuilder& s) { attributeRecord(s, kAttributeScan.start); }, road::attributes,
     [](SaveBuilder& s) { s.u16(kAttributeScan.start + 58 + 11, 100); }},
    {"AttributesLast", [](SaveBuilder& s) { attributeRecord(s, kAttributeLast); }, road::attributes,
     [](SaveBuilder& s) { s.u16(kAttributeLast + 58 + 11, 100); }},
    {"NameBlockFirst", [](SaveBuilder& s) { s.signature(kNameScan.start, kNameBlock); }, road::name,
     [](SaveBuilder& s) { s.bytes(nameSlot(kNameScan.start), kSpecialNames[4].bytes); }},
    {"NameBlockLast", [](SaveBuilder& s) { s.signature(kNameLast, kNameBlock); }, road::name,
     [](SaveBuilder& s) { s.bytes(nameSlot(kNameLast), kSpecialNames[4].bytes); }},
    // The money block at its first candidate; the end marker at the last its search tests.
    {"InventoryFirst",
     [](SaveBuilder& s) { inventory(s, kInventoryScan.start, kInventoryScan.start + kEntriesFrom + kEntrySize); },
     road::items,
     [](SaveBuilder& s) { s.u16(kInventoryScan.start + kEntriesFrom, 518).u8(kInventoryScan.start + kEntriesFrom + 2, 7); }},
    {"InventoryLast", [](SaveBuilder& s) { inventory(s, kItemEndLast - kEntriesFrom - 8, kItemEndLast); }, road::items,
     [](SaveBuilder& s) { s.u16(kItemEndLast - kEntrySize, 518).u8(kItemEndLast - kEntrySize + 2, 7); }},
    // The walk's first value: the entry's experience lies above it.
    {"TreasureAtTheWalksStart", [](SaveBuilder& s) { treasure(s, kWalkStart); }, road::treasures,
     [](SaveBuilder& s) { s.u16(kWalkStart + kExperienceAt, 5000); }},
    // Above the walk's start: not listed, so nothing is written.
    {"TreasureAboveTheWalksStart", [](SaveBuilder& s) { treasure(s, kWalkStart + 1); }, road::treasures,
     [](SaveBuilder&) {}},
    {"TreasureJustAboveTheStop", [](SaveBuilder& s) { treasure(s, kStopAt + 2); }, road::treasures,
     [](SaveBuilder& s) { s.u16(kStopAt + 2 + kExperienceAt, 5000); }},
};

class EdgeRecord : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeRecord, TheEditWritesItsBytesAndNothingElse) {
    const EdgeCase& c = GetParam();
    TempDir dir;
    GameFolderBuilder folder(dir.path());
    SaveBuilder save(kLength, 0);
    c.plant(save);
    folder.slot(1, save);
    SaveSelection selection;
    selection.GameFolder = files::utf8FromPath(dir.path()) + paths::kSeparator;
    selection.SaveFileName = "1.sav";
    selection.SaveLength = kLength;

    ASSERT_TRUE(c.edit(selection));
    c.change(save);
    EXPECT_EQ(readFileBytes(folder.savePath(1)), save.data());
}

INSTANTIATE_TEST_SUITE_P(Editors, EdgeRecord, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
