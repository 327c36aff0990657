#include <gtest/gtest.h>

#include <limits>

#include "SaveBuilder.h"
#include "TempDir.h"
#include "savefile/SavePatch.h"

namespace {

// A run stands where the save holds its bytes, in a file and in memory
// alike; one with no bytes stands wherever it was held, also in an empty
// save, and takes no byte to compare.
TEST(LoadedBytes, StandsInAFileAsInMemoryAndAnEmptyRunTakesNoCompare) {
    TempDir dir;
    const auto path = dir.path() / "0.sav";
    const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t> some{1, 2, 3, 4};
    const std::vector<std::uint8_t> changed{1, 2, 9, 4};
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>& save;
        std::int64_t offset;
        std::int64_t length;
        bool stands;
    };
    const Case cases[] = {
        {"empty run in an empty save", none, 0, 0, true},
        {"empty run inside", some, 2, 0, true},
        {"empty run at the end", some, 4, 0, true},
        {"whole save", some, 0, 4, true},
        {"a byte changed", changed, 1, 2, false},
        {"beside the change", changed, 3, 1, true},
        {"past the end", some, 2, 4, false},
        {"negative length", some, 0, -1, false},
    };
    for (const Case& c : cases) {
        LoadedBytes loaded;
        std::vector<std::uint8_t> held = some;
        held.resize(8, 0);  // bytes read past what the save holds now
        loaded.keep(ByteWindow(0, held), c.offset, c.length);
        writeFileBytes(path, c.save);
        auto file = SaveFile::open(path);
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(loaded.standIn(*file), c.stands) << c.name;
        EXPECT_EQ(loaded.standIn(MemorySource(c.save)), c.stands) << c.name;
    }
    EXPECT_TRUE(ByteWindow().matches(0, {}));
    EXPECT_FALSE(ByteWindow().matches(1, {}));
}

// A place at the far ends of the offsets is refused like any place outside
// the save, whatever follows it, and the save is left as it was.
TEST(ApplyWrites, RefusesPlacesAtTheFarEndsOfTheOffsets) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    TempDir dir;
    const auto path = dir.path() / "0.sav";
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::vector<PlannedWrite>> plans = {
        {{kMax - 1, 4, 0xAABBCCDD}, {0, 1, 0x11}},
        {{kMax - 7, 4, 0}, {kMax - 3, 4, 0}},  // following on, up to the last offset
        {{kMin + 1, 4, 0}},
        {{kMin, 2, 0}, {kMin + 2, 2, 0}},
        {{2, 2, 0x99}, {kMax, 1, 0}},
    };
    for (std::size_t i = 0; i < plans.size(); ++i) {
        writeFileBytes(path, bytes);
        auto file = SaveFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(applyWrites(*file, plans[i]), PatchResult::PlaceGone) << "plan " << i;
        EXPECT_EQ(readFileBytes(path), bytes) << "plan " << i;
    }
    EXPECT_FALSE(ByteWindow(kMin + 1, {}).holds(kMin + 1, 4));
    EXPECT_FALSE(ByteWindow(kMin + 1, bytes).holds(kMax, 1));
    EXPECT_TRUE(ByteWindow(kMin + 1, bytes).holds(kMin + 5, 4));
    EXPECT_FALSE(ByteWindow(kMin + 1, bytes).holds(kMin + 6, 4));
}

// A write must lie inside the bytes its load kept, or past where the save
// ended when they were read (the place is then gone). Outside them it is the
// program's fault, reported as that before anything else and never as a
// changed save; nothing is written. Nothing kept asks nothing.
TEST(ApplyWrites, AWriteOutsideTheKeptBytesIsTheProgramsFault) {
    TempDir dir;
    const auto path = dir.path() / "0.sav";
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<std::uint8_t> longer = bytes;
    longer.resize(10, 0);
    std::vector<std::uint8_t> changed = bytes;
    changed[3] = 0x7F;
    struct Run {
        std::int64_t base;  // of the bytes read, which hold the save's bytes from there on
        std::int64_t offset, length;
    };
    struct Case {
        const char* name;
        std::vector<Run> kept;
        PlannedWrite write;
        const std::vector<std::uint8_t>& now;
        PatchResult result;
    };
    const Case cases[] = {
        {"inside", {{0, 2, 4}}, {2, 4, 0}, bytes, PatchResult::Written},
        {"one byte past the run", {{0, 2, 4}}, {5, 2, 0}, bytes, PatchResult::Unread},
        {"before the run", {{0, 2, 4}}, {1, 1, 0}, bytes, PatchResult::Unread},
        {"outside, in a changed save", {{0, 2, 4}}, {6, 1, 0}, changed, PatchResult::Unread},
        {"inside, in a changed save", {{0, 2, 4}}, {2, 1, 0}, changed, PatchResult::Changed},
        {"across two runs", {{0, 2, 4}, {0, 6, 2}}, {5, 2, 0}, bytes, PatchResult::Written},
        {"a run overlapping another", {{0, 1, 6}, {0, 2, 1}}, {6, 1, 0}, bytes, PatchResult::Written},
        {"past the end the run met", {{6, 6, 4}}, {7, 2, 0}, bytes, PatchResult::PlaceGone},
        {"past that end, in a longer save", {{6, 6, 4}}, {7, 2, 0}, longer, PatchResult::Changed},
        {"nothing kept", {}, {0, 1, 0}, bytes, PatchResult::Written},
    };
    for (const Case& c : cases) {
        LoadedBytes loaded;
        for (const Run& r : c.kept)
            loaded.keep(ByteWindow(r.base, std::vector(bytes.begin() + r.base, bytes.end())), r.offset, r.length);
        writeFileBytes(path, c.now);
        std::vector<std::uint8_t> expected = c.now;
        if (c.result == PatchResult::Written)
            for (int i = 0; i < c.write.width; ++i) expected[static_cast<std::size_t>(c.write.offset + i)] = 0;
        const std::vector<PlannedWrite> writes{c.write};
        if (!c.kept.empty()) {
            EXPECT_EQ(loaded.covers(writes), c.result != PatchResult::Unread) << c.name;
        }
        EXPECT_EQ(patchSave(path, loaded, writes), c.result) << c.name;
        EXPECT_EQ(readFileBytes(path), expected) << c.name;
    }
}

}  // namespace
