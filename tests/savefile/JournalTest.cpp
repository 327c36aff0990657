/*
 * Tests the journal that records each edit's old and new bytes so that a run stopped part-way can
 * be put back on the next start. The tests cover its encoding with checksum and content rules, the
 * streaming SHA-256 behind it, where journals live, and how `recoverUnfinishedEdits` rolls back,
 * sets aside or refuses a leftover journal. `patchSave` and the other commands are also tested
 * against busy locks, a missing journal folder and hard links. The `JournalFolder` fixture writes
 * slot 3 and a Back-Up folder, and `leftover()` builds the journal a stopped run would have left
 * for it. `KilledRun` stops each command at every step in a forked child and checks that recovery
 * leaves the old file or the new one.
 */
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

// A journal with two places, a 4-byte one and a 1-byte one. Its outside digest is left at its
// default.
const Journal kJournal{"3.sav", 70000, {{60000, {1, 2, 3, 4}, {9, 8, 7, 6}}, {60010, {5}, {0}}}};

TEST(JournalBytes, ComeBackAsTheyWentAndNoCutOrChangedCopyPasses) {
    const std::vector<std::uint8_t> bytes = encodeJournal(kJournal);
    EXPECT_EQ(decodeJournal(bytes), kJournal);
    // A crash while the journal was written leaves any prefix of it.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(decodeJournal(std::span(bytes).first(length))) << length << " bytes";
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto changed = bytes;
        // Bit 6 of each byte is flipped in turn, and the checksum must catch every one of them.
        changed[at] ^= 0x40;
        EXPECT_FALSE(decodeJournal(changed)) << "byte " << at << " changed";
    }
    // One trailing zero after a valid journal is refused, so the length must match exactly and not
    // just cover the content.
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decodeJournal(longer));
}

// The published test vectors, fed whole and in pieces that cross the
// 64-byte blocks every way.
TEST(Sha256, GivesThePublishedDigestsHoweverTheBytesAreFed) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Lowercase hex, high nibble first, to compare with the digest strings.
    const auto hex = [](const Sha256::Digest& d) {
        std::string out;
        for (std::uint8_t b : d) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
        return out;
    };
    for (const Case& c : cases) {
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        // A step of `size + 1` feeds everything in one call; for the empty text no call is made at
        // all. Steps of 1, 63, 64 and 65 land before, on and after the 64-byte block boundary.
        for (std::size_t step : {bytes.size() + 1, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}}) {
            Sha256 h;
            // `min` shortens the last piece. For example, a million bytes in steps of 63 give
            // 15873 pieces of 63 bytes and a final piece of 1.
            for (std::size_t at = 0; at < bytes.size(); at += step) h.add(bytes.subspan(at, std::min(step, bytes.size() - at)));
            EXPECT_EQ(hex(h.finish()), c.digest) << c.text.size() << " bytes in pieces of " << step;
        }
    }
}

// The journal sits in Back-Up under the game folder, named after the file with `.journal` added.
// This holds for a save inside Save (whatever the case of its folder) and for Fame.dat at the top
// level.
TEST(JournalPath, LivesInTheBackupFolderForASaveAndForTheCompendium) {
    const fs::path game = files::pathFromUtf8("/游戏 目录");
    EXPECT_EQ(journalPathFor(game / "Save" / "3.sav"), game / "Back-Up" / "3.sav.journal");
    EXPECT_EQ(journalPathFor(game / "SAVE" / "12.SAV"), game / "Back-Up" / "12.SAV.journal");
    EXPECT_EQ(journalPathFor(game / "Fame.dat"), game / "Back-Up" / "Fame.dat.journal");
}

// Slot 3 holds a 70000-byte save with a money block at 57000. Journals go to
// Back-Up/3.sav.journal.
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
    // Copies `length` bytes of the fixture save starting at `offset`.
    [[nodiscard]] std::vector<std::uint8_t> at(std::int64_t offset, std::size_t length) const {
        return {save.data().begin() + offset, save.data().begin() + offset + static_cast<std::ptrdiff_t>(length)};
    }
    // A journal of two places as a run that stopped would have left it,
    // bound to `bytes` (the save before the edit unless told).
    [[nodiscard]] Journal leftover(std::string name = "3.sav") const { return leftoverOf(save.data(), std::move(name)); }
    // Places at 60000 (4 bytes) and 60100 (2 bytes), with old bytes taken from `bytes` and fixed
    // new ones. `outside` is the digest of every byte outside the places, so a save changed
    // anywhere else no longer fits the journal.
    [[nodiscard]] static Journal leftoverOf(std::span<const std::uint8_t> bytes, std::string name) {
        const auto old = [&](std::int64_t offset, std::size_t length) {
            return std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + static_cast<std::ptrdiff_t>(length));
        };
        Journal j{std::move(name), static_cast<std::int64_t>(bytes.size()),
                  {{60000, old(60000, 4), {9, 8, 7, 6}}, {60100, old(60100, 2), {0xAA, 0xBB}}}};
        j.outside = *outsideDigest(MemorySource(bytes), j.size, j.places);
        return j;
    }
    // Which of the journal's new bytes the save holds.
    void savedWith(bool first, bool second, const Journal& j) {
        // Works on a copy so that `save` keeps the bytes from before the edit.
        SaveBuilder now = save;
        if (first) now.bytes(60000, j.places[0].after);
        if (second) now.bytes(60100, j.places[1].after);
        now.writeTo(game.savePath(3));
    }
};

// Each case rebuilds the save and its journal from scratch. The save is rolled back only when it
// fits the journal; otherwise the journal is set aside.
TEST_F(JournalFolder, TheCheckPutsBackOldBytesOnlyOntoTheFileTheJournalWasWrittenFor) {
    struct Case {
        const char* what;
        bool first, second;
        std::function<void(std::vector<std::uint8_t>&)> touch;  // on the save after the run stopped
        Recovery outcome;                                        // None: nothing to tell
        bool byRename = false;                                   // the save is written anew beside and renamed over
    };
    // Places run 60000–60003 and 60100–60101 in a file of 70000 bytes. In "in part", 8 is the
    // second new byte of the first place, and 0xBB is the second new byte of the second place.
    // 69999 is the last byte, and 60004 lies just past the first place.
    const Case cases[] = {
        {"stopped before the first value", false, false, nullptr, Recovery::None},
        {"stopped between the values", true, false, nullptr, Recovery::RolledBack},
        {"stopped before the journal went", true, true, nullptr, Recovery::RolledBack},
        {"a value that reached the disk in part", false, false, [](auto& b) { b[60001] = 8; b[60101] = 0xBB; },
         Recovery::RolledBack},
        {"changed since, at a place", true, false, [](auto& b) { b[60101] = 0x11; }, Recovery::SetAside},
        {"changed since in one byte outside the places", true, true, [](auto& b) { b[69999] ^= 1; }, Recovery::SetAside},
        {"changed since just beside a place", true, true, [](auto& b) { b[60004] ^= 1; }, Recovery::SetAside},
        {"grown since", true, true, [](auto& b) { b.push_back(0); }, Recovery::SetAside},
        {"shrunk since", true, true, [](auto& b) { b.resize(60050); }, Recovery::SetAside},
        // The game's next save keeps the edited values and writes its own
        // bytes around them, in place or beside and renamed over.
        {"written anew by the game in place", true, true, [](auto& b) { b[100] ^= 0x5A; b[65000] ^= 0x5A; },
         Recovery::SetAside},
        {"written anew by the game and renamed over", true, true, [](auto& b) { b[100] ^= 0x5A; }, Recovery::SetAside,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Journal j = leftover();
        savedWith(c.first, c.second, j);
        auto bytes = readFileBytes(game.savePath(3));
        if (c.touch) c.touch(bytes);
        // The changed bytes become a new file under the same name rather than being written into
        // the old one.
        if (c.byRename) {
            writeFileBytes(dir.path() / "Save" / "3.sav.new", bytes);
            fs::rename(dir.path() / "Save" / "3.sav.new", game.savePath(3));
        } else {
            writeFileBytes(game.savePath(3), bytes);
        }
        writeFileBytes(journal, encodeJournal(j));

        std::vector<RecoveryNote> told;
        // `Recovery::None` means nothing is reported at all, so the expected list is empty.
        if (c.outcome != Recovery::None) told.push_back({"3.sav", c.outcome});
        EXPECT_EQ(recoverUnfinishedEdits(selection), told);
        // A rolled-back save, and one the stopped run never touched, both end up as the pre-edit
        // bytes. A set-aside save keeps whatever it held.
        EXPECT_EQ(readFileBytes(game.savePath(3)), c.outcome == Recovery::SetAside ? bytes : save.data());
        EXPECT_FALSE(fs::exists(journal));
        // The journal is set aside by renaming it with `.stale` added, its bytes unchanged.
        const fs::path aside = dir.path() / "Back-Up" / "3.sav.journal.stale";
        EXPECT_EQ(fs::exists(aside), c.outcome == Recovery::SetAside);
        if (c.outcome == Recovery::SetAside) {
            EXPECT_EQ(readFileBytes(aside), encodeJournal(j)) << "set aside whole";
            // The stale file is not read again, so a second check reports nothing and writes
            // nothing.
            EXPECT_EQ(recoverUnfinishedEdits(selection), std::vector<RecoveryNote>{}) << "told once";
            EXPECT_EQ(readFileBytes(game.savePath(3)), bytes);
        }
        // Clears the stale copy so the next case starts with none.
        fs::remove(aside);
    }
}

// A journal that is whole (its checksum holds) but not one an edit here
// writes: never played back, and dropped like a torn one.
TEST(JournalBytes, RefuseWhatNoEditWrites) {
    // Each place has old bytes of all 1 and new bytes of all 2, so only offsets, lengths, names
    // and sizes decide acceptance.
    const auto place = [](std::int64_t offset, std::size_t length) {
        return JournalPlace{offset, std::vector<std::uint8_t>(length, 1), std::vector<std::uint8_t>(length, 2)};
    };
    std::vector<JournalPlace> tooMany;
    // Offsets 0, 2, 4 and so on, each one byte long, so only the count (one above the limit) is
    // wrong.
    for (std::size_t i = 0; i <= kJournalMostPlaces; ++i) tooMany.push_back(place(static_cast<std::int64_t>(2 * i), 1));
    std::vector<JournalPlace> mostPlaces(tooMany.begin(), tooMany.end() - 1);
    struct Case {
        const char* what;
        Journal journal;
        bool accepted;
    };
    // The bounds are exact: a place ending at byte 300 of a 300-byte file is accepted, while one
    // ending at 301 is not. Places may touch but not overlap, and must come in ascending order.
    // Names are limited to Fame.dat and slots 0–98 written without a leading zero.
    const Case cases[] = {
        {"two places apart", {"3.sav", 300, {place(200, 2), place(202, 1)}}, true},
        {"the compendium", {"Fame.dat", 1002, {place(4, 998)}}, true},
        {"the most places", {"3.sav", 10000, mostPlaces}, true},
        {"a place up to the end", {"98.sav", 300, {place(298, 2)}}, true},
        {"overlapping places", {"3.sav", 300, {place(200, 2), place(201, 1)}}, false},
        {"the same place twice", {"3.sav", 300, {place(200, 1), place(200, 1)}}, false},
        {"places out of order", {"3.sav", 300, {place(210, 1), place(200, 1)}}, false},
        {"a place past the end", {"3.sav", 300, {place(299, 2)}}, false},
        {"a place at a negative offset", {"3.sav", 300, {place(-1, 1)}}, false},
        {"an empty place", {"3.sav", 300, {place(10, 0)}}, false},
        {"more places than any edit", {"3.sav", 10000, tooMany}, false},
        {"more bytes than any edit", {"3.sav", 1 << 20, {place(0, kJournalMostBytes + 1)}}, false},
        {"a negative size", {"3.sav", -1, {}}, false},
        {"a file under Save the editor never edits", {"evil.sav", 300, {place(10, 1)}}, false},
        {"slot 99", {"99.sav", 300, {place(10, 1)}}, false},
        {"a slot with a leading zero", {"03.sav", 300, {place(10, 1)}}, false},
        {"a name with a folder", {"../3.sav", 300, {place(10, 1)}}, false},
        {"no name", {"", 300, {place(10, 1)}}, false},
    };
    for (const Case& c : cases) {
        // Encoding right before decoding keeps the checksum valid, so any refusal comes from the
        // content rules.
        const auto decoded = decodeJournal(encodeJournal(c.journal));
        EXPECT_EQ(decoded.has_value(), c.accepted) << c.what;
        if (decoded) {
            // Whatever is accepted must come back equal to what was encoded.
            EXPECT_EQ(*decoded, c.journal) << c.what;
        }
    }
}

// Slot 5 already holds slot 3's new values, so only the name inside the journal and the outside
// digest keep slot 3's leftover off it.
TEST_F(JournalFolder, AJournalCopiedFromAnotherSlotIsNeverPlayedBack) {
    // Slot 5 holds a save of its own, with the values slot 3's stopped edit wrote.
    SaveBuilder five = SaveBuilder(70000).noise(5).moneyBlock(57000, 200);
    // Both places get the new bytes of slot 3's leftover.
    five.bytes(60000, leftover().places[0].after).bytes(60100, leftover().places[1].after);
    game.slot(5, five);
    const fs::path copied = dir.path() / "Back-Up" / "5.sav.journal";
    struct Case {
        const char* what;
        Journal journal;
        std::vector<RecoveryNote> notes;
    };
    const Case cases[] = {
        {"as it was copied", leftover("3.sav"), {}},
        {"renamed inside as well", leftover("5.sav"), {{"5.sav", Recovery::SetAside}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(copied, encodeJournal(c.journal));
        EXPECT_EQ(recoverUnfinishedEdits(selection), c.notes);
        // Slot 5 is never written in either case.
        EXPECT_EQ(readFileBytes(game.savePath(5)), five.data());
        EXPECT_FALSE(fs::exists(copied));
        // Removes the stale copy that the second case leaves behind.
        fs::remove(dir.path() / "Back-Up" / "5.sav.journal.stale");
    }
}

// A journal is read only for the files the editor edits, under their own
// names; one for any other file is left alone and nothing is written there.
TEST_F(JournalFolder, AJournalForAFileTheEditorNeverEditsIsNotRead) {
    const SaveBuilder evil(300, 0x33);
    evil.writeTo(dir.path() / "Save" / "evil.sav");
    evil.writeTo(dir.path() / "Save" / "03.sav");
    // Journals for names the editor never edits, with places that lie within the 300-byte files.
    for (const char* name : {"evil.sav", "03.sav"}) {
        Journal j = leftoverOf(SaveBuilder(70000, 0x33).data(), name);
        const fs::path path = dir.path() / "Back-Up" / (std::string(name) + ".journal");
        writeFileBytes(path, encodeJournal(j));
    }
    // Neither journal is reported, and both files keep their bytes.
    EXPECT_EQ(recoverUnfinishedEdits(selection), std::vector<RecoveryNote>{});
    EXPECT_EQ(readFileBytes(dir.path() / "Save" / "evil.sav"), evil.data());
    EXPECT_EQ(readFileBytes(dir.path() / "Save" / "03.sav"), evil.data());
    EXPECT_TRUE(fs::exists(dir.path() / "Back-Up" / "evil.sav.journal")) << "not ours to remove either";
}

// With its last byte cut, the checksum fails. The journal is deleted without a note, and the
// half-edited save stays as it is.
TEST_F(JournalFolder, ATornJournalIsDroppedAndNothingIsWritten) {
    const auto bytes = encodeJournal(leftover());
    savedWith(true, false, leftover());  // cannot happen with a torn journal; shows nothing is put back
    const auto before = readFileBytes(game.savePath(3));
    writeFileBytes(journal, std::span(bytes).first(bytes.size() - 1));
    EXPECT_EQ(recoverUnfinishedEdits(selection), std::vector<RecoveryNote>{});
    EXPECT_EQ(readFileBytes(game.savePath(3)), before);
    EXPECT_FALSE(fs::exists(journal));
}

// A write that finds a leftover rolls it back and returns `Recovered` without applying its own
// writes. The caller must try again.
TEST_F(JournalFolder, AWriteFirstUndoesALeftoverAndWritesNothingItself) {
    savedWith(true, false, leftover());
    writeFileBytes(journal, encodeJournal(leftover()));
    const PlannedWrite writes[] = {{61000, 2, 0x1234}};
    // The planned write is two bytes at 61000, outside both journal places.
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::Recovered);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::Written) << "the next try goes through";
}

// The save now holds a byte at a place that is neither old nor new, so the journal no longer fits.
// Every write is refused, and the journal is kept for the user to deal with.
TEST_F(JournalFolder, AJournalThatNoLongerFitsStopsEveryWriteAndIsKept) {
    savedWith(true, false, leftover());
    // The lambda runs at once and returns the save with the bad byte at 60101.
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
    // Restoring replaces the save from its backup and deletes the journal, which unblocks writes.
    EXPECT_EQ(restoreSlot(selection), RestoreResult::Restored);
    EXPECT_FALSE(fs::exists(journal));
}

// Only names with exactly 16 hex digits before `.partial` count as strays, in Back-Up, Save or the
// game folder itself. No digits, four digits, or no `.partial` at all are left alone.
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
    // `first` holds the write lock on slot 3 until it is reset.
    auto first = files::File::openExisting(game.savePath(3));
    ASSERT_TRUE(first && first->lockForWriting());
    const PlannedWrite writes[] = {{61000, 2, 0x1234}};
    // Every command that writes or copies slot 3 gives up while the lock is held and changes
    // nothing, and the backup is left alone as well.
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
        // Dropping the handle releases its lock.
        first.reset();
    });
    // `patchSave` does not give up at once: a lock released 200 ms into the call still lets it
    // write.
    const PatchResult waited = patchSave(game.savePath(3), {}, writes);
    release.join();
    EXPECT_EQ(waited, PatchResult::Written);
    // Only the two bytes at 61000 differ from the original save.
    EXPECT_EQ(readFileBytes(game.savePath(3)), SaveBuilder(save).u16(61000, 0x1234).data());
}

// A copy lock held by another handle still allows a backup, but it keeps a writer out.
TEST_F(JournalFolder, BackupsMayRunSideBySideButNeverBesideAWriter) {
    auto reader = files::File::openForReading(game.savePath(3));
    ASSERT_TRUE(reader && reader->lockForCopying());
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    const PlannedWrite writes[] = {{61000, 2, 0x1234}};
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::Busy);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

// With a file where Back-Up should be, no journal can be made, so neither planned write is
// applied.
TEST_F(JournalFolder, NoJournalMeansNoWrite) {
    fs::remove(dir.path() / "Back-Up");
    writeFileBytes(dir.path() / "Back-Up", std::vector<std::uint8_t>{1});  // a file where the folder goes
    const PlannedWrite writes[] = {{61000, 2, 0x1234}, {61010, 4, 7}};
    EXPECT_EQ(patchSave(game.savePath(3), {}, writes), PatchResult::NoJournal);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

// A save, backup or Fame.dat with a second name, here outside the game
// folder: what writes into a file refuses it, what replaces one breaks the
// link, and the file elsewhere never changes.
TEST_F(JournalFolder, NothingIsWrittenThroughASecondName) {
    // A second folder, outside the game folder, for the other name's file to live in.
    TempDir elsewhere;
    const fs::path other = elsewhere.path() / "other.sav";
    const SaveBuilder otherBytes = SaveBuilder(70000).noise(9).moneyBlock(57000, 200);
    // Writes `bytes` to the outside file and gives it `name` as a second hard link.
    const auto linkAt = [&](const fs::path& name, const SaveBuilder& bytes) {
        fs::remove(name);
        bytes.writeTo(other);
        fs::create_hard_link(other, name);
    };
    const auto backupBytes = SaveBuilder(70000, 0x42);
    struct Case {
        const char* what;
        fs::path linked;
        std::function<bool()> run;  // whether it answered as it should
        bool replaced;              // the name now holds a file of its own
    };
    // Money, patch, compendium and recovery refuse to write through the link and report `Linked`.
    // Restore and slot choice replace the name with a file of their own. The outside file must
    // stay unchanged either way.
    const Case cases[] = {
        {"money", game.savePath(3), [&] { return runMoneyCommand(selection, "9") == MoneyOutcome(PatchResult::Linked); }, false},
        {"a patch", game.savePath(3),
         [&] {
             const PlannedWrite writes[] = {{61000, 2, 0x1234}};
             return patchSave(game.savePath(3), {}, writes) == PatchResult::Linked;
         },
         false},
        {"the compendium", dir.path() / "Fame.dat",
         [&] { return fillCompendium(selection) == CompendiumOutcome(PatchResult::Linked); }, false},
        {"a leftover journal", game.savePath(3),
         [&] {
             writeFileBytes(journal, encodeJournal(leftoverOf(otherBytes.data(), "3.sav")));
             // The outside file gets the first new value, as a run stopped between the values
             // would leave it.
             SaveBuilder(otherBytes).bytes(60000, leftover().places[0].after).writeTo(other);
             const bool told = recoverUnfinishedEdits(selection) == std::vector<RecoveryNote>{{"3.sav", Recovery::Linked}};
             const bool kept = fs::exists(journal);
             fs::remove(journal);
             // Puts the outside file back so the shared check after each case holds.
             SaveBuilder(otherBytes).writeTo(other);  // the check below: unchanged since
             return told && kept;
         },
         false},
        {"restore", game.savePath(3),
         [&] {
             backupBytes.writeTo(game.backupPath(3));
             return restoreSlot(selection) == RestoreResult::Restored &&
                    readFileBytes(game.savePath(3)) == backupBytes.data();
         },
         true},
        {"the slot choice", game.backupPath(3),
         [&] {
             return chooseSlot(selection, 3) == SlotChoice::BackedUp &&
                    readFileBytes(game.backupPath(3)) == save.data();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewrites slot 3 before each case, since earlier cases may have replaced or removed it.
        game.slot(3, save);
        linkAt(c.linked, otherBytes);
        EXPECT_TRUE(c.run());
        EXPECT_EQ(readFileBytes(other), otherBytes.data()) << "the file elsewhere is untouched";
        // Asked as the file layer asks: MinGW's std::filesystem counts one name always.
        const auto opened = files::File::openForReading(c.linked);
        // A count of 2 means the name is still linked to the outside file; 1 means it was
        // replaced.
        EXPECT_EQ(opened ? opened->linkCount() : std::nullopt, c.replaced ? 1 : 2);
        fs::remove(c.linked);
        // History copies left by restore or slot choice are cleared between cases.
        fs::remove_all(dir.path() / "Back-Up" / "history");
    }
}

// Every step of each command, cut short there as by a crash: the save is as
// it was or fully changed once the next run has checked the folder, and no
// journal or temporary file is left.
struct KillCase {
    // Label used in failure messages.
    const char* name;
    std::function<void(const SaveSelection&)> command;
    fs::path target;  // relative to the game folder
};

// Adds a two-byte money value, a name block at 59000, a backup for slot 3 and a Fame.dat, so every
// command has something to change.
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
        // History entries are skipped: the folder itself and its direct children.
        std::vector<fs::path> all;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.path().parent_path().filename() != "history" && e.path().filename() != "history")
                all.push_back(e.path());
        // Sorted so that two listings compare equal regardless of the order they were read in.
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
             // Opens the save itself and changes a special name.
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
        // Restores all three files before every run, since any run may have changed one of them.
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
            // A run that is never stopped, used to count how many steps the command takes.
            files::testing::ScopedSteps counting;
            c.command(selection);
            steps = counting.taken();
        }
        const auto after = readFileBytes(target);
        // A command that left its file unchanged would make the old-or-new check below pass
        // whatever happened.
        ASSERT_NE(after, before) << c.name << ": the command changes its file";
        ASSERT_GT(steps, 2) << c.name;
        RecordProperty(std::string(c.name) + " steps", steps);
        // Each child is stopped at step `n` and must exit with `kStoppedAtStep`. If step `n` is
        // never reached, `_Exit(0)` gives the wrong code and the case fails.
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
            // No journal, partial copy or other entry may be left or lost once recovery has run.
            EXPECT_EQ(entries(), layout) << c.name << " stopped at step " << n << ": a file left or lost";
            const fs::path history = dir.path() / "Back-Up" / "history";
            // Only slot choice is expected to leave history copies. Each must equal the old
            // backup, and the folder is removed so the next step starts without one.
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
