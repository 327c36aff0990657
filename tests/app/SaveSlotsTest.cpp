/*
 * Runs the slot logic with no window: normaliseGameFolder, checkGameFolder setting
 * SaveSelection.GameFolder, listSlots reading the Save folder, chooseSlot recording the file name
 * and length and copying the save to Back-Up, and restoreSlot copying that backup back. Every test
 * builds a game folder in a temporary folder with GameFolderBuilder and SaveBuilder, and calls
 * checkGameFolder first, because the other calls take the folder from the selection. ScopedFailure
 * makes one file operation fail, so that the result enum and the files left on disk can both be
 * checked.
 */
#include <gtest/gtest.h>

#include "SaveBuilder.h"
#include "TempDir.h"
#include "app/SaveSlots.h"
#include "savefile/FileSystem.h"
#include "savefile/Money.h"

namespace fs = std::filesystem;
using fsl::testing::Op;
using fsl::testing::ScopedFailure;

namespace {

// Exactly one separator ends the folder whether or not the input has one; an empty string becomes
// a lone separator, and spaces are kept.
TEST(GameFolder, GetsOneSeparatorAtTheEnd) {
    const std::string sep(1, paths::kSeparator);
    EXPECT_EQ(normaliseGameFolder("/games/剑 三"), "/games/剑 三" + sep);
    EXPECT_EQ(normaliseGameFolder("/games/剑 三" + sep), "/games/剑 三" + sep);
    EXPECT_EQ(normaliseGameFolder(""), sep);
    EXPECT_EQ(normaliseGameFolder(" x "), " x " + sep) << "nothing is trimmed";
}

// game is built on dir.path(), so dir must stay declared before it: members are initialised in
// declaration order.
class Slots : public ::testing::Test {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    SaveSelection selection;

    void check() { ASSERT_TRUE(checkGameFolder(selection, dir.typed())); }
};

TEST_F(Slots, CheckSetsTheFolderWhateverItFinds) {
    // A check that fails still sets GameFolder, to the normalised folder it was given.
    EXPECT_FALSE(checkGameFolder(selection, (dir.path() / "elsewhere").string()));
    EXPECT_EQ(selection.GameFolder, normaliseGameFolder((dir.path() / "elsewhere").string()));
    check();
    EXPECT_EQ(selection.GameFolder, normaliseGameFolder(dir.typed()));
}

TEST_F(Slots, ASaveFileInPlaceOfTheFolderPassesTheCheck) {
    // A file named Save in the folder's place passes the check but gives no slots.
    fs::remove(dir.path() / "Save");
    SaveBuilder(1).writeTo(dir.path() / "Save");
    check();
    EXPECT_TRUE(listSlots(selection).empty());
}

TEST_F(Slots, ListsSlotsZeroToNinetyEightInOrder) {
    // Slots 99 and 100 and a .bak file are left out; the rest come back sorted, whatever order
    // they were written in.
    for (int n : {98, 5, 0, 99, 100}) game.slot(n, SaveBuilder(10));
    SaveBuilder(10).writeTo(dir.path() / "Save" / "7.sav.bak");
    check();
    EXPECT_EQ(listSlots(selection), (std::vector<int>{0, 5, 98}));
}

TEST_F(Slots, NamesAreMatchedWithoutRegardToLetterCase) {
    fs::rename(dir.path() / "Save", dir.path() / "SAVE");
    SaveBuilder save(100);
    // Folder and file names in other letter cases are still found; the selection records the
    // lower-case name 3.sav.
    save.noise(3).writeTo(dir.path() / "SAVE" / "3.SAV");
    check();
    EXPECT_EQ(listSlots(selection), std::vector<int>{3});
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    EXPECT_EQ(selection.SaveFileName, "3.sav");
    EXPECT_EQ(selection.SaveLength, 100);
    EXPECT_EQ(readFileBytes(game.backupPath(3)), save.data()) << "the backup takes the program's own letters";
}

TEST_F(Slots, ChoosingASlotRecordsItAndBacksItUp) {
    SaveBuilder save(4321);
    save.noise(1);
    game.slot(3, save);
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    EXPECT_EQ(selection.SaveFileName, "3.sav");
    EXPECT_EQ(selection.SaveLength, 4321);
    EXPECT_EQ(readFileBytes(game.backupPath(3)), save.data());
    // The backup is written under a .partial name, and a successful choice leaves no such file
    // behind.
    EXPECT_FALSE(fs::exists(game.backupPath(3).string() + ".partial"));
}

TEST_F(Slots, AMissingSaveRecordsNoLengthAndNoBackup) {
    game.slot(3, SaveBuilder(100));
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    // With the save gone, a second choice reports it missing and resets the length to 0, but keeps
    // the file name.
    fs::remove(game.savePath(3));
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::SaveMissing);
    EXPECT_EQ(selection.SaveFileName, "3.sav");
    EXPECT_EQ(selection.SaveLength, 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "Back-Up")) << "the backup folder is made before the save is sought";
}

TEST_F(Slots, AFailedBackupKeepsTheOlderOne) {
    SaveBuilder first(200, 0x11), second(300, 0x22);
    game.slot(3, first);
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    game.slot(3, second);
    // Whether the open, the copy or the rename fails, the backup of the first save (200 bytes)
    // stays whole, while the selection already records the new 300-byte save.
    for (Op op : {Op::Open, Op::Copy, Op::Rename}) {
        ScopedFailure failure(op);
        EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackupFailedOldKept) << static_cast<int>(op);
        EXPECT_EQ(selection.SaveLength, 300) << "the save is still recorded";
        EXPECT_EQ(readFileBytes(game.backupPath(3)), first.data());
        EXPECT_FALSE(fs::exists(game.backupPath(3).string() + ".partial"));
    }
}

TEST_F(Slots, ABackupFolderThatCannotBeMadeIsReported) {
    game.slot(3, SaveBuilder(200));
    check();
    // The backup folder cannot be made and there is no older backup, so the plain BackupFailed
    // result is expected rather than BackupFailedOldKept.
    ScopedFailure failure(Op::CreateFolder);
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackupFailed);
    EXPECT_FALSE(fs::exists(dir.path() / "Back-Up"));
}

TEST_F(Slots, RestoreBringsBackTheLastChoice) {
    // Choose 3, change its money, choose 5, choose 3 again, restore: the change stays.
    SaveBuilder three(62000), five(62000);
    game.slot(3, three.moneyBlock(57000, 200)).slot(5, five.moneyBlock(57000, 50));
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    ASSERT_EQ(runMoneyCommand(selection, "99"), MoneyResult::Written);
    const auto changed = readFileBytes(game.savePath(3));
    // Choosing slot 3 again takes a fresh backup, which holds the money value 99, so the restore
    // brings back that state and not the save as first built.
    ASSERT_EQ(chooseSlot(selection, 5), SlotChoice::BackedUp);
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    ASSERT_EQ(runMoneyCommand(selection, "7"), MoneyResult::Written);
    EXPECT_EQ(restoreSlot(selection), RestoreResult::Restored);
    EXPECT_EQ(readFileBytes(game.savePath(3)), changed);
}

TEST_F(Slots, RestoreWithoutABackupLeavesTheSave) {
    SaveBuilder save(100, 0x33);
    game.slot(3, save);
    check();
    // The file name is set directly without chooseSlot, so no backup exists for it.
    selection.SaveFileName = "3.sav";
    EXPECT_EQ(restoreSlot(selection), RestoreResult::NoBackup);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

TEST_F(Slots, AFailedRestoreLeavesTheSaveAsItWas) {
    SaveBuilder original(100, 0x33), edited(120, 0x44);
    game.slot(3, original);
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    game.slot(3, edited);
    for (Op op : {Op::Open, Op::Copy, Op::Rename}) {
        ScopedFailure failure(op);
        EXPECT_EQ(restoreSlot(selection), RestoreResult::Failed);
        EXPECT_EQ(readFileBytes(game.savePath(3)), edited.data());
        EXPECT_FALSE(fs::exists(game.savePath(3).string() + ".partial"));
    }
    // The failures leave nothing behind that blocks a later restore.
    EXPECT_EQ(restoreSlot(selection), RestoreResult::Restored) << "and it can be pressed again";
    EXPECT_EQ(readFileBytes(game.savePath(3)), original.data());
}

TEST_F(Slots, RestoreReplacesASaveWhoseNameHasOtherLetters) {
    SaveBuilder original(100, 0x33);
    game.slot(3, original);
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    // The save gets upper-case letters after the backup was taken; the restore writes over that
    // file and does not add a 3.sav beside it.
    fs::rename(game.savePath(3), dir.path() / "Save" / "3.SAV");
    SaveBuilder(50, 0x99).writeTo(dir.path() / "Save" / "3.SAV");
    ASSERT_EQ(restoreSlot(selection), RestoreResult::Restored);
    EXPECT_EQ(readFileBytes(dir.path() / "Save" / "3.SAV"), original.data());
    EXPECT_EQ(entriesIn(dir.path() / "Save"), 1u) << "no second save beside it";
}

}  // namespace
