/*
 * These tests cover a game folder that has a counterpart under local app data, where the game's
 * writes go when the folder is virtualized. checkGameFolder records the counterpart in
 * selection.StoreFolder. After that, slots are the union of both Save folders with the
 * counterpart's copy read first, and backups, journals, edits and restores use the counterpart.
 * The Store fixture plants both folders in a temporary directory and points the local app data
 * lookup at it. Each test calls check() before any command, since the commands go by the paths it
 * recorded.
 */
#include <gtest/gtest.h>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "backup/SlotBackup.h"
#include "money/Money.h"
#include "savefile/Journal.h"
#include "savefile/VirtualStore.h"

namespace fs = std::filesystem;

namespace {

// Every planted save is 62000 bytes of 0x11, with its money block at 57000.
constexpr std::int64_t kLength = 62000;
constexpr std::int64_t kBlock = 57000;

// The counterpart drops the drive (or the leading slash on POSIX) and places the remaining path
// under root/VirtualStore.
TEST(VirtualStore, CounterpartKeepsThePathWithoutItsDrive) {
    const fs::path root = files::pathFromUtf8("/home/玩家/AppData/Local");
#ifdef _WIN32
    const fs::path folder = files::pathFromUtf8("C:\\Program Files (x86)\\剑 三");
    const fs::path expected = root / "VirtualStore" / files::pathFromUtf8("Program Files (x86)\\剑 三");
#else
    const fs::path folder = files::pathFromUtf8("/opt/Program Files (x86)/剑 三");
    const fs::path expected = root / "VirtualStore" / files::pathFromUtf8("opt/Program Files (x86)/剑 三");
#endif
    EXPECT_EQ(virtualstore::counterpart(folder, root), expected);
}

// A game folder with its counterpart planted where the system keeps it: the
// real Save holds slots 2 and 3, the counterpart's copy of 2 other money and
// a slot 5 of its own, as after the game saved 2 and 5 under virtualization.
class Store : public ::testing::Test {
protected:
    // The members depend on being declared in this order: each initializer reads members declared
    // above it, real and local read dir, and store reads both.
    TempDir dir;
    fs::path real = dir.path() / "Program Files (x86)" / "剑 三";
    fs::path local = dir.path() / "AppData" / "Local";
    files::testing::ScopedLocalAppData planted{local};
    fs::path store = virtualstore::counterpart(real, local);
    SaveSelection selection;

    // The result of moneyBlock is moved out into the returned builder, so each call yields a save
    // with the given money at kBlock.
    static SaveBuilder save(int money) { return std::move(SaveBuilder(kLength, 0x11).moneyBlock(kBlock, money)); }

    // Slot 2 stands in both folders with different money (1000 in the real folder, 2222 in the
    // counterpart). That lets the tests tell which copy a command read or wrote.
    void SetUp() override {
        GameFolderBuilder(real).slot(2, save(1000)).slot(3, save(3000));
        GameFolderBuilder(store).slot(2, save(2222)).slot(5, save(5555));
    }
    // This fills selection from the real folder's UTF-8 path; the counterpart is found from it,
    // not given.
    void check() { ASSERT_TRUE(checkGameFolder(selection, files::utf8FromPath(real))); }
};

TEST_F(Store, TheGameFolderIsTakenAsTheGameSeesIt) {
    check();
    EXPECT_EQ(files::pathFromUtf8(selection.StoreFolder), store);
    EXPECT_EQ(listSlots(selection), (std::vector<int>{2, 3, 5})) << "the union of both save folders";
    struct Case {
        int slot;
        fs::path reads;
    };
    // Slots 2 and 5 read from the counterpart and slot 3 from the real folder. Slot 2 shows that
    // the counterpart's copy wins over the real one.
    for (const Case& c : {Case{2, store / "Save" / "2.sav"}, Case{3, real / "Save" / "3.sav"},
                          Case{5, store / "Save" / "5.sav"}}) {
        selection.SaveFileName = slotFileName(c.slot);
        EXPECT_EQ(paths::savePath(selection), c.reads) << "slot " << c.slot;
    }
    EXPECT_EQ(paths::backupFolder(selection), store / "Back-Up");
    // The compendium path follows where a Fame.dat exists. With none, it goes to the counterpart.
    // With only the real one, the real one is used. With both, the counterpart's wins.
    EXPECT_EQ(paths::compendiumPath(selection), store / "Fame.dat") << "a new compendium goes where the game's writes go";
    writeFileBytes(real / "Fame.dat", SaveBuilder(10).data());
    EXPECT_EQ(paths::compendiumPath(selection), real / "Fame.dat");
    writeFileBytes(store / "Fame.dat", SaveBuilder(10).data());
    EXPECT_EQ(paths::compendiumPath(selection), store / "Fame.dat");
}

TEST_F(Store, TheCopyIsEditedAndBackedUpInTheCounterpart) {
    const auto realBefore = readFileBytes(real / "Save" / "2.sav");
    check();
    // The backup is taken of the counterpart copy holding 2222, not of the real file holding 1000.
    ASSERT_EQ(chooseSlot(selection, 2), SlotChoice::BackedUp);
    EXPECT_EQ(readFileBytes(store / "Back-Up" / "2.sav"), save(2222).data());
    ASSERT_EQ(runMoneyCommand(selection, "999"), PatchResult::Written);
    // The expected bytes are the counterpart copy with 999 written as 16 bits at kMoneyAt inside
    // the block.
    EXPECT_EQ(readFileBytes(store / "Save" / "2.sav"), SaveBuilder(save(2222)).u16(kBlock + kMoneyAt, 999).data());
    EXPECT_EQ(readFileBytes(real / "Save" / "2.sav"), realBefore) << "the file the game no longer reads";
    EXPECT_FALSE(fs::exists(real / "Back-Up"));
    ASSERT_EQ(restoreSlot(selection), RestoreResult::Restored);
    EXPECT_EQ(readFileBytes(store / "Save" / "2.sav"), save(2222).data());
}

TEST_F(Store, ACounterpartWithoutTheGamesFilesIsNoneAndAFolderCheckedAgainForgetsIt) {
    check();
    ASSERT_FALSE(selection.StoreFolder.empty());
    // A counterpart holding only a Back-Up folder has none of the game's files. A second check
    // must then drop the StoreFolder recorded by the first, and paths fall back to the real
    // folder.
    fs::remove_all(store / "Save");
    fs::create_directories(store / "Back-Up");
    check();
    EXPECT_TRUE(selection.StoreFolder.empty());
    EXPECT_EQ(paths::backupFolder(selection), real / "Back-Up");
    EXPECT_EQ(listSlots(selection), (std::vector<int>{2, 3}));
}

// Here the counterpart holds only Fame.dat and a Save folder with slot 4, and the real Save folder
// is gone. The check still passes, and slot 4 alone is listed.
TEST_F(Store, ACompendiumAloneMakesTheCounterpartAndASaveFolderOnlyThereStillPassesTheCheck) {
    fs::remove_all(store / "Save");
    writeFileBytes(store / "Fame.dat", SaveBuilder(10).data());
    fs::remove_all(real / "Save");
    GameFolderBuilder(store).slot(4, save(4444));
    check();
    EXPECT_EQ(files::pathFromUtf8(selection.StoreFolder), store);
    EXPECT_EQ(listSlots(selection), (std::vector<int>{4}));
}

TEST_F(Store, WritesStayInTheCounterpart) {
    TempDir outside;
    std::error_code ec;
    // The counterpart's Back-Up is made a link to a folder outside. If the link cannot be made,
    // the test is skipped.
    fs::create_directory_symlink(outside.path(), store / "Back-Up", ec);
    if (!fs::is_symlink(store / "Back-Up")) GTEST_SKIP() << "no folder links here";
    check();
    EXPECT_NE(chooseSlot(selection, 2), SlotChoice::BackedUp);
    EXPECT_EQ(entriesIn(outside.path()), 0u) << "nothing written through the link";
}

// A run stopped halfway through an edit of `at`: the journal it left at
// `journal`, and the file holding the edit's new bytes.
void plantStoppedEdit(const fs::path& at, const fs::path& journal) {
    // This journals one place: the four bytes at 60000, recorded before the edit and set to {9, 8,
    // 7, 6} after. It adds a digest of everything outside that place over the full size, writes
    // the journal first and then the changed file. Rolling back must put the old four bytes back.
    const auto before = readFileBytes(at);
    Journal j{files::utf8FromPath(at.filename()), static_cast<std::int64_t>(before.size()),
              {{60000, {before.begin() + 60000, before.begin() + 60004}, {9, 8, 7, 6}}}};
    j.outside = *outsideDigest(MemorySource(before), j.size, j.places);
    fs::create_directories(journal.parent_path());
    writeFileBytes(journal, encodeJournal(j));
    auto after = before;
    std::copy(j.places[0].after.begin(), j.places[0].after.end(), after.begin() + 60000);
    writeFileBytes(at, after);
}

// Every journal goes under the counterpart in use, that of a save the game
// folder alone holds too; the check plays back those and also one left in the
// game folder's own Back-Up from before the counterpart came.
TEST_F(Store, JournalsLieInTheCounterpartAndOneFromBeforeItIsStillPlayedBack) {
    check();
    std::vector<fs::path> journals;
    {
        // Every journal file created during the two edits is recorded in the order it was made.
        files::testing::ScopedChanges seen([&](const files::FileChange& change) {
            if (change.op == files::FileOp::Create && change.path.extension() == ".journal") journals.push_back(change.path);
        });
        for (int slot : {2, 3}) {
            ASSERT_EQ(chooseSlot(selection, slot), SlotChoice::BackedUp);
            ASSERT_EQ(runMoneyCommand(selection, "999"), PatchResult::Written);
        }
    }
    EXPECT_EQ(journals, (std::vector<fs::path>{store / "Back-Up" / "2.sav.journal", store / "Back-Up" / "3.sav.journal"}));

    // These snapshots are taken before the stopped edits are planted, so they are the bytes a
    // rollback must restore.
    const auto copyOfTwo = readFileBytes(store / "Save" / "2.sav");
    const auto realThree = readFileBytes(real / "Save" / "3.sav");
    const auto realTwo = readFileBytes(real / "Save" / "2.sav");
    plantStoppedEdit(store / "Save" / "2.sav", store / "Back-Up" / "2.sav.journal");
    plantStoppedEdit(real / "Save" / "3.sav", store / "Back-Up" / "3.sav.journal");
    // This journal lies in the real folder's Back-Up, as one left before the counterpart existed.
    // It must still be found and played back.
    plantStoppedEdit(real / "Save" / "2.sav", real / "Back-Up" / "2.sav.journal");
    check();
    // The notes are compared in order: the counterpart's two journals first, then the one from the
    // real Back-Up.
    const std::vector<RecoveryNote> rolledBack{{"2.sav", Recovery::RolledBack}, {"3.sav", Recovery::RolledBack},
                                               {"2.sav", Recovery::RolledBack}};
    EXPECT_EQ(recoverUnfinishedEdits(selection), rolledBack);
    EXPECT_EQ(readFileBytes(store / "Save" / "2.sav"), copyOfTwo);
    EXPECT_EQ(readFileBytes(real / "Save" / "3.sav"), realThree);
    EXPECT_EQ(readFileBytes(real / "Save" / "2.sav"), realTwo) << "the journal from before the counterpart";
    // After playback the real Back-Up holds nothing, so the old journal has been removed, not
    // merely read.
    EXPECT_EQ(entriesIn(real / "Back-Up"), 0u);
    EXPECT_FALSE(fs::exists(store / "Back-Up" / "2.sav.journal"));
    EXPECT_FALSE(fs::exists(store / "Back-Up" / "3.sav.journal"));
}

// A restore of the copy the game reads, cut short, leaves its half-made copy
// beside it in the counterpart's Save; the check sweeps it there as in the game folder's.
TEST_F(Store, CopiesCutShortAreSweptFromTheCounterpartToo) {
    // Strays are named after a file, then sixteen hex digits, then .partial. The test puts them in
    // the counterpart's Save, the real Save and the counterpart's root.
    const fs::path strays[] = {store / "Save" / "2.sav.0123456789abcdef.partial",
                               real / "Save" / "3.sav.fedcba9876543210.partial",
                               store / "Fame.dat.00000000000000aa.partial"};
    for (const fs::path& stray : strays) SaveBuilder(40, 0x77).writeTo(stray);
    // This has no hex part, so the sweep must leave it in place.
    const fs::path kept = store / "Save" / "2.sav.partial";  // not a name the program makes
    SaveBuilder(40, 0x78).writeTo(kept);
    check();
    EXPECT_TRUE(recoverUnfinishedEdits(selection).empty());
    for (const fs::path& stray : strays) EXPECT_FALSE(fs::exists(stray)) << stray;
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(readFileBytes(store / "Save" / "2.sav"), save(2222).data());
}

// What Windows does at the game's first write in a protected folder: a save
// that stands only in a folder the player may not write is copied into the
// counterpart first, and the copy is what the editor changes.
TEST_F(Store, ASaveOnlyInAnUnwritableFolderIsCopiedIntoTheCounterpartFirst) {
    // The test removes write permission from the real 3.sav and its Save folder. Then, as an
    // unprivileged player, it expects choosing slot 3 to copy the save into the counterpart and
    // back it up there before the money edit.
    SKIP_WITHOUT_POSIX_FILES();
    const auto realBefore = readFileBytes(real / "Save" / "3.sav");
    fs::permissions(real / "Save" / "3.sav", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(real / "Save", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
        files::testing::ScopedUnprivileged player(dir.path());
        check();
        ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
        EXPECT_EQ(readFileBytes(store / "Save" / "3.sav"), realBefore);
        EXPECT_EQ(readFileBytes(store / "Back-Up" / "3.sav"), realBefore);
        ASSERT_EQ(runMoneyCommand(selection, "999"), PatchResult::Written);
    }
    // Write permission is given back to the real Save folder so the temporary directory can be
    // removed afterwards.
    fs::permissions(real / "Save", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(readFileBytes(real / "Save" / "3.sav"), realBefore);
    // Only the counterpart copy carries 999; the real 3.sav still holds 3000.
    EXPECT_EQ(readFileBytes(store / "Save" / "3.sav"), SaveBuilder(save(3000)).u16(kBlock + kMoneyAt, 999).data());
}

}  // namespace
