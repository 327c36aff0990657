/*
 * Tests fillCompendium, which writes a fixed run of entries into Fame.dat in a checked game
 * folder. It keeps the bytes around the entries and creates the file when it is missing. A short
 * file is replaced by a rename while other writers are held off. It finds the file in any letter
 * case, refuses folders without a Save folder and refuses special files. When a write fails, it
 * undoes its change or removes the file it made. Faults are injected through files::testing
 * objects, active while they live.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "backup/SlotBackup.h"
#include "money/Compendium.h"

namespace {

class Compendium : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in order, so Save exists before `selection` is built. `checked`
    // records that it was created.
    bool checked = std::filesystem::create_directory(dir.path() / "Save");
    SaveSelection selection{normaliseGameFolder(dir.typed()), "", 0};
    std::filesystem::path fame = dir.path() / "Fame.dat";

    // What the command leaves: the old bytes with 499 entries of 20 from offset 4.
    static std::vector<std::uint8_t> filled(std::vector<std::uint8_t> before) {
        // Files shorter than 1002 bytes are padded with zeros so the last entry, at 1000 and 1001,
        // fits. Longer files keep their tail.
        if (before.size() < 1002) before.resize(1002, 0);
        // Offsets 4, 6, and so on up to 1000 make 499 entries, each the little-endian 16-bit value
        // 0x14, which is 20.
        for (std::size_t at = 4; at <= 1000; at += 2) {
            before[at] = 0x14;
            before[at + 1] = 0x00;
        }
        return before;
    }
};

TEST_F(Compendium, KeepsTheBytesAroundTheEntries) {
    // Sizes above, at and below 1002 bytes, down to two bytes, each get different noise and
    // overwrite the same file in turn.
    for (std::size_t size : {2000u, 1002u, 100u, 2u}) {
        SaveBuilder old(size);
        old.noise(static_cast<std::uint32_t>(size));
        old.writeTo(fame);
        ASSERT_EQ(fillCompendium(selection), PatchResult::Written);
        EXPECT_EQ(readFileBytes(fame), filled(old.data())) << "a file of " << size << " bytes";
    }
}

TEST_F(Compendium, CreatesAMissingFileAndGivesTheSameFileTwice) {
    ASSERT_EQ(fillCompendium(selection), PatchResult::Written);
    const auto once = readFileBytes(fame);
    // With no file at all, the result equals padding an empty file: zeros with the entries.
    EXPECT_EQ(once, filled({}));
    ASSERT_EQ(fillCompendium(selection), PatchResult::Written);
    // Running the command again over its own output changes nothing.
    EXPECT_EQ(readFileBytes(fame), once);
}

// A short file is replaced whole; another writer must not come in while
// the new file takes its name.
TEST_F(Compendium, NoOtherWriterComesInWhileAShortFileIsReplaced) {
    SaveBuilder old(100, 0x5A);
    old.writeTo(fame);
    std::optional<bool> otherLocked;
    {
        // The action runs at the rename that replaces the short file, and tries to take the write
        // lock through a second handle.
        files::testing::ScopedActionAt atRename(files::testing::Op::Rename, [&] {
            auto other = SaveFile::open(fame);
            otherLocked = other && other->lockForWriting();
        });
        ASSERT_EQ(fillCompendium(selection), PatchResult::Written);
    }
    // If no rename happened, the action never ran and otherLocked stays empty.
    ASSERT_TRUE(otherLocked.has_value()) << "the short file was renamed over";
    EXPECT_FALSE(*otherLocked) << "another writer took Fame.dat during the rename";
    EXPECT_EQ(readFileBytes(fame), filled(old.data()));
}

TEST_F(Compendium, FindsTheFileWhateverItsLetterCase) {
    SaveBuilder old(1500, 0xEE);
    old.writeTo(dir.path() / "FAME.DAT");
    ASSERT_EQ(fillCompendium(selection), PatchResult::Written);
    EXPECT_EQ(readFileBytes(dir.path() / "FAME.DAT"), filled(old.data()));
    // The count shows the entries went into FAME.DAT and no second Fame.dat was made. Back-Up
    // stands beside Save and is empty afterwards.
    EXPECT_EQ(entriesIn(dir.path()), 3u) << "no second file beside it, only the save and backup folders";
    EXPECT_EQ(entriesIn(dir.path() / "Back-Up"), 0u) << "no journal left";
}

TEST_F(Compendium, ReportsAFolderThatIsGoneOrAFailedWrite) {
    // A folder that does not exist cannot have been checked.
    SaveSelection gone{normaliseGameFolder((dir.path() / "missing").string()), "", 0};
    EXPECT_EQ(fillCompendium(gone), CompendiumRefusal::NotChecked);

    SaveBuilder(2000, 0xAB).writeTo(fame);
    // Only the first write of the entry values fails. The command must report it and bring back
    // the original 2000 bytes.
    files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
    EXPECT_EQ(fillCompendium(selection), PatchResult::WriteFailed) << "the entries' write refused, then undone";
    EXPECT_EQ(readFileBytes(fame), SaveBuilder(2000, 0xAB).data());
}

// A failed check leaves GameFolder naming the folder that failed: a
// compendium made there would be one the game never reads.
TEST_F(Compendium, WritesNothingWhereNoSaveFolderStandsNow) {
    // Save must exist so the third case has something to remove.
    ASSERT_TRUE(checked);
    struct Case {
        const char* where;
        std::function<std::filesystem::path()> make;  // the game folder to use
    };
    const Case cases[] = {
        {"a folder never checked", [&] {
             std::filesystem::create_directory(dir.path() / "other");
             return dir.path() / "other";
         }},
        {"the save folder itself", [&] { return dir.path() / "Save"; }},
        {"a checked folder whose save folder has gone since", [&] {
             std::filesystem::remove(dir.path() / "Save");
             return dir.path();
         }},
    };
    // Each case is refused, and no Fame.dat appears in its folder. The fixture's own path stays
    // free of one too, although the third case reuses the fixture's folder.
    for (const Case& c : cases) {
        const std::filesystem::path folder = c.make();
        const SaveSelection there{normaliseGameFolder(folder.string()), "", 0};
        EXPECT_EQ(fillCompendium(there), CompendiumRefusal::NotChecked) << c.where;
        EXPECT_FALSE(std::filesystem::exists(folder / "Fame.dat")) << c.where;
    }
    EXPECT_FALSE(std::filesystem::exists(fame));
}

TEST_F(Compendium, AFileItMadeIsRemovedWhenTheWriteFails) {
    files::testing::ScopedFailure failure(files::testing::Op::Write);
    // Every write fails here, and since Fame.dat did not exist before, the file the command made
    // is deleted again.
    EXPECT_EQ(fillCompendium(selection), CompendiumRefusal::CreatedFileRemoved);
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "the folder holds its save folder alone, as before";
}

TEST_F(Compendium, WritesNoLinkFifoOrOtherSpecialFile) {
    SKIP_WITHOUT_POSIX_FILES();
    namespace fs = std::filesystem;
    TempDir outside;
    SaveBuilder victim(2000, 0x5A);
    victim.writeTo(outside.path() / "victim");
    struct Case {
        const char* kind;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"link", [&] { fs::create_symlink(outside.path() / "victim", fame); }},
        {"dangling link", [&] { fs::create_symlink(outside.path() / "none", fame); }},
        {"fifo", [&] { ASSERT_TRUE(files::testing::makeFifo(fame)); }},
        {"folder", [&] { fs::create_directory(fame); }},
    };
    for (const Case& c : cases) {
        // remove_all clears whatever the previous case planted, a folder included.
        fs::remove_all(fame);
        c.plant();
        // Each special file is refused as unopenable. Afterwards the path is still not a regular
        // file, so nothing was renamed over it.
        EXPECT_EQ(notBlockedBy(fame, [&] { return fillCompendium(selection); }), CompendiumRefusal::CannotOpen) << c.kind;
        EXPECT_NE(fs::symlink_status(fame).type(), fs::file_type::regular) << c.kind << " was replaced";
    }
    // The link's target keeps its bytes, and the dangling link's target is never created.
    EXPECT_EQ(readFileBytes(outside.path() / "victim"), victim.data());
    EXPECT_FALSE(fs::exists(outside.path() / "none"));
}

}  // namespace
