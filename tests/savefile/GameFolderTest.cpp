/*
 * Tests how a game folder path is normalised and checked, and how save slots in its Save folder
 * are listed and backed up. Each slot test writes slot files with `SaveBuilder` through the
 * fixture's `game` and must call `check()` (or `checkGameFolder`) before `listSlots` or
 * `chooseSlot` read `selection`. Fault injection makes folder listing fail after a set number of
 * entries, and a permissions test leaves the Save folder searchable but not readable. In both
 * cases the slots must still be found by trying each slot name in turn.
 */
#include <gtest/gtest.h>

#include "FileFaults.h"
#include "GameFolderFixture.h"
#include "SaveBuilder.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "backup/SlotBackup.h"
#include "savefile/GameFolder.h"

namespace fs = std::filesystem;
using files::testing::Op;
using files::testing::ScopedFailure;

namespace {

// Normalising adds a separator only when one is missing. An empty path becomes the separator
// alone, and spaces and non-ASCII characters are kept as given.
TEST(GameFolder, GetsOneSeparatorAtTheEnd) {
    const std::string sep(1, paths::kSeparator);
    EXPECT_EQ(normaliseGameFolder("/games/剑 三"), "/games/剑 三" + sep);
    EXPECT_EQ(normaliseGameFolder("/games/剑 三" + sep), "/games/剑 三" + sep);
    EXPECT_EQ(normaliseGameFolder(""), sep);
    EXPECT_EQ(normaliseGameFolder(" x "), " x " + sep) << "nothing is trimmed";
}

using SlotList = GameFolderFixture;

TEST_F(SlotList, CheckSetsTheFolderWhateverItFinds) {
    // The check fails for a folder that does not exist, yet still stores the normalised path in
    // `selection`, so a later check replaces it.
    EXPECT_FALSE(checkGameFolder(selection, (dir.path() / "elsewhere").string()));
    EXPECT_EQ(selection.GameFolder, normaliseGameFolder((dir.path() / "elsewhere").string()));
    check();
    EXPECT_EQ(selection.GameFolder, normaliseGameFolder(dir.typed()));
}

TEST_F(SlotList, ASaveFileInPlaceOfTheFolderPassesTheCheck) {
    // A plain file now stands where the Save folder was. The check still passes, but no slot is
    // found in it.
    fs::remove(dir.path() / "Save");
    SaveBuilder(1).writeTo(dir.path() / "Save");
    check();
    EXPECT_TRUE(listSlots(selection).empty());
}

TEST_F(SlotList, ListsSlotsZeroToNinetyEightInOrder) {
    // Slots 99 and 100 and the `.bak` name are written but never listed. Creation order does not
    // matter, because the result comes back ascending.
    for (int n : {98, 5, 0, 99, 100}) game.slot(n, SaveBuilder(10));
    SaveBuilder(10).writeTo(dir.path() / "Save" / "7.sav.bak");
    check();
    EXPECT_EQ(listSlots(selection), (std::vector<int>{0, 5, 98}));
}

// As it starts, or halfway through the folder's five entries (as when the
// folder goes or the disk errs while it is read).
TEST_F(SlotList, AFolderThatCannotBeListedIsAskedNameByName) {
    for (int n : {98, 5, 0, 99}) game.slot(n, SaveBuilder(10));
    SaveBuilder(10).writeTo(dir.path() / "Save" / "7.sav.bak");
    check();
    // With 0 passes the listing fails at once; with 5 it fails after all five entries (four slot
    // files and the `.bak`). Every case must give the same slots, and backing up slot 5 must still
    // work.
    for (int passes : {0, 1, 3, 5}) {
        SCOPED_TRACE(passes);
        ScopedFailure failure(Op::List, files::testing::AfterPasses{passes});
        std::vector<int> slots;
        EXPECT_NO_THROW(slots = listSlots(selection));
        EXPECT_EQ(slots, (std::vector<int>{0, 5, 98}));
        EXPECT_EQ(chooseSlot(selection, 5), SlotChoice::BackedUp);
    }
}

TEST_F(SlotList, ASaveFolderThatMayBeSearchedButNotReadShowsItsSlots) {
    SKIP_WITHOUT_POSIX_FILES();
    for (int n : {98, 5, 0}) game.slot(n, SaveBuilder(10));
    check();
    const auto save = dir.path() / "Save";
    // Write and search without read: known names can still be opened, but the folder cannot be
    // enumerated.
    fs::permissions(save, fs::perms::owner_write | fs::perms::owner_exec);
    std::vector<int> slots;
    SlotChoice chosen{};
    {
        const files::testing::ScopedUnprivileged player(dir.path());  // else a privileged run reads any folder
        EXPECT_NO_THROW(slots = listSlots(selection));
        chosen = chooseSlot(selection, 5);
    }
    // Full rights are restored before the checks so that the folder is left in its usual state
    // whatever the results.
    fs::permissions(save, fs::perms::owner_all);
    EXPECT_EQ(slots, (std::vector<int>{0, 5, 98}));
    EXPECT_EQ(chosen, SlotChoice::BackedUp);
}

}  // namespace
