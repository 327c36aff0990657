/*
 * Checks the treasure table and its lookups, the scan that finds treasures in a save, and the
 * write of maximum experience. Scan tests fill a save with 0x11 bytes, which read as 0x1111 at any
 * offset, neither a treasure code nor the stop value. They place 16-bit values and compare the
 * rows found by name and offset. The scan starts saveLength - 153 bytes in and lists only offsets
 * above the highest stop value at or below that start. Write tests scan first, then pass chosen
 * row indices to writeMaxExp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "SaveBuilder.h"
#include "catalogue/ItemCatalogue.h"
#include "TempDir.h"
#include "FileFaults.h"
#include "savefile/SaveFile.h"
#include "treasure/Treasures.h"

namespace fs = std::filesystem;

namespace {

TEST(TreasureTable, HoldsTheTwentyFiveTreasuresOnce) {
    const auto table = treasureTable();
    ASSERT_EQ(table.size(), 25u);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.code < b.code; }));
    std::set<std::string_view> names;
    std::set<int> codes;
    for (const Treasure& t : table) {
        EXPECT_FALSE(t.name.empty());
        EXPECT_GT(t.maxExp, 0) << t.name;
        names.insert(t.name);
        codes.insert(t.code);
    }
    // Set sizes equal to the table size prove that no name or code repeats.
    EXPECT_EQ(names.size(), 25u);
    EXPECT_EQ(codes.size(), 25u);
    std::set<int> missing;
    // The 29 codes from 929 to 957, less the four gaps, leave the 25 treasures.
    for (int code = 929; code <= 957; ++code)
        if (!codes.contains(code)) missing.insert(code);
    EXPECT_EQ(missing, (std::set<int>{942, 951, 955, 956}));

    EXPECT_EQ(table.front().code, 929);
    EXPECT_EQ(table.front().name, "地炎玉");
    EXPECT_EQ(table.back().code, 957);
    EXPECT_EQ(table.back().name, "御夫录");
}

// The treasure window and the 法宝 picker name the same 25 items: a code or
// name that differed would list a treasure the picker writes under another.
// The table is built from the catalogue's items; this checks it was built
// from the category the picker shows.
TEST(TreasureTable, AgreesWithTheCataloguesTreasureCategory) {
    const auto table = treasureTable();
    const auto catalogue = ItemCatalogue::category(2);
    ASSERT_EQ(ItemCatalogue::caption(2), "法宝");
    ASSERT_EQ(table.size(), catalogue.size());
    // Compared row by row, so both must also list the items in the same order.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].code, catalogue[i].code) << "row " << i;
        EXPECT_EQ(table[i].name, catalogue[i].name) << "row " << i;
    }
}

TEST(TreasureTable, LooksUpCodesAndMaximaExactly) {
    // The neighbours 928 and 958, the four gaps, zero, a negative code and the stop value all
    // miss.
    for (int code : {928, 942, 951, 955, 956, 958, 0, -929, 11252}) EXPECT_EQ(findTreasure(code), nullptr) << code;
    for (const Treasure& t : treasureTable()) {
        ASSERT_NE(findTreasure(t.code), nullptr) << t.code;
        EXPECT_EQ(findTreasure(t.code)->name, t.name);
        EXPECT_EQ(GetMaxExp(t.name), t.maxExp) << t.name;
    }
    EXPECT_EQ(GetMaxExp("吸魔壶"), 5000);
    EXPECT_EQ(GetMaxExp("地炎玉"), 900);
    EXPECT_EQ(GetMaxExp("暗杀宝录"), 3800);
    // A name matches only whole and exactly: a prefix, or a name with a space added, gives 0.
    for (std::string_view other : {"", "吸魔", "吸魔壶 ", " 吸魔壶", "Quen剑"}) EXPECT_EQ(GetMaxExp(other), 0) << other;
}

// A 16-bit value to place at an offset, written low byte first by SaveBuilder::u16.
struct Value {
    std::int64_t offset;
    std::uint16_t value;
};

// A found row reduced to name and offset, so whole lists compare with ==.
struct Row {
    std::string_view name;
    std::int32_t offset;
    bool operator==(const Row&) const = default;
};

// Lets gtest print rows readably when two lists differ.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name << "@" << r.offset; }

// TreasureRows keeps names and offsets in parallel arrays; this pairs them by index.
std::vector<Row> rowsOf(const TreasureRows& rows) {
    std::vector<Row> out;
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back({rows.names()[i], rows.offsets()[i]});
    return out;
}

constexpr std::uint16_t kStop = 11252;

// fileLength sizes the file on disk. saveLength is the length handed to the scan, which may differ
// from it.
struct ScanCase {
    const char* name;
    std::size_t fileLength;
    std::int32_t saveLength;  // the walk starts at saveLength - 153
    std::vector<Value> values;
    TreasureScanStatus status;
    std::vector<Row> rows;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class TreasureScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TreasureScanCases, ListsEachTreasureOnceInAscendingOrder) {
    const ScanCase& c = GetParam();
    // Bytes that no value sets stay 0x11.
    SaveBuilder save(c.fileLength, 0x11);
    for (const Value& v : c.values) save.u16(v.offset, v.value);
    TempDir dir;
    const fs::path path = dir.path() / "1.sav";
    save.writeTo(path);
    auto file = SaveFile::open(path);
    ASSERT_TRUE(file);

    const TreasureScan scan = scanTreasures(*file, c.saveLength);
    EXPECT_EQ(scan.status, c.status);
    EXPECT_EQ(rowsOf(scan.rows), c.rows);
    // The file's bytes must match what was written, byte for byte.
    EXPECT_EQ(readFileBytes(path), save.data()) << "the scan never writes";
}

using S = TreasureScanStatus;

// Each case is named by its name field, so those names must stay letters and digits for gtest.
// With 1000 bytes the start is 847: a stop there lists nothing, and a value at 848 is never
// tested. A 152-byte save, or a length of 0, gives a negative start and NoStopValue.
INSTANTIATE_TEST_SUITE_P(
    Walk, TreasureScanCases,
    ::testing::Values(
        ScanCase{"StopAtTheStartTestsOnlyThere", 1000, 1000, {{847, kStop}, {500, 929}}, S::Listed, {}},
        ScanCase{"SameCodeTwiceKeepsTheLowerOffset", 1000, 1000, {{100, kStop}, {600, 954}, {300, 954}}, S::Listed,
                 {{"吸魔壶", 300}}},
        ScanCase{"CodeAtAnOddOffset", 1000, 1000, {{100, kStop}, {501, 929}}, S::Listed, {{"地炎玉", 501}}},
        ScanCase{"SkippedCodesListNothing",
                 1000,
                 1000,
                 {{100, kStop}, {200, 942}, {300, 951}, {400, 955}, {500, 956}, {600, 928}, {700, 958}},
                 S::Listed,
                 {}},
        ScanCase{"AscendingWhateverTheOrderInTheSave",
                 1000,
                 1000,
                 {{100, kStop}, {200, 957}, {300, 929}, {400, 940}, {500, 933}},
                 S::Listed,
                 {{"御夫录", 200}, {"地炎玉", 300}, {"姜公胆", 400}, {"朱砂神笔", 500}}},
        ScanCase{"RepeatsKeepTheLowestOffsetOfEachName",
                 1000,
                 1000,
                 {{100, kStop}, {700, 929}, {600, 930}, {500, 929}, {400, 931}, {300, 930}, {200, 929}},
                 S::Listed,
                 {{"地炎玉", 200}, {"灵虚扇", 300}, {"萨登荆环", 400}}},
        ScanCase{"TheStartIsTested", 1000, 1000, {{100, kStop}, {847, 930}}, S::Listed, {{"灵虚扇", 847}}},
        ScanCase{"AboveTheStartIsNotTested", 1000, 1000, {{100, kStop}, {848, 930}}, S::Listed, {}},
        ScanCase{"BelowTheStopIsNotSeen", 1000, 1000, {{400, kStop}, {402, 929}, {300, 930}}, S::Listed,
                 {{"地炎玉", 402}}},
        ScanCase{"StopAtAnOddOffset", 1000, 1000, {{401, kStop}, {300, 930}, {600, 931}}, S::Listed,
                 {{"萨登荆环", 600}}},
        ScanCase{"StopAtOffsetZero", 1000, 1000, {{0, kStop}, {2, 929}}, S::Listed, {{"地炎玉", 2}}},
        ScanCase{"ExperienceThatEqualsACodeIsListedToo", 1000, 1000, {{100, kStop}, {500, 929}, {502, 954}},
                 S::Listed, {{"地炎玉", 500}, {"吸魔壶", 502}}},
        ScanCase{"NoStopValueListsNothing", 1000, 1000, {{500, 929}, {0, 930}}, S::NoStopValue, {}},
        ScanCase{"ShorterThan153", 152, 152, {{0, kStop}}, S::NoStopValue, {}},
        ScanCase{"Exactly153StartsAtZero", 153, 153, {{0, kStop}}, S::Listed, {}},
        ScanCase{"NoLengthRecorded", 1000, 0, {{0, kStop}, {2, 929}}, S::NoStopValue, {}},
        // The save shrank after the slot choice: offsets past its end have no value.
        ScanCase{"RecordedLengthPastTheFile", 900, 2000, {{100, kStop}, {898, 929}, {500, 930}}, S::Listed,
                 {{"灵虚扇", 500}, {"地炎玉", 898}}},
        ScanCase{"RecordedLengthBelowTheFile", 2000, 1000, {{100, kStop}, {900, 929}, {800, 930}}, S::Listed,
                 {{"灵虚扇", 800}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The walk skips eight offsets at a time where no high byte can matter; a
// treasure or stop value at any position inside such a run must still be seen.
TEST(TreasureScan, SeesValuesAtEveryPositionOfAWideStep) {
    // For each at from 160 to 199, the first save has a second stop 20 bytes above the treasure
    // and so lists nothing. The second, with only the stop at 150, lists the treasure, whichever
    // byte of a step it sits on.
    for (std::int64_t at = 160; at < 200; ++at) {
        SaveBuilder save(1000, 0x11);
        save.u16(150, kStop).u16(at, 944).u16(at + 20, kStop);
        // MemorySource lets the scan read the bytes straight from memory, with no file.
        const TreasureScan scan = scanTreasures(MemorySource(save.data()), 1000);
        EXPECT_EQ(rowsOf(scan.rows), (std::vector<Row>{})) << "stop above it at " << at + 20;

        SaveBuilder lower(1000, 0x11);
        lower.u16(150, kStop).u16(at, 944);
        const std::vector<Row> one{{"青龙水珠", static_cast<std::int32_t>(at)}};
        EXPECT_EQ(rowsOf(scanTreasures(MemorySource(lower.data()), 1000).rows), one) << at;
    }
}

// The walk's search hands on what it meets in batches: among many values
// that open no row, a treasure or the stop at any place of a batch is still
// seen, and nothing below the stop.
TEST(TreasureScan, SeesEveryTreasureAmongManyValuesThatAreNone) {
    constexpr std::uint16_t kNoTreasure = 942;  // within the treasures' codes, so the search meets it
    for (std::int64_t shift = 0; shift < 70; ++shift) {
        SaveBuilder save(4000, 0x11);
        // 929 lies below the stop at 100, so it must never be listed.
        save.u16(100, kStop).u16(50, 929);
        // Every even offset from 200 is filled with 942, and the upper end of that fill drops by 2
        // per shift. The treasures placed next overwrite some of these values.
        for (std::int64_t at = 200; at <= 3800 - 2 * shift; at += 2) save.u16(at, kNoTreasure);
        std::vector<Row> expected;
        for (std::size_t k = 0; k < kTreasures.size(); ++k) {
            // Treasure k goes at 200 + 2 * (shift + 67k). For shift 0, k 0 sits at 200 and k 1 at
            // 334. Each shift moves all of them 2 bytes, so over 70 shifts each treasure visits 70
            // even places spanning 140 bytes. The highest, k 24 at shift 69, is at 3554, below the
            // start of 3847.
            const auto at = static_cast<std::int32_t>(200 + 2 * (shift + 67 * static_cast<std::int64_t>(k)));
            save.u16(at, static_cast<std::uint16_t>(kTreasures[k].code));
            expected.push_back({kTreasures[k].name, at});
        }
        // The scan lists rows by ascending offset, so the expectation is sorted the same way.
        std::ranges::sort(expected, {}, &Row::offset);
        // Runs with the scan's usual batch size and with 97, an odd size, so batch edges fall at
        // other offsets.
        for (const std::int64_t chunk : {kScanChunk, std::int64_t{97}}) {
            const TreasureScan scan = scanTreasures(MemorySource(save.data()), 4000, chunk);
            EXPECT_EQ(scan.status, TreasureScanStatus::Listed);
            EXPECT_EQ(rowsOf(scan.rows), expected) << "shift " << shift << " chunk " << chunk;
        }
    }
}

class TreasureWriteTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path path = dir.path() / "2.sav";
    SaveBuilder save{2000, 0x11};
    // Equal to the file's length, so the start is 2000 - 153 = 1847.
    static constexpr std::int32_t kLength = 2000;

    // 吸魔壶 at 1500, 地炎玉 at 1201, 雷公锤 at 1000, the stop below them.
    void SetUp() override {
        // Each code is followed by its experience: 7, 12 and 40. The stop at 900 lies below all
        // three, and the start lies above them.
        save.u16(900, kStop).u16(1000, 947).u16(1002, 7).u16(1201, 929).u16(1203, 12).u16(1500, 954).u16(1502, 40);
        save.writeTo(path);
    }

    // Every test begins from these three rows, so row 0 is 雷公锤, row 1 is 地炎玉 and row 2 is 吸魔壶.
    TreasureRows scanned(SaveFile& file) {
        TreasureScan scan = scanTreasures(file, kLength);
        EXPECT_EQ(rowsOf(scan.rows), (std::vector<Row>{{"雷公锤", 1000}, {"地炎玉", 1201}, {"吸魔壶", 1500}}));
        return std::move(scan.rows);
    }
};

TEST_F(TreasureWriteTest, WritesTheMaximumOfTheChosenRowsOnly) {
    auto file = SaveFile::open(path);
    ASSERT_TRUE(file);
    const TreasureRows rows = scanned(*file);
    const std::vector<std::size_t> chosen{2, 1, 2, 7};  // any order; repeats and rows past the end choose nothing more
    EXPECT_EQ(writeMaxExp(*file, rows, chosen), TreasureWrite::Written);

    // Only rows 2 and 1 change; 雷公锤 keeps its experience of 7.
    auto expected = save.data();
    expected[1502] = 0x88, expected[1503] = 0x13;  // 5000
    expected[1203] = 0x84, expected[1204] = 0x03;  // 900
    EXPECT_EQ(readFileBytes(path), expected);
}

TEST_F(TreasureWriteTest, NothingChosenLeavesTheSaveAsItWas) {
    auto file = SaveFile::open(path);
    ASSERT_TRUE(file);
    // An empty choice still reports Written.
    EXPECT_EQ(writeMaxExp(*file, scanned(*file), {}), TreasureWrite::Written);
    EXPECT_EQ(readFileBytes(path), save.data());
}

TEST_F(TreasureWriteTest, AShrunkSaveIsNotTouchedAtAll) {
    auto file = SaveFile::open(path);
    ASSERT_TRUE(file);
    const TreasureRows rows = scanned(*file);
    // Another program cuts the save between the scan and the write: the
    // experience of 吸魔壶 (1502, 1503) now reaches past the end.
    fs::resize_file(path, 1503);
    const std::vector<std::size_t> chosen{0, 1, 2};
    // PlaceGone, because one chosen row no longer fits in the file.
    EXPECT_EQ(writeMaxExp(*file, rows, chosen), TreasureWrite::PlaceGone);
    // The file now holds its first 1503 bytes, unchanged.
    const std::vector<std::uint8_t> cut(save.data().begin(), save.data().begin() + 1503);
    EXPECT_EQ(readFileBytes(path), cut) << "not even the rows that still fit are written";
}

TEST_F(TreasureWriteTest, AFailedWriteIsReported) {
    auto file = SaveFile::open(path);
    ASSERT_TRUE(file);
    const TreasureRows rows = scanned(*file);
    // While failure lives, the file layer fails the write that kFirstValueWrite selects.
    files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
    const std::vector<std::size_t> chosen{0};
    EXPECT_EQ(writeMaxExp(*file, rows, chosen), TreasureWrite::WriteFailed);
    // After the failed write, the save reads as it did before.
    EXPECT_EQ(readFileBytes(path), save.data());
}

}  // namespace
