#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "TempDir.h"
#include "backup/SlotBackup.h"
#include "items/Inventory.h"
#include "protagonist/SpecialNames.h"
#include "money/Compendium.h"
#include "savefile/Journal.h"
#include "money/Money.h"
#include "savefile/SavePatch.h"

namespace fs = std::filesystem;
using files::testing::Op;

namespace {

const Journal kJournal{"3.sav", 70000, {{60000, {1, 2, 3, 4}, {9, 8, 7, 6}}, {60010, {5}, {0}}}};

TEST(JournalBytes, ComeBackAsTheyWentAndNoCutOrChangedCopyPasses) {
    const std::vector<std::uint8_t> bytes = encodeJournal(kJournal);
    EXPECT_EQ(decodeJournal(bytes), kJournal);
    // A crash while the journal was written leaves any prefix of it.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(decodeJournal(std::span(bytes).first(length))) << length << " bytes";
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto changed = bytes;
        changed[at] ^= 0x40;
        EXPECT_FALSE(decodeJournal(changed)) << "byte " << at << " changed";
    }
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decodeJournal(longer));
}

TEST(JournalPath, LivesInTheBackupFolderForASaveAndForTheCompendium) {
    const fs::path game = files::pathFromUtf8("/游戏 目录");
    EXPECT_EQ(journalPathFor(game / "Save" / "3.sav"), game / "Back-Up" / "3.sav.journal");
    EXPECT_EQ(journalPathFor(game / "SAVE" / "12.SAV"), game / "Back-Up" / "12.SAV.journal");
    EXPECT_EQ(journalPathFor(game / "Fame.dat"), game / "Back-Up" / "Fame.dat.journal");
}

class JournalFolder : public ::testing::Test {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    SaveSelection selection{normaliseGameFolder(dir.typed()), "3.sav", 70000};
    SaveBuilder save = SaveBuilder(70000).noise(3).moneyBlock(57000, 200);
    fs::path journal = dir.path() / "Back-Up" / "3.sav.journal";

    void SetUp() override {
        game.slot(3, save);
        fs::create_directory(dir.path() / "Back-Up");
    }
    [[nodiscard]] std::vector<std::uint8_t> at(std::int64_t offset, std::size_t length) const {
        return {save.data().begin() + offset, save.data().begin() + offset + static_cast<std::ptrdiff_t>(length)};
    }
    // A journal of two places as a run that stopped would have left it.
    [[nodiscard]] Journal leftover() const {
        return {"3.sav", 70000, {{60000, at(60000, 4), {9, 8, 7, 6}}, {60100, at(60100, 2), {0xAA, 0xBB}}}};
    }
    // Which of the journal's new bytes the save holds.
    void savedWith(bool first, bool second, const Journal& j) {
        SaveBuilder now = save;
        if (first) now.bytes(60000, j.places[0].after);
        if (second) now.bytes(60100, j.places[1].after);
        now.writeTo(game.savePath(3));
    }
};

TEST_F(JournalFolder, TheCheckPutsBackOldBytesOnlyWhereTheJournalFitsTheSave) {
    struct Case {
        const char* what;
        bool first, second;
        std::function<void(std::vector<std::uint8_t>&)> touch;  // on the save after the run stopped
        std::vector<RecoveryNote> notes;
        bool restored, journalStays;
    };
    const std::vector<RecoveryNote> rolledBack{{"3.sav", Recovery::RolledBack}};
    const std::vector<RecoveryNote> kept{{"3.sav", Recovery::Kept}};
    const Case cases[] = {
        {"stopped before the first value", false, false, nullptr, {}, true, false},
        {"stopped between the values", true, false, nullptr, rolledBack, true, false},
        {"stopped before the journal went", true, true, nullptr, rolledBack, true, false},
        {"changed since, at a place", true, false, [](auto& b) { b[60101] = 0x11; }, kept, false, true},
        {"grown since", true, true, [](auto& b) { b.push_back(0); }, kept, false, true},
        {"shrunk since", true, true, [](auto& b) { b.resize(60050); }, kept, false, true},
    };
    for (const Case& c : cases) {
        const Journal j = leftover();
        savedWith(c.first, c.second, j);
        auto bytes = readFileBytes(game.savePath(3));
        if (c.touch) c.touch(bytes);
        writeFileBytes(game.savePath(3), bytes);
        writeFileBytes(journal, encodeJournal(j));

        EXPECT_EQ(recoverUnfinishedEdits(selection), c.notes) << c.what;
        EXPECT_EQ(readFileBytes(game.savePath(3)), c.restored ? save.data() : bytes) << c.what;
        EXPECT_EQ(fs::exists(journal), c.journalStays) << c.what;
        fs::remove(journal);
    }
}

TEST_F(JournalFolder, ATornJournalIsDroppedAndNothingIsWritten) {
    const auto bytes = encodeJournal(leftover());
    savedWith(true, false, leftover());  // cannot happen with a torn journal; shows nothing is put back
    const auto before = readFileBytes(game.savePath(3));
    writeFileBytes(journal, std::span(bytes).first(bytes.size() - 1));
    EXPECT_EQ(recoverUnfinishedEdits(selection), std::vector<RecoveryNote>{});
    EXPECT_EQ(readFileBytes(game.savePath(3)), before);
    EXPECT_FALSE(fs::exists(journal));
}

TEST_F(JournalFolder, AWriteFirstUndoesALeftoverAndWritesNothingItself) {
    savedWith(true, false, leftover());
    writeFileBytes(journal, encodeJournal(leftover()));
    const PlannedWrite writes[] = {{61000, 2, 0x1234}};
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::Recovered);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::Written) << "the next try goes through";
}

TEST_F(JournalFolder, AJournalThatNoLongerFitsStopsEveryWriteAndIsKept) {
    savedWith(true, false, leftover());
    writeFileBytes(dir.path() / "Save" / "3.sav", [&] {
        auto b = readFileBytes(game.savePath(3));
        b[60101] = 0x11;
        return b;
    }());
    writeFileBytes(journal, encodeJournal(leftover()));
    const auto before = readFileBytes(game.savePath(3));
    const PlannedWrite writes[] = {{61000, 2, 0x1234}};
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::JournalKept);
    EXPECT_EQ(readFileBytes(game.savePath(3)), before);
    EXPECT_TRUE(fs::exists(journal));
    // Restore replaces the save, and the journal with it.
    SaveBuilder(70000, 0x42).writeTo(game.backupPath(3));
    EXPECT_EQ(restoreSlot(selection), RestoreResult::Restored);
    EXPECT_FALSE(fs::exists(journal));
}

TEST_F(JournalFolder, StrayCopiesOfAKilledRunAreRemovedAndNothingElse) {
    const fs::path strays[] = {dir.path() / "Back-Up" / "3.sav.0123456789abcdef.partial",
                               dir.path() / "Save" / "3.sav.fedcba9876543210.partial",
                               dir.path() / "Fame.dat.00000000000000aa.partial"};
    const fs::path kept[] = {dir.path() / "Back-Up" / "3.sav.partial", dir.path() / "Save" / "notes.txt",
                             dir.path() / "Save" / "3.sav.0123.partial"};
    for (const auto& p : strays) writeFileBytes(p, std::vector<std::uint8_t>{1});
    for (const auto& p : kept) writeFileBytes(p, std::vector<std::uint8_t>{2});
    EXPECT_EQ(recoverUnfinishedEdits(selection), std::vector<RecoveryNote>{});
    for (const auto& p : strays) EXPECT_FALSE(fs::exists(p)) << p;
    for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

// Two handles on one save stand for two copies of the program: flock and
// LockFileEx both keep a second handle out, in one process as in two.
TEST_F(JournalFolder, ASecondWriterWaitsForTheFirstOrIsToldTheSaveIsBusy) {
    auto first = files::File::openExisting(game.savePath(3));
    ASSERT_TRUE(first && first->lockForWriting());
    const PlannedWrite writes[] = {{61000, 2, 0x1234}};
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::Busy);
    EXPECT_EQ(runMoneyCommand(selection, "9"), PatchResult::Busy);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data()) << "nothing written while busy";
    SaveBuilder(70000, 0x42).writeTo(game.backupPath(3));
    EXPECT_EQ(restoreSlot(selection), RestoreResult::Busy);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::Busy);
    EXPECT_EQ(readFileBytes(game.backupPath(3)), SaveBuilder(70000, 0x42).data()) << "no backup of a save being written";

    // Let go while the second waits: it goes on and writes.
    std::thread release([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.reset();
    });
    const PatchResult waited = patchSave(game.savePath(3), {}, writes);
    release.join();
    EXPECT_EQ(waited, PatchResult::Written);
    EXPECT_EQ(readFileBytes(game.savePath(3)), SaveBuilder(save).u16(61000, 0x1234).data());
}

TEST_F(JournalFolder, BackupsMayRunSideBySideButNeverBesideAWriter) {
    auto reader = files::File::openForReading(game.savePath(3));
    ASSERT_TRUE(reader && reader->lockForCopying());
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    const PlannedWrite writes[] = {{61000, 2, 0x1234}};
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::Busy);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

TEST_F(JournalFolder, NoJournalMeansNoWrite) {
    fs::remove(dir.path() / "Back-Up");
    writeFileBytes(dir.path() / "Back-Up", std::vector<std::uint8_t>{1});  // a file where the folder goes
    const PlannedWrite writes[] = {{61000, 2, 0x1234}, {61010, 4, 7}};
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::NoJournal);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

// Every step of each command, cut short there as by a crash: the save is as
// it was or fully changed once the next run has checked the folder, and no
// journal or temporary file is left.
struct KillCase {
    const char* name;
    std::function<void(const SaveSelection&)> command;
    fs::path target;  // relative to the game folder
};

class KilledRun : public JournalFolder {
protected:
    void SetUp() override {
        JournalFolder::SetUp();
        save.moneyBlock(57000, 40000).signature(59000, kNameBlock);  // money of two bytes
        game.slot(3, save);
        SaveBuilder(70000, 0x42).writeTo(game.backupPath(3));
        SaveBuilder(1500, 0x07).writeTo(dir.path() / "Fame.dat");
    }
    // Every entry but the backup history, where a slot choice keeps a copy of
    // the backup it replaces (checked apart).
    [[nodiscard]] std::vector<fs::path> entries() const {
        std::vector<fs::path> all;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.path().parent_path().filename() != "history" && e.path().filename() != "history")
                all.push_back(e.path());
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_F(KilledRun, LeavesTheFileOldOrNewAndNoStrayFile) {
#ifdef _WIN32
    GTEST_SKIP() << "the child of a death test re-runs the test from its start on Windows, in a folder of its own";
#else
    // Forked where it stands, so the child works in this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const KillCase cases[] = {
        {"money", [](const SaveSelection& s) { (void)runMoneyCommand(s, "65000"); }, "Save/3.sav"},
        {"name",
         [](const SaveSelection& s) {
             auto save = SaveFile::open(files::pathFromUtf8(s.GameFolder) / "Save" / "3.sav");
             if (save) (void)changeSpecialName(*save, s.SaveLength, 2, 1);
         },
         "Save/3.sav"},
        {"picks",
         [](const SaveSelection& s) {
             const std::vector<InventoryRow> picked = {{60200, 0x0123, 9}, {60220, 0x0124, 3}};
             (void)writePicks(files::pathFromUtf8(s.GameFolder) / "Save" / "3.sav", {}, picked);
         },
         "Save/3.sav"},
        {"compendium", [](const SaveSelection& s) { (void)fillCompendium(s); }, "Fame.dat"},
        {"restore", [](const SaveSelection& s) { (void)restoreSlot(s); }, "Save/3.sav"},
        {"slot choice", [](const SaveSelection& s) { SaveSelection own = s; (void)chooseSlot(own, 3); }, "Back-Up/3.sav"},
    };
    for (const KillCase& c : cases) {
        const fs::path target = dir.path() / c.target;
        const auto fresh = [&] {
            game.slot(3, save);
            SaveBuilder(70000, 0x42).writeTo(game.backupPath(3));
            SaveBuilder(1500, 0x07).writeTo(dir.path() / "Fame.dat");
        };
        fresh();
        const auto before = readFileBytes(target);
        const auto layout = entries();
        int steps = 0;
        {
            files::testing::ScopedSteps counting;
            c.command(selection);
            steps = counting.taken();
        }
        const auto after = readFileBytes(target);
        ASSERT_NE(after, before) << c.name << ": the command changes its file";
        ASSERT_GT(steps, 2) << c.name;
        RecordProperty(std::string(c.name) + " steps", steps);
        for (int n = 1; n <= steps; ++n) {
            fresh();
            EXPECT_EXIT(
                {
                    files::testing::ScopedSteps stop(n);
                    c.command(selection);
                    std::_Exit(0);
                },
                ::testing::ExitedWithCode(files::testing::kStoppedAtStep), "")
                << c.name << " stopped at step " << n;
            (void)recoverUnfinishedEdits(selection);
            const auto now = readFileBytes(target);
            EXPECT_TRUE(now == before || now == after) << c.name << " stopped at step " << n << ": neither old nor new";
            EXPECT_EQ(entries(), layout) << c.name << " stopped at step " << n << ": a file left or lost";
            const fs::path history = dir.path() / "Back-Up" / "history";
            if (fs::exists(history)) {
                for (const auto& copy : fs::directory_iterator(history))
                    EXPECT_EQ(readFileBytes(copy.path()), before)
                        << c.name << " stopped at step " << n << ": a history copy that is not the old backup";
                fs::remove_all(history);
            }
        }
    }
#endif
}

}  // namespace
