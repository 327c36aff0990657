/*
 * Exercises the inventory load and the pick write against saves built byte by byte. A load needs a
 * slot chosen through checkGameFolder and chooseSlot. loadInventory then looks for a money block
 * and, after it, an end marker, in windows set by the recorded save length, and lists each
 * recovery entry between them with its catalogue name. An entry is read as a little-endian code, a
 * count byte and a byte that must be zero. Writing turns rows with a nonzero NewCode into planned
 * writes of code and count, and writePicks applies them at a given path, refusing all of them if
 * any no longer fits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FileFaults.h"
#include "InventorySave.h"
#include "SaveBuilder.h"
#include "TempDir.h"
#include "backup/SlotBackup.h"
#include "items/Inventory.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kLength = 64000;
// For 64000 bytes this is 60927: a money block or marker starting there is still found, and one
// byte later it is not.
constexpr std::int64_t kLast = kLength - 3073;  // last candidate of both searches
constexpr std::int64_t kMoneyAt = 57100;        // the money block of most cases
// 57800, 700 bytes past the block.
constexpr std::int64_t kEndAt = kMoneyAt + 700;  // their end marker

// Offset and name of one listed row, compared as a pair so a case can state its expected rows in
// order.
struct Listed {
    std::int64_t at;
    std::string name;
    bool operator==(const Listed&) const = default;
};
void PrintTo(const Listed& l, std::ostream* os) { *os << l.at << " " << l.name; }

std::vector<Listed> listedOf(const InventoryList& list) {
    std::vector<Listed> listed;
    // rows and names run in parallel: name i belongs to row i.
    EXPECT_EQ(list.rows.size(), list.names.size());
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        listed.push_back({list.rows[i].EntryOffset, std::string(list.names[i])});
        // A fresh load holds no pick, so every row starts with NewCode and NewCount at zero.
        EXPECT_EQ(list.rows[i].NewCode, 0);
        EXPECT_EQ(list.rows[i].NewCount, 0);
    }
    return listed;
}

class InventoryFile : public ::testing::Test {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    SaveSelection selection;

    // Chooses slot 3 holding `save`; the recorded length is the file's unless given.
    void choose(const SaveBuilder& save, std::optional<std::int32_t> recorded = {}) {
        // game.slot writes the built bytes as slot 3's save before the folder check sees it.
        game.slot(3, save);
        ASSERT_TRUE(checkGameFolder(selection, dir.typed()));
        ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
        // Setting SaveLength after chooseSlot lets a case make the recorded length differ from the
        // file, and the load takes its windows from the recorded length.
        if (recorded) selection.SaveLength = *recorded;
    }
    fs::path savePath() const { return game.savePath(3); }
};

// -- the load ---------------------------------------------------------------

struct LoadCase {
    const char* name;
    std::size_t fileLength;
    std::int32_t recorded;
    // Offsets where blocks and markers are written; an empty list writes none.
    std::vector<std::int64_t> moneyBlocks;
    std::vector<std::int64_t> endMarkers;
    std::vector<EntryBytes> entries;
    // status and listed hold the outcome the case expects.
    LoadStatus status;
    std::vector<Listed> listed;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class InventoryLoad : public InventoryFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(InventoryLoad, FindsTheBlockAndListsItsRecoveryEntries) {
    const LoadCase& c = GetParam();
    SaveBuilder save(c.fileLength);
    save.noise(5);
    // Each block first gets 300 zeroed bytes, which form no recovery code, so what is listed right
    // after it comes from the case's entries.
    for (auto at : c.moneyBlocks) save.bytes(at, std::vector<std::uint8_t>(300, 0)).moneyBlock(at, 500);
    for (auto at : c.endMarkers) save.signature(at, kItemEnd);
    // Entries go in after the markers, so an entry may overwrite marker bytes, as the overlap case
    // needs.
    for (const EntryBytes& entry : c.entries) putEntry(save, entry);
    choose(save, c.recorded);

    const InventoryList list = loadInventory(selection);
    EXPECT_EQ(list.status, c.status);
    EXPECT_EQ(listedOf(list), c.listed);
    EXPECT_EQ(readFileBytes(savePath()), save.data()) << "the load never writes";
}

// With the block at 57100, entries may start at 57396 at the earliest, and the marker lies at
// 57800.
const std::vector<EntryBytes> kMixed = {
    {kMoneyAt + 292, 621, 1},      // before the entries begin
    {kMoneyAt + 296, 621, 0},      // the first candidate, count 0
    {kMoneyAt + 301, 668, 99},     // odd offset, largest count
    {kMoneyAt + 310, 640, 5},      // not a multiple of 4 from the first candidate; then two more of the same item
    {kMoneyAt + 320, 640, 5},      {kMoneyAt + 330, 640, 5},
    {kMoneyAt + 340, 621, 100},    // count too large
    {kMoneyAt + 350, 621, 1, 1},   // +3 not zero
    {kMoneyAt + 360, 620, 1},      // codes on either side of the recovery run
    {kMoneyAt + 370, 669, 1},
    {kMoneyAt + 380, 674, 1},      // another category's item
    {kEndAt - 4, 625, 7},        // the last whole entry before the marker
    {kEndAt + 12, 621, 1},       // past the marker
};
// Only entries that meet every rule remain, in ascending offset, one row per entry even when three
// hold code 640. +292, +340, +350, codes 620, 669 and 674, and anything past the marker are
// dropped.
const std::vector<Listed> kMixedListed = {
    {kMoneyAt + 296, "药草"}, {kMoneyAt + 301, "黑色药材"}, {kMoneyAt + 310, "灵神天药"},
    {kMoneyAt + 320, "灵神天药"}, {kMoneyAt + 330, "灵神天药"}, {kEndAt - 4, "回复剂"},
};

// Window edges for 64000 recorded bytes: a block is found at 57000 but not at 56999, and at 60927
// but not at 60928. A block at 60927 leaves no place for a marker after its entries, which gives
// Listed with nothing. Recorded lengths of 60073 leave one money candidate and 60072 none; that
// case and a recorded length of 0 also give Listed with nothing. Of two blocks the lower anchors,
// and a marker before the entries' start does not end them.
INSTANTIATE_TEST_SUITE_P(
    Cases, InventoryLoad,
    ::testing::Values(
        LoadCase{"ListsOnlyRecoveryEntriesInOffsetOrder", kLength, kLength, {kMoneyAt}, {kEndAt}, kMixed, LoadStatus::Listed,
                 kMixedListed},
        LoadCase{"MoneyBlockAtTheFirstCandidate", kLength, kLength, {57000}, {57400}, {{57296, 650, 3}},
                 LoadStatus::Listed, {{57296, "柴胡干葛草"}}},
        LoadCase{"MoneyBlockBelowTheWindow", kLength, kLength, {56999}, {57400}, {{57296, 650, 3}},
                 LoadStatus::StartNotFound, {}},
        LoadCase{"MoneyBlockAtTheLastCandidateLeavesNoRoomForTheMarker", kLength, kLength, {kLast}, {},
                 {}, LoadStatus::Listed, {}},
        LoadCase{"MoneyBlockPastTheLastCandidate", kLength, kLength, {kLast + 1}, {}, {}, LoadStatus::StartNotFound,
                 {}},
        LoadCase{"TheLowerOfTwoMoneyBlocksAnchors", kLength, kLength, {kMoneyAt, kMoneyAt + 100}, {kEndAt}, {{kMoneyAt + 300, 622, 2}},
                 LoadStatus::Listed, {{kMoneyAt + 300, "结累葡萄"}}},
        LoadCase{"AMarkerBeforeTheEntriesIsIgnored", kLength, kLength, {kMoneyAt}, {kMoneyAt + 280, kEndAt}, {{kMoneyAt + 600, 623, 2}},
                 LoadStatus::Listed, {{kMoneyAt + 600, "圣石榴"}}},
        LoadCase{"OnlyAMarkerBeforeTheEntries", kLength, kLength, {kMoneyAt}, {kMoneyAt + 284}, {{kMoneyAt + 296, 623, 2}},
                 LoadStatus::EndNotFound, {}},
        LoadCase{"MarkerAtTheLastCandidate", kLength, kLength, {kMoneyAt}, {kLast}, {{kLast - 4, 624, 9}},
                 LoadStatus::Listed, {{kLast - 4, "无酵饼"}}},
        LoadCase{"MarkerPastTheLastCandidate", kLength, kLength, {kMoneyAt}, {kLast + 1}, {{kMoneyAt + 296, 624, 9}},
                 LoadStatus::EndNotFound, {}},
        // An entry may overlap the marker: its count is the marker's first byte, 51.
        LoadCase{"EntryOverlappingTheMarker", kLength, kLength, {kMoneyAt}, {kEndAt}, {{kEndAt - 2, 621, 0x33, 0}}, LoadStatus::Listed,
                 {{kEndAt - 2, "药草"}}},
        LoadCase{"TooShortForTheMoneyWindow", 60072, 60072, {57000}, {57400}, {{57296, 621, 1}}, LoadStatus::Listed,
                 {}},
        LoadCase{"OneMoneyCandidateWithoutABlock", 60073, 60073, {}, {}, {}, LoadStatus::StartNotFound, {}},
        LoadCase{"NoLengthRecorded", kLength, 0, {kMoneyAt}, {kEndAt}, kMixed, LoadStatus::Listed, {}},
        // The windows come from the recorded length, never from the file's current size.
        LoadCase{"FileShrankBelowTheMarker", 60500, kLength, {kMoneyAt}, {}, {{kMoneyAt + 296, 621, 1}}, LoadStatus::EndNotFound, {}},
        LoadCase{"FileGrewPastTheRecordedWindow", 70000, kLength, {kMoneyAt}, {kLast + 1}, {{kMoneyAt + 296, 621, 1}},
                 LoadStatus::EndNotFound, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InventoryFile, ReportsASaveThatCannotBeOpened) {
    SaveBuilder save(kLength);
    putInventory(save, kMoneyAt, kEndAt, kMixed);
    choose(save);
    {
        // ScopedFailure makes file opens fail only while it is in scope; the save itself stays
        // intact.
        files::testing::ScopedFailure failure(files::testing::Op::Open);
        const InventoryList list = loadInventory(selection);
        EXPECT_EQ(list.status, LoadStatus::CannotOpen);
        EXPECT_TRUE(list.rows.empty());
    }
    // A save that is really missing must give the same status.
    fs::remove(savePath());
    EXPECT_EQ(loadInventory(selection).status, LoadStatus::CannotOpen);
    EXPECT_FALSE(fs::exists(savePath())) << "the load never creates a save";
}

TEST_F(InventoryFile, RemembersTheSaveItScanned) {
    SaveBuilder save(kLength);
    putInventory(save, kMoneyAt, kEndAt, kMixed);
    choose(save);
    // usable() must hold for a listed load before list.save is checked.
    const InventoryList list = loadInventory(selection);
    ASSERT_TRUE(list.usable());
    // fs::equivalent compares file identity, so any spelling of the same file passes.
    EXPECT_TRUE(fs::equivalent(list.save, savePath()));
}

TEST(InventoryScan, ListsWhatTestingEveryCandidateFinds) {
    // Thirty seeded runs compare scanInventory with a brute-force check of every offset from the
    // first entry candidate through the marker offset.
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
        // The marker lands 0 to 3000 bytes past the first candidate.
        const std::int64_t end = kMoneyAt + kEntriesFrom + pick(0, 3000);
        SaveBuilder save(kLength);
        save.noise(seed).moneyBlock(kMoneyAt, 1).signature(end, kItemEnd);
        // Entries and near misses anywhere between, overlapping one another at times.
        for (int i = 0; i < 200; ++i) {
            // Starts range from 4 bytes before the first candidate to 3 before the marker, so some
            // entries begin outside the window and the last ones reach the marker's first byte.
            const std::int64_t at = pick(static_cast<int>(kMoneyAt + kEntriesFrom - 4), static_cast<int>(end - 3));
            // Codes 619..670 straddle the recovery range 621..668, counts 97..101 straddle the
            // limit 99, and the fourth byte is 1 about once in five.
            putEntry(save, {at, static_cast<std::uint16_t>(pick(619, 670)), static_cast<std::uint8_t>(pick(97, 101)),
                            static_cast<std::uint8_t>(pick(0, 4) == 0)});
        }
        // Signing again restores any marker byte that an entry overwrote.
        save.signature(end, kItemEnd);

        const auto& b = save.data();
        std::vector<std::int32_t> expected;
        // Noise and overlapping entries can form valid entries too, and the brute force counts
        // them just as the scan must. For example, bytes 6D 02 05 00 give code 0x026D = 621 with
        // count 5, so that offset is expected.
        for (std::int64_t at = kMoneyAt + kEntriesFrom; at <= end; ++at) {
            const auto i = static_cast<std::size_t>(at);
            const int code = b[i] | (b[i + 1] << 8);
            if (b[i + 2] <= 99 && b[i + 3] == 0 && code >= 621 && code <= 668) expected.push_back(static_cast<std::int32_t>(at));
        }
        std::vector<std::int32_t> listed;
        // Passing kLength as the recorded length gives the same windows as the load cases.
        for (const InventoryRow& row : scanInventory(MemorySource(b), kLength).rows) listed.push_back(row.EntryOffset);
        EXPECT_EQ(listed, expected) << "seed " << seed;
    }
}

// -- the write --------------------------------------------------------------

class PickWrite : public InventoryFile {
protected:
    // Each test starts from a noise-filled 64000-byte save in slot 3. writePicks takes the path
    // directly, so no slot is chosen.
    SaveBuilder save{kLength};
    void SetUp() override {
        save.noise(9);
        game.slot(3, save);
    }
    // Copies the built bytes and applies single-byte changes, giving the exact file expected after
    // a write.
    std::vector<std::uint8_t> expectedWith(std::initializer_list<std::pair<std::int64_t, std::uint8_t>> changes) {
        auto bytes = save.data();
        for (auto [at, value] : changes) bytes[static_cast<std::size_t>(at)] = value;
        return bytes;
    }
};

TEST_F(PickWrite, WritesCodeAndCountOfTheExample) {
    // The entry at 57401 gets code 674 = 0x02A2, stored low byte first as A2 02, and count 99 =
    // 0x63; its fourth byte stays.
    const std::int64_t q = kMoneyAt + 301;
    const std::vector<InventoryRow> rows = {{static_cast<std::int32_t>(q), 674, 99}};
    EXPECT_EQ(writePicks(savePath(), {}, rows), PatchResult::Written);
    EXPECT_EQ(readFileBytes(savePath()), expectedWith({{q, 0xA2}, {q + 1, 0x02}, {q + 2, 0x63}}));
}

TEST_F(PickWrite, WritesEveryPickAndLeavesTheRestAlone) {
    // Rows with NewCode 0 hold no pick even with a count, as at 57405 and 57500. 518 is written 06
    // 02 and 1130 is written 6A 04, and the entry at 63996 ends on the file's last byte.
    const std::vector<InventoryRow> rows = {
        {57400, 518, 1}, {57405, 0, 0}, {57411, 1130, 42}, {57500, 0, 7}, {63996, 124, 255}};
    EXPECT_EQ(writePicks(savePath(), {}, rows), PatchResult::Written);
    EXPECT_EQ(readFileBytes(savePath()), expectedWith({{57400, 0x06}, {57401, 0x02}, {57402, 1},
                                                       {57411, 0x6A}, {57412, 0x04}, {57413, 42},
                                                       {63996, 124}, {63997, 0}, {63998, 255}}));
}

TEST(PickWrites, CodeThenCountOfEveryPickInRowOrder) {
    // Each picked row gives a two-byte code at its offset, then a one-byte count at offset + 2, in
    // row order. Rows sharing an offset are neither sorted nor merged, and code -2 goes out as
    // 0xFFFE.
    const std::vector<InventoryRow> rows = {{57411, 1130, 42}, {57400, 0, 9}, {57400, -2, 0}, {63996, 124, 255}};
    const std::vector<PlannedWrite> expected = {{57411, 2, 1130}, {57413, 1, 42}, {57400, 2, 0xFFFE},
                                                {57402, 1, 0},    {63996, 2, 124}, {63998, 1, 255}};
    EXPECT_EQ(pickWrites(rows), expected);
    // That row alone has code 0, so it plans nothing.
    EXPECT_TRUE(pickWrites(std::span(rows).subspan(1, 1)).empty());
}

TEST_F(PickWrite, NoPickWritesNothing) {
    const std::vector<InventoryRow> rows = {{57400, 0, 0}, {57405, 0, 9}};
    EXPECT_EQ(writePicks(savePath(), {}, rows), PatchResult::Written);
    EXPECT_EQ(readFileBytes(savePath()), save.data());
    fs::remove(savePath());
    EXPECT_EQ(writePicks(savePath(), {}, rows), PatchResult::Written) << "without a pick the save is not even opened";
    EXPECT_FALSE(fs::exists(savePath()));
}

TEST_F(PickWrite, RefusesEveryPickWhenAnEntryLiesPastTheEnd) {
    // The save is cut to 60002 bytes, so its last offset is 60001.
    const std::int64_t size = 60002;
    std::vector<std::uint8_t> shrunk(save.data().begin(), save.data().begin() + size);
    writeFileBytes(savePath(), shrunk);
    // The entry at 59998 still ends inside the file; the one at 59999 does not.
    const std::vector<InventoryRow> rows = {{57400, 518, 1}, {59998, 520, 2}, {59999, 521, 3}};
    LoadedBytes loaded;  // as the load keeps them
    // keep stores each row's bytes from the full build at its offset, as the load keeps what it
    // read.
    for (const InventoryRow& row : rows) loaded.keep(ByteWindow(0, save.data()), row.EntryOffset, kEntrySize);
    // Since the entry at 59999 no longer fits, the result is Changed, and not even the rows inside
    // the file are written.
    EXPECT_EQ(writePicks(savePath(), loaded, rows), PatchResult::Changed);
    EXPECT_EQ(readFileBytes(savePath()), shrunk);
    // Past the end with nothing kept there, a code and count are still refused.
    EXPECT_EQ(writePicks(savePath(), {}, std::vector<InventoryRow>{{60000, 521, 3}}), PatchResult::PlaceGone);
    EXPECT_EQ(readFileBytes(savePath()), shrunk);

    // The first two rows fit, so the write succeeds and the file keeps its length: a write never
    // extends it.
    EXPECT_EQ(writePicks(savePath(), {}, std::span(rows).first(2)), PatchResult::Written);
    EXPECT_EQ(fs::file_size(savePath()), static_cast<std::uintmax_t>(size));
}

TEST_F(PickWrite, ReportsOpenAndWriteFailures) {
    const std::vector<InventoryRow> rows = {{57400, 518, 1}};
    {
        files::testing::ScopedFailure failure(files::testing::Op::Open);
        EXPECT_EQ(writePicks(savePath(), {}, rows), PatchResult::CannotOpen);
    }
    {
        // The injected failure hits the first value write after the save opened, giving
        // WriteFailed.
        files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
        EXPECT_EQ(writePicks(savePath(), {}, rows), PatchResult::WriteFailed);
    }
    // Neither failure leaves any change in the file.
    EXPECT_EQ(readFileBytes(savePath()), save.data());
    fs::remove(savePath());
    EXPECT_EQ(writePicks(savePath(), {}, rows), PatchResult::CannotOpen);
    EXPECT_FALSE(fs::exists(savePath())) << "a save is never created";
}

}  // namespace
