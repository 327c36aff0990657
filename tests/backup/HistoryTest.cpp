/*
 * Tests the save history: how history file names are written and parsed, how a slot's copies are
 * listed, and how restoring a copy first keeps the current save so the restore can be undone. It
 * also checks that the history is trimmed to kHistoryPerSlot while the first copy stays, how a
 * locked save is handled, and how the compendium is kept. The History fixture builds a game folder
 * in a temporary directory and checks it into a SaveSelection. Each test then calls the functions
 * under test and reads the "Back-Up/history" directory directly. Copies are told apart by the
 * money value each save carries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "SaveBuilder.h"
#include "TempDir.h"
#include "backup/History.h"
#include "money/Compendium.h"
#include "savefile/GameFolder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// kBlock lies inside the kLength bytes, so every save from saveWith has a readable money block,
// unlike the 10-byte file written in the listing test.
constexpr std::size_t kLength = 70000;
constexpr std::int64_t kBlock = 58000;

// A save whose money block shows `money`, so copies tell themselves apart.
Bytes saveWith(std::uint32_t money) { return SaveBuilder(kLength).noise(money).moneyBlock(kBlock, money).data(); }

// Each test starts with slot 3 holding a save with money 100, checked into selection.
class History : public ::testing::Test {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    // Filled by checkGameFolder in SetUp; every function under test reads the folder through it.
    SaveSelection selection;
    // May not exist until something is kept, which historyContents allows for.
    fs::path history = dir.path() / "Back-Up" / "history";

    void SetUp() override {
        writeFileBytes(game.savePath(3), saveWith(100));
        // A failed assertion here stops SetUp, so the test body runs against no selection.
        ASSERT_TRUE(checkGameFolder(selection, dir.typed()));
    }
    // As test 136 notes, choosing saves 1 and then 2 leaves 1 in the history and 2 as the backup.
    void choose(const Bytes& save) {
        writeFileBytes(game.savePath(3), save);
        ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    }
    // The prefix keeps other owners out: "30-…" does not start with "3-". Files come in directory
    // order, so callers compare them as a set.
    [[nodiscard]] std::vector<Bytes> historyContents(const std::string& stem = "3-") const {
        std::vector<Bytes> all;
        if (!fs::is_directory(history)) return all;
        for (const auto& e : fs::directory_iterator(history))
            if (e.path().filename().string().starts_with(stem)) all.push_back(readFileBytes(e.path()));
        return all;
    }
    // Looks a copy up by its contents, not its position, because history names carry the clock
    // time of the run. Unreadable entries are skipped so a directory is never read as a file.
    [[nodiscard]] const KeptCopy* holding(const std::vector<KeptCopy>& copies, const Bytes& bytes) const {
        for (const KeptCopy& c : copies)
            if (c.readable && readFileBytes(c.path) == bytes) return &c;
        return nullptr;
    }
};

TEST(HistoryNames, AreReadBackAsTheyAreWrittenAndNothingElseIs) {
    using namespace std::chrono;
    const sys_seconds evening = sys_days{2026y / 12 / 16} + 22h + 30min + 15s;
    const HistoryOwner slot3 = HistoryOwner::slot(3), fame = HistoryOwner::compendium();
    for (const auto& [owner, name] : {std::pair{slot3, historyName(slot3, evening, 7)},
                                      std::pair{fame, historyName(fame, evening, 7)}}) {
        SCOPED_TRACE(name);
        const auto stamp = parseHistoryName(name, owner);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->when, evening);
        EXPECT_EQ(stamp->sequence, 7);
    }
    // The sequence is padded to two digits, and the compendium's copies end in .dat, not .sav.
    EXPECT_EQ(historyName(fame, evening, 1), "Fame-20261216-223015-01.dat");
    const struct {
        const char* name;
        HistoryOwner owner;
    } foreign[] = {
        {"30-20261216-223015-01.sav", slot3},  // another slot sharing the first digit
        {"3-20261216-223015-01.sav", HistoryOwner::slot(30)},
        {"3-20261216-223015-01.dat", slot3},
        {"Fame-20261216-223015-01.sav", fame},
        {"3-20261316-223015-01.sav", slot3},  // no 13th month
        {"3-20260230-223015-01.sav", slot3},
        {"3-20261216-243015-01.sav", slot3},
        {"3-2026121-6223015-01.sav", slot3},
        {"3-mine.sav", slot3},
        {"3-20261216-223015-01.sav.5f3a.partial", slot3},
    };
    // Each name must fail: wrong owner or extension, an impossible date or hour, a misplaced
    // hyphen, free text, or a trailing partial suffix.
    for (const auto& f : foreign) EXPECT_FALSE(parseHistoryName(f.name, f.owner)) << f.name;
}

TEST_F(History, ListsTheBackupThenTheSlotsCopiesNewestFirstWithWhatTellsThemApart) {
    fs::create_directories(history);
    writeFileBytes(history / "3-20250101-080000-01.sav", saveWith(1));
    writeFileBytes(history / "3-20250301-080000-01.sav", saveWith(3));
    writeFileBytes(history / "3-20250301-080000-02.sav", saveWith(100));  // as the save is now
    writeFileBytes(history / "3-20250201-080000-01.sav", Bytes(10, 0));   // no money block
    fs::create_directory(history / "3-20250401-080000-01.sav");           // stands where a copy would
    // Other slots, the compendium and the player's own files are not this slot's.
    for (const char* other : {"30-20250501-080000-01.sav", "4-20250501-080000-01.sav", "Fame-20250501-080000-01.dat",
                              "3-mine.sav"})
        writeFileBytes(history / other, saveWith(9));
    writeFileBytes(game.backupPath(3), saveWith(50));
    fs::last_write_time(game.backupPath(3), fs::file_time_type::clock::now() - std::chrono::hours(24 * 800));

    const auto copies = listSlotCopies(selection, 3);
    struct Expected {
        std::string name;
        bool isBackup, readable;
        std::int64_t size;
        std::optional<std::uint32_t> money;
        bool same;
    };
    // The backup comes first, then history entries newest first, and the same second orders by
    // sequence (02 before 01). Only the 02 copy matches the current save (money 100), so only it
    // is sameAsNow.
    const Expected expected[] = {
        {"3.sav", true, true, kLength, 50, false},
        {"3-20250401-080000-01.sav", false, false, 0, std::nullopt, false},
        {"3-20250301-080000-02.sav", false, true, kLength, 100, true},
        {"3-20250301-080000-01.sav", false, true, kLength, 3, false},
        {"3-20250201-080000-01.sav", false, true, 10, std::nullopt, false},
        {"3-20250101-080000-01.sav", false, true, kLength, 1, false},
    };
    ASSERT_EQ(copies.size(), std::size(expected));
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(copies[i].name, expected[i].name);
        EXPECT_EQ(copies[i].isBackup, expected[i].isBackup);
        EXPECT_EQ(copies[i].readable, expected[i].readable);
        if (expected[i].readable) {
            EXPECT_EQ(copies[i].size, expected[i].size);
        }
        EXPECT_EQ(copies[i].money, expected[i].money);
        EXPECT_EQ(copies[i].sameAsNow, expected[i].same);
    }
    using namespace std::chrono;
    // The name's 08:00:00 is read as UTC, with no local-time shift.
    EXPECT_EQ(copies[2].when, sys_days{2025y / 3 / 1} + 8h) << "the time a name carries is UTC";
    ASSERT_TRUE(copies[0].when);
    EXPECT_GE(system_clock::now() - *copies[0].when, hours(24 * 799)) << "the backup's time is its last write";
    EXPECT_EQ(restoreSlotCopy(selection, 3, copies[1].path), CopyRestore::CopyGone);
    EXPECT_EQ(readFileBytes(game.savePath(3)), saveWith(100));
}

TEST_F(History, ARestoreKeepsTheSaveFirstSoItCanBeUndone) {
    choose(saveWith(1));
    choose(saveWith(2));                             // the history holds 1, the backup 2
    writeFileBytes(game.savePath(3), saveWith(3));  // an edit after the choice
    auto copies = listSlotCopies(selection, 3);
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_TRUE(copies[0].isBackup);
    EXPECT_EQ(copies[0].money, 2u);
    EXPECT_EQ(copies[1].money, 1u);

    // Before writing copy 1, the edited save (money 3) is kept, so the list grows from 2 entries
    // to 3.
    ASSERT_EQ(restoreSlotCopy(selection, 3, copies[1].path), CopyRestore::Restored);
    EXPECT_EQ(readFileBytes(game.savePath(3)), saveWith(1));
    copies = listSlotCopies(selection, 3);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(copies[0].isBackup);
    EXPECT_EQ(copies[1].money, 3u) << "the save as it was is the newest copy in the history";
    const KeptCopy* restored = holding(copies, saveWith(1));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->sameAsNow);
    EXPECT_EQ(readFileBytes(game.backupPath(3)), saveWith(2)) << "what 恢复 brings back is untouched";

    // Undone: the edit is back, and the copy it came from is not kept twice.
    ASSERT_EQ(restoreSlotCopy(selection, 3, copies[1].path), CopyRestore::Restored);
    EXPECT_EQ(readFileBytes(game.savePath(3)), saveWith(3));
    EXPECT_EQ(listSlotCopies(selection, 3).size(), 3u);
    const std::vector<Bytes> kept = historyContents(), want{saveWith(1), saveWith(3)};
    EXPECT_TRUE(std::is_permutation(kept.begin(), kept.end(), want.begin(), want.end()))
        << "the history holds the first copy and the edit, once each";
}

TEST_F(History, TheFirstCopyIsKeptWithRestoresMixedIn) {
    choose(saveWith(1000));
    // Every fourth choice also edits the save and restores the newest history copy, so that edit
    // is kept in the history as well.
    for (std::uint32_t i = 1; i <= kHistoryPerSlot + 5; ++i) {
        choose(saveWith(1000 + i));
        if (i % 4 == 0) {
            // Edit, then bring back the newest copy: the edit goes into the history too.
            writeFileBytes(game.savePath(3), saveWith(5000 + i));
            const auto copies = listSlotCopies(selection, 3);
            // at(1) is the newest history entry, just after the backup at index 0.
            ASSERT_EQ(restoreSlotCopy(selection, 3, copies.at(1).path), CopyRestore::Restored);
        }
    }
    const auto kept = historyContents();
    // The history is trimmed to exactly kHistoryPerSlot files for the slot.
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(kHistoryPerSlot));
    EXPECT_NE(std::find(kept.begin(), kept.end(), saveWith(1000)), kept.end()) << "the first copy stays";
    // The last i divisible by 4: if kHistoryPerSlot were 20, (20+5)/4 = 6 gives i = 24 and
    // saveWith(5024).
    const auto last = saveWith(5000 + 4 * ((kHistoryPerSlot + 5) / 4));
    EXPECT_NE(std::find(kept.begin(), kept.end(), last), kept.end()) << "the newest edit kept by a restore stays";
}

TEST_F(History, ABusySaveIsNeitherKeptNorReplaced) {
    choose(saveWith(1));
    choose(saveWith(2));
    const auto copies = listSlotCopies(selection, 3);
    // Holding this handle's write lock makes the save busy for the restore.
    auto other = files::File::openExisting(game.savePath(3));  // another copy of the program writing it
    ASSERT_TRUE(other && other->lockForWriting());
    EXPECT_EQ(restoreSlotCopy(selection, 3, copies.at(1).path), CopyRestore::Busy);
    EXPECT_EQ(readFileBytes(game.savePath(3)), saveWith(2));
    // The failed restore kept nothing; the history still holds only the copy left by the second
    // choice.
    EXPECT_EQ(historyContents().size(), 1u);

    // Let go while the restore waits: it goes on.
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.reset();
    });
    const CopyRestore waited = restoreSlotCopy(selection, 3, copies.at(1).path);
    release.join();
    EXPECT_EQ(waited, CopyRestore::Restored);
    EXPECT_EQ(readFileBytes(game.savePath(3)), saveWith(1));
}

TEST_F(History, TheCompendiumIsKeptBeforeItChangesOnceForTheSameBytes) {
    const fs::path fame = dir.path() / "Fame.dat";
    // With no Fame.dat there is nothing to keep.
    EXPECT_EQ(keepCompendium(selection), CompendiumKept::NothingToKeep) << "no file yet";
    const Bytes old = SaveBuilder(1500, 0x07).data();
    writeFileBytes(fame, old);
    ASSERT_EQ(keepCompendium(selection), CompendiumKept::Kept);
    // The fill changes the file, so the next keep has new contents to store.
    ASSERT_EQ(fillCompendium(selection), CompendiumOutcome(PatchResult::Written));
    const Bytes filled = readFileBytes(fame);
    EXPECT_EQ(keepCompendium(selection), CompendiumKept::Kept);
    // A second keep of unchanged contents stores no duplicate.
    EXPECT_EQ(keepCompendium(selection), CompendiumKept::NothingToKeep) << "the filled file is kept once";
    EXPECT_TRUE(listSlotCopies(selection, 3).empty()) << "no slot's copy";

    auto copies = listCompendiumCopies(selection);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(copies[0].sameAsNow);
    // Compendium copies carry no money value.
    EXPECT_FALSE(copies[0].money);
    const KeptCopy* original = holding(copies, old);
    ASSERT_TRUE(original);
    ASSERT_EQ(restoreCompendiumCopy(selection, original->path), CopyRestore::Restored);
    EXPECT_EQ(readFileBytes(fame), old);
    EXPECT_EQ(historyContents("Fame-").size(), 2u) << "the filled file was kept already";
}

}  // namespace
