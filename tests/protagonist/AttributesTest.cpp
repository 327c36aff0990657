/*
 * Exercises the protagonist-attribute search, the slider and level ranges, and the write plan
 * against synthetic save images. Each search test builds a filler-padded image with SaveBuilder,
 * plants a money-block signature and a record placed relative to it, writes it to a temporary
 * 0.sav and calls findAttributes. The recorded save length passed to findAttributes may differ
 * from the file's real size, and the helper checks that the search leaves the file byte-for-byte
 * unchanged. When a stage fails, its status is returned and what earlier stages found stays in the
 * result. The write-plan tests check planAttributeWrite's order, ranges and refusals, then run
 * applyWrites on a real file with injected write failures and with a file that shrank.
 */
#include <gtest/gtest.h>

#include <optional>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "TempDir.h"
#include "protagonist/Attributes.h"

namespace {

// The money-block window ends 4097 bytes before the recorded length, so 62000 - 4097 = 57903 is
// the last start, as TheMoneyBlockWindowHasItsOwnStart checks.
constexpr std::int32_t kLength = 62000;  // money-block candidates 57200 to 57903
// The signature start used by most tests. The experience search begins 54 bytes past it, at kE0 =
// 57354, and looks at places up to kE0 + 196.
constexpr std::int64_t kBlock = 57300;
constexpr std::int64_t kE0 = kBlock + 54;
// A filler that none of the values below equals, in one byte or two.
constexpr std::uint8_t kFill = 0xEE;

// The tests read only .experience, .level and .strength by name. placeRecord stores exactly those
// three, so the search can match them.
const KnownValues kKnown{40000, 17, 120, 90, 33};

// A record at E with the level at E + levelAt and the strength at E + strengthAt.
struct Layout {
    // By default E lies 30 bytes past kE0, inside the experience range. No lower place holds
    // 40000, because two filler bytes read 0xEEEE.
    std::int64_t e = kE0 + 30;
    // 36 lies inside the level range E+32..E+48 that LevelIsLookedForFromE32ToE48 probes.
    std::int64_t levelAt = 36;
    // 13 lies inside the strength range E+11..E+18. The four abilities then occupy E+13 through
    // E+20.
    std::int64_t strengthAt = 13;
};

// Lays out the record as the search reads it. Experience is 4 bytes at E, followed by 16-bit life,
// spirit 45, stamina 60 and maximum life 612 at E+4, E+6, E+8 and E+10. Then come the level byte,
// and strength followed by endurance 44, wisdom 55 and agility 66 two bytes apart. The default
// life of 300 is above 255, so the maximum life is read in two bytes.
void placeRecord(SaveBuilder& save, const Layout& at, std::int16_t life = 300) {
    save.u32(at.e, static_cast<std::uint32_t>(kKnown.experience))
        .u16(at.e + 4, static_cast<std::uint16_t>(life))
        .u16(at.e + 6, 45)
        .u16(at.e + 8, 60)
        .u16(at.e + 10, 612)
        .u8(at.e + at.levelAt, kKnown.level)
        .u16(at.e + at.strengthAt, static_cast<std::uint16_t>(kKnown.strength))
        .u16(at.e + at.strengthAt + 2, 44)
        .u16(at.e + at.strengthAt + 4, 55)
        .u16(at.e + at.strengthAt + 6, 66);
}

// Builds a filler image of the given length with the money-block signature at kBlock and one
// record laid out by at.
SaveBuilder recordSave(const Layout& at = {}, std::size_t length = kLength) {
    SaveBuilder save(length, kFill);
    save.signature(kBlock, kMoneyBlock);
    placeRecord(save, at);
    return save;
}

class AttributeSearchTest : public ::testing::Test {
protected:
    TempDir dir;

    // Writes the image, reopens it and searches it. saveLength is passed apart from the image
    // size, so a test can give a recorded length that disagrees with the file's real size.
    AttributeSearch search(const SaveBuilder& save, const KnownValues& known = kKnown,
                           std::int32_t saveLength = kLength) {
        const auto path = dir.path() / "0.sav";
        save.writeTo(path);
        const auto file = SaveFile::open(path);
        EXPECT_TRUE(file);
        const AttributeSearch found = findAttributes(*file, saveLength, known);
        EXPECT_EQ(readFileBytes(path), save.data()) << "the search never writes";
        return found;
    }
};

// With the default layout every stage succeeds. Each value is read from its planted offset, and
// s.record keeps the experience, level and strength places.
TEST_F(AttributeSearchTest, FindsEveryFieldOfACompleteRecord) {
    const Layout at;
    const AttributeSearch s = search(recordSave(at));
    ASSERT_EQ(s.status, SearchStatus::Complete);
    EXPECT_EQ(s.record.lExpPos, at.e);
    EXPECT_EQ(s.record.lLevelPos, at.e + at.levelAt);
    EXPECT_EQ(s.record.lStrPos, at.e + at.strengthAt);
    ASSERT_TRUE(s.lifeAndEnergy);
    EXPECT_EQ(s.lifeAndEnergy->life, 300);
    EXPECT_EQ(s.lifeAndEnergy->maxLife, 612);
    EXPECT_EQ(s.lifeAndEnergy->spirit, 45);
    EXPECT_EQ(s.lifeAndEnergy->stamina, 60);
    EXPECT_EQ(s.level, kKnown.level);
    ASSERT_TRUE(s.abilities);
    EXPECT_EQ(s.abilities->strength, 33);
    EXPECT_EQ(s.abilities->endurance, 44);
    EXPECT_EQ(s.abilities->wisdom, 55);
    EXPECT_EQ(s.abilities->agility, 66);
}

// One experience scenario: bytes planted over the filler at offsets from kE0, and the offset the
// search should report, or nullopt when no place in range holds the value.
struct ExperienceCase {
    const char* name;
    std::int32_t experience;
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> planted;  // distance from E0, bytes
    std::optional<std::int64_t> e;                                            // distance from E0
};
void PrintTo(const ExperienceCase& c, std::ostream* os) { *os << c.name; }

class ExperienceMatch : public AttributeSearchTest, public ::testing::WithParamInterface<ExperienceCase> {};

// No record is placed here, so only the planted bytes can match. A miss must give NoExperience
// with no life or energy read.
TEST_P(ExperienceMatch, TakesTheLowestPlaceHoldingTheValue) {
    const ExperienceCase& c = GetParam();
    SaveBuilder save(kLength, kFill);
    save.signature(kBlock, kMoneyBlock);
    for (const auto& [distance, bytes] : c.planted) save.bytes(kE0 + distance, bytes);
    KnownValues known = kKnown;
    known.experience = c.experience;
    const AttributeSearch s = search(save, known);
    if (!c.e) {
        EXPECT_EQ(s.status, SearchStatus::NoExperience);
        EXPECT_FALSE(s.lifeAndEnergy);
        return;
    }
    EXPECT_NE(s.status, SearchStatus::NoExperience);
    EXPECT_EQ(s.record.lExpPos, kE0 + *c.e);
}

// The cases pin the widths compared. 255 matches a single byte whatever follows it. 256 needs the
// little-endian pair 00 01, so the lone 0x01 at 5 (read as EE 01 or 01 EE) is passed over. 40000
// is 0x9C40 read unsigned, 70000 needs all four bytes, and -5 matches only its four-byte form, not
// FB FF at 2. Zero is the first 0x00 at or after kE0. Places run from kE0 to kE0 + 196 inclusive.
INSTANTIATE_TEST_SUITE_P(
    Widths, ExperienceMatch,
    ::testing::Values(
        ExperienceCase{"Byte255", 255, {{9, {0xFF, 0x00, 0x00, 0x00}}}, 9},
        ExperienceCase{"Byte255IgnoresTheNextByte", 255, {{9, {0xFF, 0x07}}}, 9},
        ExperienceCase{"TwoBytes256", 256, {{5, {0x01}}, {12, {0x00, 0x01}}}, 12},
        ExperienceCase{"TwoBytesAreUnsigned40000", 40000, {{20, {0x40, 0x9C}}}, 20},
        ExperienceCase{"ZeroIsTheFirstZeroByte", 0, {{-1, {0x00}}, {7, {0x00}}, {8, {0x00}}}, 7},
        ExperienceCase{"FourBytes70000", 70000,
                       {{3, {0x70, 0x11, 0x02, 0x00}}, {40, {0x70, 0x11, 0x01, 0x00}}}, 40},
        ExperienceCase{"NegativeInFourBytes", -5, {{2, {0xFB, 0xFF}}, {30, {0xFB, 0xFF, 0xFF, 0xFF}}}, 30},
        ExperienceCase{"LowerOfTwo", 40000, {{150, {0x40, 0x9C}}, {60, {0x40, 0x9C}}}, 60},
        ExperienceCase{"LastPlace", 40000, {{196, {0x40, 0x9C}}}, 196},
        ExperienceCase{"PastTheLastPlace", 40000, {{197, {0x40, 0x9C}}}, std::nullopt},
        ExperienceCase{"BeforeTheFirstPlace", 300, {{-1, {0x2C, 0x01}}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The window starts at 57200 and its last start is saveLength - 4097. So 61297 leaves one
// candidate, 57200, while 61296 leaves none and gives NothingToScan, as a recorded length of 0
// does. Each block gets its own record at block + 84, so the reported experience place shows which
// block was taken.
TEST_F(AttributeSearchTest, TheMoneyBlockWindowHasItsOwnStart) {
    struct Case {
        const char* name;
        std::int32_t saveLength;
        std::vector<std::int64_t> blocks;
        SearchStatus status;
        std::int64_t block;
    };
    const Case cases[] = {
        {"money editor's start is not seen", kLength, {57199}, SearchStatus::NoMoneyBlock, 0},
        {"first candidate", kLength, {57200}, SearchStatus::Complete, 57200},
        {"last candidate", kLength, {kLength - 4097}, SearchStatus::Complete, kLength - 4097},
        {"past the last", kLength, {kLength - 4096}, SearchStatus::NoMoneyBlock, 0},
        {"lower of two", kLength, {57700, 57250}, SearchStatus::Complete, 57250},
        {"one candidate", 61297, {}, SearchStatus::NoMoneyBlock, 0},
        {"empty window", 61296, {57200}, SearchStatus::NothingToScan, 0},
        {"no length recorded", 0, {57200}, SearchStatus::NothingToScan, 0},
    };
    for (const Case& c : cases) {
        // The image is 70000 bytes, longer than any recorded length here, so the window's end
        // comes from saveLength alone.
        SaveBuilder save(70000, kFill);
        for (std::int64_t b : c.blocks) {
            save.signature(b, kMoneyBlock);
            placeRecord(save, {b + 54 + 30, 36, 13});
        }
        const AttributeSearch s = search(save, kKnown, c.saveLength);
        EXPECT_EQ(s.status, c.status) << c.name;
        if (c.status == SearchStatus::Complete) {
            EXPECT_EQ(s.record.lExpPos, c.block + 54 + 30) << c.name;
        }
    }
}

// The level is one byte equal to the known level, searched from E+32 through E+48, and the lowest
// match wins: 35 before 44. A miss gives NoLevel.
TEST_F(AttributeSearchTest, LevelIsLookedForFromE32ToE48) {
    struct Case {
        std::vector<std::int64_t> levels;  // distances from E
        std::optional<std::int64_t> found;
    };
    const Case cases[] = {{{32}, 32}, {{48}, 48}, {{49}, std::nullopt}, {{31}, std::nullopt}, {{44, 35}, 35}};
    for (const Case& c : cases) {
        Layout at;
        at.levelAt = c.levels.front();
        SaveBuilder save = recordSave(at);
        for (std::int64_t d : c.levels) save.u8(at.e + d, kKnown.level);
        const AttributeSearch s = search(save);
        if (!c.found) {
            EXPECT_EQ(s.status, SearchStatus::NoLevel) << c.levels.front();
            EXPECT_TRUE(s.lifeAndEnergy) << "what was found before the level stays";
            EXPECT_FALSE(s.level);
            continue;
        }
        EXPECT_EQ(s.status, SearchStatus::Complete) << c.levels.front();
        EXPECT_EQ(s.record.lLevelPos, at.e + *c.found);
    }
}

// Strength is a 16-bit value searched at E+11 through E+18. A miss gives NoStrength, while the
// level found before it is still reported.
TEST_F(AttributeSearchTest, StrengthIsLookedForFromE11ToE18) {
    struct Case {
        std::int64_t at;
        std::optional<std::int64_t> found;
    };
    const Case cases[] = {{11, 11}, {18, 18}, {10, std::nullopt}, {19, std::nullopt}};
    for (const Case& c : cases) {
        Layout layout;
        layout.strengthAt = 20;  // out of reach: only the planted value can match
        SaveBuilder save = recordSave(layout);
        save.u16(layout.e + c.at, static_cast<std::uint16_t>(kKnown.strength));
        const AttributeSearch s = search(save);
        if (!c.found) {
            EXPECT_EQ(s.status, SearchStatus::NoStrength) << c.at;
            EXPECT_EQ(s.level, kKnown.level);
            EXPECT_FALSE(s.abilities);
            continue;
        }
        EXPECT_EQ(s.status, SearchStatus::Complete) << c.at;
        EXPECT_EQ(s.record.lStrPos, layout.e + *c.found);
    }

    // Two matches: the lower wins.
    Layout layout;
    layout.strengthAt = 16;
    SaveBuilder save = recordSave(layout);
    // Planting at E+12 also overwrites E+13, which is only filler in this layout, so the copy at
    // E+16 stays whole and the search must prefer E+12.
    save.u16(layout.e + 12, static_cast<std::uint16_t>(kKnown.strength));
    EXPECT_EQ(search(save).record.lStrPos, layout.e + 12);
}

// The maximum life at E+10 is read as one byte when the signed 16-bit life is below 256. Lives 255
// and -1 give 612 % 256 = 100, the low byte of 0x0264, while 256 and 32767 give the full 612.
TEST_F(AttributeSearchTest, MaximumLifeTakesOneByteBelowALifeOf256) {
    const Layout at;
    for (const auto& [life, maxLife] : {std::pair<std::int16_t, std::int32_t>{255, 612 % 256}, {256, 612},
                                        {-1, 612 % 256}, {0x7FFF, 612}}) {
        SaveBuilder save = recordSave(at);
        save.u16(at.e + 4, static_cast<std::uint16_t>(life));
        const AttributeSearch s = search(save);
        ASSERT_TRUE(s.lifeAndEnergy) << life;
        EXPECT_EQ(s.lifeAndEnergy->life, life);
        EXPECT_EQ(s.lifeAndEnergy->maxLife, maxLife) << life;
    }
}

// Each cut keeps only the first end bytes. Ending at E+3 still holds 40 9C, enough to match 40000,
// but the life after it cannot be read, so the status is Unreadable. Ending at E+6 holds the life
// but not the spirit, also Unreadable. Ending at E+36 keeps everything before the level byte, so
// the level search finds nothing and gives NoLevel.
TEST_F(AttributeSearchTest, ASaveShorterThanItsRecordedLengthStopsWhereItsBytesEnd) {
    const Layout at;
    const SaveBuilder whole = recordSave(at);
    // The slot was chosen at kLength bytes; the file now ends inside the record.
    for (const auto& [end, status] : {std::pair{at.e + 6, SearchStatus::Unreadable},
                                      {at.e + 3, SearchStatus::Unreadable},
                                      {at.e + at.levelAt, SearchStatus::NoLevel}}) {
        SaveBuilder cut(static_cast<std::size_t>(end), kFill);
        cut.bytes(0, std::span(whole.data().data(), static_cast<std::size_t>(end)));
        EXPECT_EQ(search(cut).status, status) << end;
    }
}

// sliderFor keeps the given maximum unless the stored value exceeds it, and lowers the minimum
// from 1 to the stored value when that is below 1. Large change and tick spacing are the given
// maximum over 10, at least 1: 25 gives 2, 9 gives 1, and 100 gives 10 even when the range widens
// to 150. levelRange spans 1..60 and widens the same way for level 0 and levels above 60.
TEST(AttributeControls, SlidersWidenToWhatIsStored) {
    struct Case {
        std::int16_t maximum, stored;
        SliderSetting expected;
    };
    const Case cases[] = {
        {25, 10, {1, 25, 2, 2, 10}},     {120, 120, {1, 120, 12, 12, 120}}, {9, 4, {1, 9, 1, 1, 4}},
        {100, 150, {1, 150, 10, 10, 150}}, {100, 0, {0, 100, 10, 10, 0}},   {100, -7, {-7, 100, 10, 10, -7}},
        {-5, 3, {1, 3, 1, 1, 3}},         {0, 0, {0, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        const SliderSetting s = sliderFor(c.maximum, c.stored);
        EXPECT_EQ(std::tie(s.minimum, s.maximum, s.largeChange, s.tickSpacing, s.value),
                  std::tie(c.expected.minimum, c.expected.maximum, c.expected.largeChange, c.expected.tickSpacing,
                           c.expected.value))
            << c.maximum << " / " << c.stored;
    }
    for (const auto& [level, min, max] : {std::tuple{30, 1, 60}, {0, 0, 60}, {61, 1, 61}, {255, 1, 255}}) {
        const SpinnerRange r = levelRange(static_cast<std::uint8_t>(level));
        EXPECT_EQ(std::pair(r.minimum, r.maximum), std::pair(min, max)) << level;
    }
}

// Entries that all pass. Level, spirit and stamina are numbers; the rest are text parsed when
// planning. Agility -43 checks a negative 16-bit value.
AttributeEntries goodEntries() {
    AttributeEntries e;
    e.level = 20;
    e.experience = "50000";
    e.life = "400";
    e.maxLife = "700";
    e.spirit = 80;
    e.stamina = 70;
    e.strength = "40";
    e.endurance = "41";
    e.wisdom = "42";
    e.agility = "-43";
    return e;
}

// Writes follow the order level, experience, life, spirit, stamina, maximum life, strength,
// endurance, wisdom, agility, each at its offset from the record's three positions. Agility -43 is
// stored as its 16-bit two's complement, 0xFFD5.
TEST(AttributeWritePlan, WritesTheTenValuesInOrder) {
    const AttributeRecord r{60000, 60040, 60014};
    const WritePlan plan = planAttributeWrite(r, goodEntries());
    EXPECT_FALSE(plan.refused);
    const std::vector<PlannedWrite> expected{
        {60040, 1, 20},  {60000, 4, 50000}, {60004, 2, 400}, {60006, 2, 80},
        {60008, 2, 70},  {60010, 2, 700},   {60014, 2, 40},  {60016, 2, 41},
        {60018, 2, 42},  {60020, 2, 0xFFD5},
    };
    EXPECT_EQ(plan.writes, expected);

    // The maximum life is written only when the new life is above 255.
    AttributeEntries low = goodEntries();
    low.life = "255";
    const WritePlan lowPlan = planAttributeWrite(r, low);
    // Life 255 drops the maximum-life write and leaves nine writes; 256 brings it back.
    ASSERT_EQ(lowPlan.writes.size(), 9u);
    for (const PlannedWrite& w : lowPlan.writes) EXPECT_NE(w.offset, 60010);
    low.life = "256";
    EXPECT_EQ(planAttributeWrite(r, low).writes.size(), 10u);
}

// Numeric entries are held to a byte or 16-bit range, and text must be a whole decimal number.
// Empty text, an exponent, a hex prefix, an inner space or letters are refused. Each refusal names
// the field's caption and plans no writes. The edge values then pass: experience 2147483647 with
// surrounding spaces, life 32767, strength -32768 and level 0.
TEST(AttributeWritePlan, AnyValueOutOfItsRangeRefusesTheWholeWrite) {
    struct Case {
        void (*spoil)(AttributeEntries&);
        const char* field;
    };
    const Case cases[] = {
        {[](AttributeEntries& e) { e.level = 256; }, "等级"},
        {[](AttributeEntries& e) { e.experience = "2147483648"; }, "经验值"},
        {[](AttributeEntries& e) { e.experience = "一万"; }, "经验值"},
        {[](AttributeEntries& e) { e.experience = "-1"; }, "经验值"},  // no protagonist has less than none
        {[](AttributeEntries& e) { e.life = "32768"; }, "生命"},
        {[](AttributeEntries& e) { e.life = ""; }, "生命"},
        {[](AttributeEntries& e) { e.spirit = 40000; }, "灵力"},
        {[](AttributeEntries& e) { e.stamina = -32769; }, "体力"},
        {[](AttributeEntries& e) { e.maxLife = "1e3"; }, "最大生命"},
        {[](AttributeEntries& e) { e.strength = "-32769"; }, "力量"},
        {[](AttributeEntries& e) { e.endurance = "0x10"; }, "耐力"},
        {[](AttributeEntries& e) { e.wisdom = "4 2"; }, "知慧"},
        {[](AttributeEntries& e) { e.agility = "abc"; }, "敏捷"},
        // The first refused value in writing order is the one reported.
        {[](AttributeEntries& e) { e.agility = "x"; e.life = "x"; }, "生命"},
    };
    for (const Case& c : cases) {
        AttributeEntries e = goodEntries();
        c.spoil(e);
        const WritePlan plan = planAttributeWrite({60000, 60040, 60014}, e);
        ASSERT_TRUE(plan.refused) << c.field;
        EXPECT_EQ(plan.refused->name, c.field);
        EXPECT_TRUE(plan.writes.empty()) << c.field;
    }
    AttributeEntries edges = goodEntries();
    edges.experience = " 2147483647 ";
    edges.life = "32767";
    edges.strength = "-32768";
    edges.level = 0;
    EXPECT_FALSE(planAttributeWrite({60000, 60040, 60014}, edges).refused);
}

// Applies the plan to a noise-filled 62000-byte file and checks that only the planned bytes
// changed. All values are little-endian: 50000 is 50 C3 00 00, life 400 is 90 01 and maximum life
// 700 is BC 02.
TEST(AttributeWritePlan, AppliedToTheFileChangesOnlyTheRecordsPlaces) {
    TempDir dir;
    const auto path = dir.path() / "0.sav";
    SaveBuilder save(62000);
    save.noise(3);
    save.writeTo(path);
    auto file = SaveFile::open(path);
    const WritePlan plan = planAttributeWrite({60000, 60040, 60014}, goodEntries());
    ASSERT_EQ(applyWrites(*file, plan.writes), PatchResult::Written);

    auto expected = save.data();
    auto put = [&expected](std::int64_t at, std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
    };
    put(60040, {20});
    put(60000, {0x50, 0xC3, 0x00, 0x00, 0x90, 0x01, 80, 0, 70, 0, 0xBC, 0x02});
    put(60014, {40, 0, 41, 0, 42, 0, 0xD5, 0xFF});
    EXPECT_EQ(readFileBytes(path), expected);

    // A write that fails stops the rest.
    const auto before = readFileBytes(path);
    // Each of the record's writes refused in turn, until a run has none left
    // to refuse: whatever went before it is undone.
    int refused = 0;
    for (int write = files::testing::kFirstValueWrite;; ++write) {
        files::testing::ScopedFailure failure(files::testing::Op::Write, write);
        const PatchResult result = applyWrites(*file, plan.writes);
        if (result == PatchResult::Written) break;
        EXPECT_EQ(result, PatchResult::WriteFailed) << write;
        EXPECT_EQ(readFileBytes(path), before) << write;
        ++refused;
    }
    // At least two refused runs means applyWrites made at least two separate writes to the file.
    EXPECT_GE(refused, 2) << "the record's places lie apart";
    // Puts the bytes back, so the shrink check starts from the same content as the failure runs.
    writeFileBytes(path, before);
    // A save that shrank after it was read, so that its last places are gone: nothing is written.
    const std::vector<std::uint8_t> cut(before.begin(), before.begin() + 60021);
    writeFileBytes(path, cut);
    // 60021 bytes end one byte into agility at 60020, so its 2-byte write has no place; PlaceGone
    // is returned and the shortened file is left as it was.
    EXPECT_EQ(applyWrites(*file, plan.writes), PatchResult::PlaceGone);
    EXPECT_EQ(readFileBytes(path), cut);
}

}  // namespace
