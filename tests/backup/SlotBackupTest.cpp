/*
 * Exercises slot choice, backup, history and restore against a temporary game folder built by the
 * fixture. Each test writes saves with SaveBuilder, calls check() to fill selection from the
 * folder, then drives chooseSlot, runMoneyCommand and restoreSlot and compares the bytes on disk.
 * ScopedFailure and ScopedActionAt make one file operation fail or run extra code while they are
 * in scope. The fault cases then check that the older backup or save stays in place and that no
 * temporary file is left. The link tests plant symbolic links inside the folder and require that
 * nothing outside it changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "FileFaults.h"
#include "GameFolderFixture.h"
#include "SaveBuilder.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "backup/SlotBackup.h"
#include "savefile/SaveFile.h"
#include "money/Money.h"

namespace fs = std::filesystem;
using files::testing::Op;
using files::testing::ScopedFailure;

namespace {

using Slots = GameFolderFixture;

TEST_F(Slots, NamesAreMatchedWithoutRegardToLetterCase) {
    // Only the folder's letters change, so finding the slot depends on names being matched without
    // regard to case.
    fs::rename(dir.path() / "Save", dir.path() / "SAVE");
    SaveBuilder save(100);
    save.noise(3).writeTo(dir.path() / "SAVE" / "3.SAV");
    check();
    EXPECT_EQ(listSlots(selection), std::vector<int>{3});
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    // The recorded name is the program's lower-case form, even though the file on disk is 3.SAV.
    EXPECT_EQ(selection.SaveFileName, "3.sav");
    EXPECT_EQ(selection.SaveLength, 100);
    EXPECT_EQ(readFileBytes(game.backupPath(3)), save.data()) << "the backup takes the program's own letters";
}

// Players on Windows type "\" or "/", with or without one at the end.
TEST_F(Slots, AFolderTypedWithEitherSeparatorWorks) {
    SaveBuilder save(300);
    save.noise(4);
    game.slot(3, save);
    // dir.typed() is the folder as a player would type it; forward turns every backslash into a
    // slash.
    std::string forward = dir.typed();
    std::replace(forward.begin(), forward.end(), '\\', '/');
    // Every platform tries the slash-only form with and without a trailing separator; only Windows
    // adds the backslash and mixed forms.
    std::vector<std::string> typings{forward, forward + "/"};
#ifdef _WIN32
    std::string back = forward;
    std::replace(back.begin(), back.end(), '/', '\\');
    std::string mixed = forward;
    // mixed swaps only the last separator for a backslash, so one path holds both kinds.
    mixed[mixed.rfind('/')] = '\\';
    typings.insert(typings.end(), {back, back + "\\", back + "/", mixed, mixed + "\\"});
#endif
    for (const std::string& typed : typings) {
        SCOPED_TRACE(typed);
        // Removing the backup folder each round means every typing has to create it again instead
        // of relying on an earlier pass.
        fs::remove_all(dir.path() / "Back-Up");
        SaveSelection chosen;
        ASSERT_TRUE(checkGameFolder(chosen, typed));
        EXPECT_EQ(listSlots(chosen), std::vector<int>{3});
        ASSERT_EQ(chooseSlot(chosen, 3), SlotChoice::BackedUp);
        EXPECT_EQ(readFileBytes(game.backupPath(3)), save.data());
    }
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
    // Exactly one entry is expected: the backup itself, with nothing left over beside it.
    EXPECT_EQ(entriesIn(dir.path() / "Back-Up"), 1u) << "no temporary file is left";
}

TEST_F(Slots, AMissingSaveRecordsNoLengthAndNoBackup) {
    game.slot(3, SaveBuilder(100));
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    // The first choice has already made the backup folder and backup; removing the save tests the
    // missing case on a later choice.
    fs::remove(game.savePath(3));
    // SaveMissing still records the file name but resets SaveLength to 0.
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::SaveMissing);
    EXPECT_EQ(selection.SaveFileName, "3.sav");
    EXPECT_EQ(selection.SaveLength, 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "Back-Up")) << "the backup folder is made before the save is sought";
}

TEST_F(Slots, AFailedBackupKeepsTheOlderOne) {
    // The two saves differ in both length and fill byte, so any mix-up between the old and new
    // backup shows in the compared bytes.
    SaveBuilder first(200, 0x11), second(300, 0x22);
    game.slot(3, first);
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    game.slot(3, second);
    const auto history = dir.path() / "Back-Up" / "history";
    // Each operation fails in turn for the whole chooseSlot call; every time, the first backup
    // must survive unchanged.
    for (Op op : {Op::Open, Op::Create, Op::Copy, Op::Rename}) {
        ScopedFailure failure(op);
        EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackupFailedOldKept) << static_cast<int>(op);
        EXPECT_EQ(selection.SaveLength, 300) << "the save is still recorded";
        EXPECT_EQ(readFileBytes(game.backupPath(3)), first.data());
        // fs::exists yields a bool, so the expected count is 1 or 2, depending on whether the
        // history folder was made before the failure.
        EXPECT_EQ(entriesIn(dir.path() / "Back-Up"), 1u + fs::exists(history)) << "no temporary file is left";
        if (fs::exists(history)) {
            EXPECT_EQ(entriesIn(history), 0u) << "the old backup went back to its place";
        }
    }
}

TEST_F(Slots, AFailedFirstBackupKeepsNoOlderOne) {
    game.slot(3, SaveBuilder(200, 0x11));
    check();
    // With no earlier backup the result is BackupFailed rather than BackupFailedOldKept, and the
    // backup folder must end empty.
    for (Op op : {Op::Create, Op::Copy, Op::Rename}) {
        ScopedFailure failure(op);
        EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackupFailed) << static_cast<int>(op);
        EXPECT_EQ(entriesIn(dir.path() / "Back-Up"), 0u);
    }
}

TEST_F(Slots, ABackupFolderThatCannotBeMadeIsReported) {
    game.slot(3, SaveBuilder(200));
    check();
    // Making the folder fails, so the backup folder must never appear.
    ScopedFailure failure(Op::CreateFolder);
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackupFailed);
    EXPECT_FALSE(fs::exists(dir.path() / "Back-Up"));
}

// Lists one slot's history copies by a "<slot>-" prefix and an exact length. The suffix after the
// slot number is 23 characters ("-" 1, date 8, "-" 1, time 6, "-" 1, sequence 2, ".sav" 4), so for
// slot 3 only 24-character names count. "3-mine.sav" and another slot's "30-..." are skipped.
std::vector<fs::path> historyOf(const fs::path& game, int slot) {
    std::vector<fs::path> found;
    const auto history = game / "Back-Up" / "history";
    // Returns empty when history is absent or is not a folder, for example when it is a plain
    // file.
    if (!fs::is_directory(history)) return found;
    for (const auto& entry : fs::directory_iterator(history)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(std::to_string(slot) + "-") && name.size() == std::to_string(slot).size() + 23)
            found.push_back(entry.path());
    }
    // Sorting by full path orders the copies by name, which here means slot, then time, then
    // sequence.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(HistoryName, CarriesTheSlotAndTheUtcTimeAndSortsByIt) {
    using namespace std::chrono;
    // A fixed UTC moment built from a calendar day plus hours, minutes and seconds.
    const sys_seconds evening = sys_days{2026y / 12 / 16} + 22h + 30min + 15s;
    struct Case {
        int slot;
        system_clock::time_point when;
        int sequence;
        const char* name;
    };
    // The cases show that milliseconds are dropped from the name and that the sequence is printed
    // as two digits (1 becomes 01). They also cover the date rolling over both at midnight and at
    // the turn of a year.
    const Case cases[] = {
        {3, evening, 1, "3-20261216-223015-01.sav"},
        {3, evening + 999ms, 2, "3-20261216-223015-02.sav"},
        {3, evening, 99, "3-20261216-223015-99.sav"},
        {3, evening + 1s, 1, "3-20261216-223016-01.sav"},
        {3, sys_days{2026y / 12 / 17} - 1s, 1, "3-20261216-235959-01.sav"},
        {3, sys_days{2027y / 1 / 1}, 1, "3-20270101-000000-01.sav"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        names.push_back(historyName(c.slot, c.when, c.sequence));
        EXPECT_EQ(names.back(), c.name);
    }
    // Every field has a fixed width and runs from largest unit to smallest, so string order
    // matches time order for one slot.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "a file manager lists them oldest first";
    // The slot number is not padded, so slot 0 and slot 98 give names of different widths.
    EXPECT_EQ(historyName(0, evening, 7), "0-20261216-223015-07.sav");
    EXPECT_EQ(historyName(98, evening, 7), "98-20261216-223015-07.sav");
}

TEST_F(Slots, ChoosingASlotAgainKeepsTheReplacedBackupUnlessItIsTheSame) {
    // Two pieces of the comparison, and a difference in the second only.
    SaveBuilder original(70000);
    original.noise(5);
    // lastByte starts as a copy of original; shorter is built with 69999 bytes and the same noise
    // seed.
    SaveBuilder lastByte = original, shorter(69999);
    // Flips the lowest bit of the final byte at index 69999, so only the end of the comparison
    // differs.
    lastByte.u8(69999, static_cast<std::uint8_t>(original.data()[69999] ^ 1));
    shorter.noise(5);
    struct Case {
        const char* edit;
        const SaveBuilder& next;
        bool kept;
    };
    // Only an identical replacement skips the history. A one-byte change or a one-byte shortening
    // keeps the replaced backup.
    const Case cases[] = {{"no change", original, false}, {"last byte", lastByte, true}, {"one byte shorter", shorter, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        fs::remove_all(dir.path() / "Back-Up");
        game.slot(3, original);
        check();
        ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
        game.slot(3, c.next);
        // before and after bracket the choice. The kept name must lie between the lowest sequence
        // (0) at before and the highest (99) at after.
        const auto before = std::chrono::system_clock::now();
        ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
        const auto after = std::chrono::system_clock::now();
        EXPECT_EQ(readFileBytes(game.backupPath(3)), c.next.data());
        const auto kept = historyOf(dir.path(), 3);
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(fs::exists(dir.path() / "Back-Up" / "history"), c.kept) << "the folder is made when first needed";
        if (!c.kept) continue;
        EXPECT_EQ(readFileBytes(kept[0]), original.data());
        const std::string name = kept[0].filename().string();
        EXPECT_GE(name, historyName(3, before, 0));
        EXPECT_LE(name, historyName(3, after, 99));
    }
}

TEST_F(Slots, TheHistoryKeepsTwentyPerSlotTheFirstAmongThem) {
    const auto history = dir.path() / "Back-Up" / "history";
    fs::create_directories(history);
    // Another slot's copy and a file of the player's own are not counted and stay.
    const SaveBuilder other(10, 0x77);
    // One name belongs to slot 30 and the other lacks the timestamp form, so neither counts toward
    // slot 3's limit and both must survive trimming.
    other.writeTo(history / "30-20000101-000000-01.sav");
    other.writeTo(history / "3-mine.sav");
    std::vector<SaveBuilder> saves;
    // kHistoryPerSlot + 6 saves, filled with bytes 1, 2, 3 and so on, so each copy can be
    // identified by its contents.
    for (int i = 0; i < kHistoryPerSlot + 6; ++i) saves.emplace_back(100, static_cast<std::uint8_t>(i + 1));
    check();
    // The first choice backs up saves[0] with no history. Each later choice moves the replaced
    // backup into history, so history receives one copy fewer than there are saves.
    for (const SaveBuilder& save : saves) {
        game.slot(3, save);
        ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    }
    const auto kept = historyOf(dir.path(), 3);
    // If 20 are kept from 26 saves, 25 copies went in and 5 were trimmed. The checks below pin
    // which ones.
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kHistoryPerSlot));
    EXPECT_EQ(readFileBytes(kept[0]), saves[0].data()) << "the oldest copy is never removed";
    // The newest 19 follow it; the current backup holds the last save.
    for (std::size_t i = 1; i < kept.size(); ++i)
        EXPECT_EQ(readFileBytes(kept[i]), saves[saves.size() - kept.size() + i - 1].data()) << kept[i];
    // kept[i] for i ≥ 1 is saves[size − kept + i − 1]. With 20 kept of 26, that is saves[6]
    // through saves[24], while saves[25] is the current backup.
    EXPECT_EQ(readFileBytes(game.backupPath(3)), saves.back().data());
    EXPECT_EQ(readFileBytes(history / "30-20000101-000000-01.sav"), other.data());
    EXPECT_EQ(readFileBytes(history / "3-mine.sav"), other.data());
}

// The clock moved between choices: the slot's first copy stays, at most 20
// are kept, and the copy just made is never the one removed.
TEST_F(Slots, TheFirstCopyStaysWhateverTheClockSays) {
    using namespace std::chrono;
    // Three fixed days, used as a normal time, an earlier one and a later one.
    const sys_days y2026 = 2026y / 12 / 16, y2020 = 2020y / 1 / 1, y2030 = 2030y / 6 / 1;
    struct Case {
        const char* what;
        bool oldHistory;                                // 20 copies named before the first was marked
        std::vector<system_clock::time_point> clocks;  // one choice each
    };
    std::vector<system_clock::time_point> steady;
    // 25 choices a minute apart build a full history before the clock jumps.
    for (int i = 0; i < 25; ++i) steady.push_back(y2026 + minutes(i));
    // Appends the jumped clock values after the steady run.
    auto then = [&steady](std::initializer_list<system_clock::time_point> more) {
        auto all = steady;
        all.insert(all.end(), more);
        return all;
    };
    const Case cases[] = {
        {"set back", false, then({y2020, y2020 + 1s, y2020 + 2s})},
        {"set forward, then back", false, then({y2030, y2030 + 1s, y2020, y2026 + 30min})},
        {"set back before the first copy", false, {y2026, y2020, y2020 + 1s, y2030}},
        {"set back on a history from before the mark", true, {y2020, y2020 + 1s, y2030, y2020 + 2s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path() / "Back-Up");
        const auto history = dir.path() / "Back-Up" / "history";
        // The backup from before any edit is the first to go into the history;
        // in an old history, the lowest name holds it.
        std::uint8_t fill = 1;
        const SaveBuilder first(100, fill++);
        fs::create_directories(history);
        // An old history holds kHistoryPerSlot copies named a second apart, with first under the
        // lowest name. The current backup is then yet another distinct save.
        if (c.oldHistory) {
            first.writeTo(history / historyName(3, y2026, 1));
            for (int i = 1; i < kHistoryPerSlot; ++i)
                SaveBuilder(100, fill++).writeTo(history / historyName(3, y2026 + seconds(i), 1));
        }
        (c.oldHistory ? SaveBuilder(100, fill++) : first).writeTo(game.backupPath(3));
        check();
        for (const auto& when : c.clocks) {
            const SaveBuilder next(100, fill++);
            // replaced is the backup that this choice is about to move into history.
            const auto replaced = readFileBytes(game.backupPath(3));
            game.slot(3, next);
            // when is passed as the clock for this choice, so its value names the history copy.
            ASSERT_EQ(chooseSlot(selection, 3, when), SlotChoice::BackedUp);
            const auto kept = historyOf(dir.path(), 3);
            EXPECT_LE(kept.size(), static_cast<std::size_t>(kHistoryPerSlot));
            std::vector<std::vector<std::uint8_t>> held;
            for (const auto& copy : kept) held.push_back(readFileBytes(copy));
            // Every save's bytes are unique, so a count of exactly 1 shows the copy is present and
            // not duplicated.
            EXPECT_EQ(std::count(held.begin(), held.end(), first.data()), 1) << "the first copy stays";
            EXPECT_EQ(std::count(held.begin(), held.end(), replaced), 1) << "the copy just made stays";
        }
        // Each choice adds one copy, and an old history adds kHistoryPerSlot more; the total is
        // capped. For example, the first case makes 28 and expects min(28, 20) when the cap is 20.
        const std::size_t made = (c.oldHistory ? kHistoryPerSlot : 0) + c.clocks.size();
        EXPECT_EQ(historyOf(dir.path(), 3).size(), std::min(made, static_cast<std::size_t>(kHistoryPerSlot)));
    }
}

TEST_F(Slots, AFailedHistoryStepNeverCostsTheBackup) {
    const SaveBuilder old(200, 0x11), current(300, 0x22);
    const auto history = dir.path() / "Back-Up" / "history";
    struct Case {
        const char* fault;
        std::function<void()> plant;
        std::optional<Op> failing;
        SlotChoice choice;
        bool newBackup;
    };
    // All five faults report BackupFailedOldKept and leave the old backup; newBackup is false in
    // every case.
    const Case cases[] = {
        {"history folder cannot be made", [] {}, Op::CreateFolder, SlotChoice::BackupFailedOldKept, false},
        {"a file named history", [&] { old.writeTo(history); }, std::nullopt, SlotChoice::BackupFailedOldKept, false},
        {"the move fails", [] {}, Op::Rename, SlotChoice::BackupFailedOldKept, false},
        {"the new backup is not created", [] {}, Op::Create, SlotChoice::BackupFailedOldKept, false},
        {"the new backup is not copied", [] {}, Op::Copy, SlotChoice::BackupFailedOldKept, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove_all(dir.path() / "Back-Up");
        game.slot(3, old);
        check();
        ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
        game.slot(3, current);
        c.plant();
        {
            // The failure lasts only for the chooseSlot call, so the checks below read files
            // normally.
            std::optional<ScopedFailure> failure;
            if (c.failing) failure.emplace(*c.failing);
            EXPECT_EQ(chooseSlot(selection, 3), c.choice);
        }
        EXPECT_EQ(selection.SaveLength, 300);
        EXPECT_EQ(readFileBytes(game.backupPath(3)), (c.newBackup ? current : old).data());
        // No history copy of slot 3 may remain after any of the faults.
        EXPECT_TRUE(historyOf(dir.path(), 3).empty());
        if (fs::is_regular_file(history)) {
            EXPECT_EQ(readFileBytes(history), old.data());
        }
        // One entry is the backup, plus one more when history exists, whether as a folder or as
        // the planted file.
        EXPECT_EQ(entriesIn(dir.path() / "Back-Up"), 1u + fs::exists(history)) << "no temporary file is left";
    }
}

// Every entry under `folder`, links not followed: a link by its target, a
// file by its size and a hash of its bytes (short enough to print).
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> found;
    // Without follow_directory_symlink the iterator does not descend into linked folders, so a
    // link is recorded by its target and not by the target's contents.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            found[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) {
            const auto bytes = readFileBytes(it->path());
            // std::hash gives a fingerprint that stays stable within one run, which is enough to
            // compare before and after.
            found[name] = std::to_string(bytes.size()) + " bytes, hash " +
                          std::to_string(std::hash<std::string>{}(std::string(bytes.begin(), bytes.end())));
        } else
            found[name] = "folder";
    }
    return found;
}

TEST(GameFolderLinks, NoWriteLeavesTheGameFolder) {
    // Skips on platforms whose files lack POSIX links and modes.
    SKIP_WITHOUT_POSIX_FILES();
    // The expected warning uses the platform separator, as the program shows it.
    const std::string historyShown = std::string("Back-Up") + paths::kSeparator + "history";
    struct Case {
        const char* level;
        // Plants the link in `game` to a place in `outside`, which holds a save "3.sav" and a file "victim".
        std::function<void(const fs::path& game, const fs::path& outside)> plant;
        std::vector<std::string> warned;
        SlotChoice first, again;
        MoneyOutcome money;
        RestoreResult restore;
    };
    // The first case plants nothing, so every step succeeds and no folder is warned about.
    const Case cases[] = {
        {"the game folder itself", [](const fs::path&, const fs::path&) {}, {},
         SlotChoice::BackedUp, SlotChoice::BackedUp, PatchResult::Written, RestoreResult::Restored},
        {"Save",
         [](const fs::path& game, const fs::path& outside) {
             fs::remove_all(game / "Save");
             // Save becomes a link to outside, which holds its own 3.sav. Choosing still succeeds,
             // but the money edit and restore refuse.
             fs::create_directory_symlink(outside, game / "Save");
         },
         {"Save"}, SlotChoice::BackedUp, SlotChoice::BackedUp, MoneyRefusal::CannotOpen, RestoreResult::Failed},
        {"Back-Up", [](const fs::path& game, const fs::path& outside) { fs::create_directory_symlink(outside, game / "Back-Up"); },
         // No edit without its undo journal, which would have to go there.
         {"Back-Up"}, SlotChoice::BackupFailedOldKept, SlotChoice::BackupFailedOldKept, PatchResult::NoJournal,
         RestoreResult::Restored},
        {"history",
         [](const fs::path& game, const fs::path& outside) {
             fs::create_directory(game / "Back-Up");
             // With a linked history, the first choice succeeds because there is no older backup
             // to move yet. The second choice fails and keeps the old backup.
             fs::create_directory_symlink(outside, game / "Back-Up" / "history");
         },
         {historyShown}, SlotChoice::BackedUp, SlotChoice::BackupFailedOldKept, PatchResult::Written, RestoreResult::Restored},
        {"a save",
         [](const fs::path& game, const fs::path& outside) {
             fs::remove(game / "Save" / "3.sav");
             // A save that is a link counts as missing: no backup is made, the money edit cannot
             // open it, and restore finds no backup.
             fs::create_symlink(outside / "victim", game / "Save" / "3.sav");
         },
         {}, SlotChoice::SaveMissing, SlotChoice::SaveMissing, MoneyRefusal::CannotOpen, RestoreResult::NoBackup},
        {"a backup",
         [](const fs::path& game, const fs::path& outside) {
             fs::create_directory(game / "Back-Up");
             // A backup that is a link to victim blocks nothing, but victim must stay unchanged.
             fs::create_symlink(outside / "victim", game / "Back-Up" / "3.sav");
         },
         {}, SlotChoice::BackedUp, SlotChoice::BackedUp, PatchResult::Written, RestoreResult::Restored},
    };
    // One 62000-byte save with a money block at offset 57000 is reused in every case.
    SaveBuilder save(62000, 0x44);
    save.moneyBlock(57000, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TempDir place, outside;
        // Reached through a link of its own, which is no reason to refuse anything.
        const auto real = place.path() / "game";
        // The folder is reached through a linked path with non-ASCII characters and a space. The
        // baseline case's empty warning list shows that this link alone causes no warning.
        const auto typed = place.path() / "游戏 目录";
        GameFolderBuilder game(real);
        game.slot(3, save);
        fs::create_directory_symlink(real, typed);
        save.writeTo(outside.path() / "3.sav");
        SaveBuilder(100, 0x5A).writeTo(outside.path() / "victim");
        c.plant(real, outside.path());
        // Snapshot of outside, taken before the program runs, to compare against at the end.
        const auto untouched = contentsOf(outside.path());

        SaveSelection selection;
        ASSERT_TRUE(checkGameFolder(selection, files::utf8FromPath(typed)));
        EXPECT_EQ(foldersLeadingOutside(selection), c.warned);
        EXPECT_EQ(chooseSlot(selection, 3), c.first);
        // The money edit runs between the two choices, so the second choice meets an already
        // changed save.
        EXPECT_EQ(runMoneyCommand(selection, "99"), c.money);
        EXPECT_EQ(chooseSlot(selection, 3), c.again);
        EXPECT_EQ(restoreSlot(selection), c.restore);
        EXPECT_EQ(contentsOf(outside.path()), untouched) << "nothing outside was created or changed";
    }
}

TEST_F(Slots, RestoreBringsBackTheLastChoice) {
    // Choose 3, change its money, choose 5, choose 3 again, restore: the change stays.
    SaveBuilder three(62000), five(62000);
    // Two slots with different money, so each slot's backup can be told apart.
    game.slot(3, three.moneyBlock(57000, 200)).slot(5, five.moneyBlock(57000, 50));
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    ASSERT_EQ(runMoneyCommand(selection, "99"), PatchResult::Written);
    const auto changed = readFileBytes(game.savePath(3));
    ASSERT_EQ(chooseSlot(selection, 5), SlotChoice::BackedUp);
    // Choosing 3 again replaces its backup with the save edited to 99, so restore returns to that
    // edit and not to the first bytes.
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    ASSERT_EQ(runMoneyCommand(selection, "7"), PatchResult::Written);
    EXPECT_EQ(restoreSlot(selection), RestoreResult::Restored);
    EXPECT_EQ(readFileBytes(game.savePath(3)), changed);
}

TEST_F(Slots, RestoreWithoutABackupLeavesTheSave) {
    SaveBuilder save(100, 0x33);
    game.slot(3, save);
    check();
    // Setting the name by hand skips chooseSlot, so no backup exists for restore to use.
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
    // Each operation fails in turn; the edited save must stay as it is and the Save folder must
    // hold only it.
    for (Op op : {Op::Open, Op::Create, Op::Copy, Op::Rename}) {
        ScopedFailure failure(op);
        EXPECT_EQ(restoreSlot(selection), RestoreResult::Failed);
        EXPECT_EQ(readFileBytes(game.savePath(3)), edited.data());
        EXPECT_EQ(entriesIn(dir.path() / "Save"), 1u) << "no temporary file is left";
    }
    // Once the failures end, the backup is still intact and restore succeeds.
    EXPECT_EQ(restoreSlot(selection), RestoreResult::Restored) << "and it can be pressed again";
    EXPECT_EQ(readFileBytes(game.savePath(3)), original.data());
}

// Restore holds the save's writers' lock until its copy has the name: a
// money edit of another copy of the program taken in at the rename would
// write into the save being replaced, and its change would be lost.
TEST_F(Slots, NoOtherWriterComesInWhileRestoreRenames) {
    SaveBuilder original(100, 0x33), edited(100, 0x44);
    game.slot(3, original);
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    game.slot(3, edited);
    std::optional<bool> otherLocked;
    {
        // At the rename, a second SaveFile opens the save and tries to take the writers' lock. A
        // false result means restore still held it.
        files::testing::ScopedActionAt atRename(Op::Rename, [&] {
            auto other = SaveFile::open(game.savePath(3));
            otherLocked = other && other->lockForWriting();
        });
        EXPECT_EQ(restoreSlot(selection), RestoreResult::Restored);
    }
    // has_value proves the action ran, so the check below is not vacuous.
    ASSERT_TRUE(otherLocked.has_value()) << "the restore renamed";
    EXPECT_FALSE(*otherLocked) << "another writer took the save during the rename";
    EXPECT_EQ(readFileBytes(game.savePath(3)), original.data());
}

TEST_F(Slots, RestoreReplacesASaveWhoseNameHasOtherLetters) {
    SaveBuilder original(100, 0x33);
    game.slot(3, original);
    check();
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    // The save now has upper-case letters and different bytes; restore must replace it rather than
    // add 3.sav beside it.
    fs::rename(game.savePath(3), dir.path() / "Save" / "3.SAV");
    SaveBuilder(50, 0x99).writeTo(dir.path() / "Save" / "3.SAV");
    ASSERT_EQ(restoreSlot(selection), RestoreResult::Restored);
    EXPECT_EQ(readFileBytes(dir.path() / "Save" / "3.SAV"), original.data());
    EXPECT_EQ(entriesIn(dir.path() / "Save"), 1u) << "no second save beside it";
}

TEST_F(Slots, TwoRunsChoosingOneSlotAtOnceBothBackItUp) {
    SaveBuilder save(70000);
    game.slot(2, save.noise(2));
    check();
    constexpr int kChoices = 150;
    // Each thread works on its own copy of selection, so only the files on disk are shared.
    auto run = [this](int& failures) {
        SaveSelection own = selection;
        // Counts every choice that did not end in BackedUp.
        for (int i = 0; i < kChoices; ++i) failures += chooseSlot(own, 2) != SlotChoice::BackedUp;
    };
    int first = 0, second = 0;
    std::thread other(run, std::ref(second));
    run(first);
    other.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(readFileBytes(game.backupPath(2)), save.data());
    // After 300 concurrent choices of the same save, only one backup remains, with nothing left
    // over.
    EXPECT_EQ(entriesIn(dir.path() / "Back-Up"), 1u);
}

TEST_F(Slots, ALinkAtATemporaryNameIsNeverFollowed) {
    SKIP_WITHOUT_POSIX_FILES();
    TempDir outside;
    const auto victim = outside.path() / "victim";
    SaveBuilder victimBytes(62000, 0x5A), save(62000);
    victimBytes.writeTo(victim);
    game.slot(2, save.noise(7).moneyBlock(57000, 200));
    check();
    // The fixed names earlier versions wrote through.
    fs::create_directory(dir.path() / "Back-Up");
    // Links at the .partial names point at victim; backup, restore and the money edit must not
    // write through them.
    fs::create_symlink(victim, dir.path() / "Back-Up" / "2.sav.partial");
    fs::create_symlink(victim, dir.path() / "Save" / "2.sav.partial");

    ASSERT_EQ(chooseSlot(selection, 2), SlotChoice::BackedUp);
    // symlink_status inspects the path itself, so this confirms that the backup is a real file and
    // not a link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game.backupPath(2))));
    EXPECT_EQ(readFileBytes(game.backupPath(2)), save.data());
    game.slot(2, SaveBuilder(62000, 0x33));
    ASSERT_EQ(restoreSlot(selection), RestoreResult::Restored);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game.savePath(2))));
    EXPECT_EQ(readFileBytes(game.savePath(2)), save.data());
    ASSERT_EQ(runMoneyCommand(selection, "99"), PatchResult::Written);

    EXPECT_EQ(readFileBytes(victim), victimBytes.data());
    for (const char* folder : {"Back-Up", "Save"}) {
        EXPECT_EQ(fs::read_symlink(dir.path() / folder / "2.sav.partial"), victim) << folder;
        // Two entries: the real file and the untouched link.
        EXPECT_EQ(entriesIn(dir.path() / folder), 2u) << folder;
    }
}

TEST_F(Slots, OnlyRegularFilesAreSavesOrBackups) {
    SKIP_WITHOUT_POSIX_FILES();
    TempDir outside;
    const auto victim = outside.path() / "victim";
    SaveBuilder victimBytes(62000, 0x5A), save(62000, 0x44);
    victimBytes.writeTo(victim);
    check();
    struct Case {
        const char* kind;
        std::function<void(const fs::path&)> plant;
    };
    // Each kind of non-regular file is planted first at the save path and then at the backup path.
    const Case cases[] = {
        {"fifo", [](const fs::path& at) { ASSERT_TRUE(files::testing::makeFifo(at)); }},
        {"link to a file", [&](const fs::path& at) { fs::create_symlink(victim, at); }},
        {"link to a device", [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
        {"folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    fs::create_directory(dir.path() / "Back-Up");
    for (const Case& c : cases) {
        // remove_all also clears the folder planted by the previous case.
        fs::remove_all(game.savePath(1));
        fs::remove_all(game.backupPath(1));
        c.plant(game.savePath(1));
        // Anything but a regular file at the save path counts as missing: no length, no backup,
        // and the money command cannot open it.
        EXPECT_EQ(notBlockedBy(game.savePath(1), [&] { return chooseSlot(selection, 1); }), SlotChoice::SaveMissing)
            << c.kind;
        EXPECT_EQ(selection.SaveLength, 0) << c.kind;
        EXPECT_FALSE(fs::exists(game.backupPath(1))) << c.kind;
        EXPECT_EQ(notBlockedBy(game.savePath(1), [&] { return runMoneyCommand(selection, "5"); }),
                  MoneyRefusal::CannotOpen)
            << c.kind;

        fs::remove_all(game.savePath(1));
        game.slot(1, save.moneyBlock(57000, 200));
        // A good save with a non-regular backup: restore must fail and leave the save and the Save
        // folder as they were.
        c.plant(game.backupPath(1));
        EXPECT_EQ(notBlockedBy(game.backupPath(1), [&] { return restoreSlot(selection); }), RestoreResult::Failed)
            << c.kind;
        EXPECT_EQ(readFileBytes(game.savePath(1)), save.data()) << c.kind;
        EXPECT_EQ(entriesIn(dir.path() / "Save"), 1u) << c.kind;
    }
    EXPECT_EQ(readFileBytes(victim), victimBytes.data());
}

TEST_F(Slots, BackupAndRestoreKeepTheSavesModeAndOwner) {
    SKIP_WITHOUT_POSIX_FILES();
    using P = fs::perms;
    const P rw = P::owner_read | P::owner_write;
    // A fixed uid/gid pair to hand the save to, used only when the test runs privileged.
    const files::testing::Owner player{4242, 4343};
    // Two modes, with and without group access, so copying the mode shows in the result.
    for (const P mode : {rw, rw | P::group_read | P::group_write}) {
        SaveBuilder original(500, 0x11), edited(500, 0x22);
        game.slot(4, original);
        fs::permissions(game.savePath(4), mode);
        check();
        ASSERT_EQ(chooseSlot(selection, 4), SlotChoice::BackedUp);
        EXPECT_EQ(modeOf(game.backupPath(4)), mode) << "a new backup takes the save's mode";

        game.slot(4, edited);
        if (files::testing::privileged()) {
            ASSERT_TRUE(files::testing::setOwner(game.savePath(4), player));
        }
        // owner is read after any change, so privileged and unprivileged runs both compare against
        // the save's owner before the restore.
        const auto owner = files::testing::ownerOf(game.savePath(4));
        ASSERT_EQ(restoreSlot(selection), RestoreResult::Restored);
        EXPECT_EQ(readFileBytes(game.savePath(4)), original.data());
        EXPECT_EQ(modeOf(game.savePath(4)), mode);
        EXPECT_EQ(files::testing::ownerOf(game.savePath(4)), owner);
        // Removing the backup makes the next mode start with a fresh first backup that takes the
        // new mode.
        fs::remove(game.backupPath(4));
    }
}

}  // namespace
