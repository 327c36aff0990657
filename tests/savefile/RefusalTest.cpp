#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "SaveWrites.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "backup/SlotBackup.h"
#include "savefile/FileSystem.h"
#include "savefile/FileSystemPlatform.h"
#include "money/Money.h"
#include "savefile/SaveFile.h"
#include "savefile/SavePatch.h"

namespace fs = std::filesystem;
using files::Refusal;
using files::testing::Op;
using files::testing::ScopedFailure;
using files::testing::ScopedSharingReadsOnly;
using files::testing::ScopedUnprivileged;

namespace {

constexpr auto kNoWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

bool writable(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// Each refusal the player can act on has its own word, from the file layer up
// to the patch; one that cannot be told apart stays "cannot open".
TEST(Refusal, EachCauseIsToldApart) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& save)> make;
        Refusal refusal;
        PatchResult patch;
        bool posixOnly = false;
    };
    const Case cases[] = {
        {"opens", [](const fs::path&) {}, Refusal::None, PatchResult::CannotOpen},
        {"missing", [](const fs::path& p) { fs::remove(p); }, Refusal::Missing, PatchResult::CannotOpen},
        {"read-only", [](const fs::path& p) { fs::permissions(p, kNoWrite, fs::perm_options::remove); },
         Refusal::ReadOnly, PatchResult::ReadOnly},
        {"folder not the player's",
         [](const fs::path& p) {
             fs::permissions(p, kNoWrite, fs::perm_options::remove);
             fs::permissions(p.parent_path(), kNoWrite, fs::perm_options::remove);
         },
         Refusal::Denied, PatchResult::Denied, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.posixOnly && !kPosix) continue;
        TempDir dir;
        const fs::path folder = dir.path() / "Save";
        fs::create_directory(folder);
        const fs::path save = folder / "3.sav";
        SaveBuilder(100).writeTo(save);
        c.make(save);
        // Wine run by root writes a read-only file all the same.
        if (!kPosix && c.refusal == Refusal::ReadOnly && SaveFile::open(save)) {
            fs::permissions(save, fs::perms::owner_write, fs::perm_options::add);
            continue;
        }
        {
            ScopedUnprivileged player(dir.path());
            EXPECT_EQ(files::writeRefusal(save), c.refusal);
            EXPECT_EQ(openRefusal(save), c.patch);
        }
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(save)) fs::permissions(save, fs::perms::owner_write, fs::perm_options::add);
    }
}

// Another program holding the save open and sharing only reads: the hook
// stands for it everywhere, a real handle where the system keeps others out.
TEST(Refusal, ASaveHeldByAnotherProgramIsToldAndNothingChanges) {
    TempDir dir;
    GameFolderBuilder game(dir.path());
    game.slot(3, SaveBuilder(62000).moneyBlock(57000, 3000));
    SaveSelection selection;
    ASSERT_TRUE(checkGameFolder(selection, dir.typed()));
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    const auto before = readFileBytes(game.savePath(3));
    {
        ScopedFailure held(Op::Share);
        EXPECT_EQ(files::writeRefusal(game.savePath(3)), Refusal::HeldOpen);
        EXPECT_EQ(runMoneyCommand(selection, "999"), PatchResult::HeldOpen);
    }
    ScopedSharingReadsOnly theGame(game.savePath(3));
    if (!kPosix) {
        ASSERT_TRUE(theGame.holds());
        EXPECT_EQ(runMoneyCommand(selection, "999"), PatchResult::HeldOpen);
        EXPECT_EQ(restoreSlot(selection), RestoreResult::HeldOpen);
        EXPECT_TRUE(theGame.readsFirstByte(before.front())) << "the game's handle is unharmed";
    }
    EXPECT_EQ(readFileBytes(game.savePath(3)), before);
}

// A window keeps its save open while it is open, and the game must still be
// able to open it as it does: reading, and sharing reads only.
TEST(HeldHandle, LeavesTheGameFreeToOpenTheSave) {
    if (kPosix) GTEST_SKIP() << "no POSIX opening keeps others out";
    TempDir dir;
    const fs::path save = dir.path() / "3.sav";
    SaveBuilder(100).writeTo(save);
    {
        auto window = SaveFile::openForReading(save);
        ASSERT_TRUE(window);
        EXPECT_TRUE(ScopedSharingReadsOnly(save).holds());
        EXPECT_FALSE(TestSaveWrites::writeBytes(*window, 0, std::vector<std::uint8_t>{1})) << "the held handle cannot write";
    }
    const auto writer = SaveFile::open(save);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(ScopedSharingReadsOnly(save).holds()) << "a handle that may write keeps the game out";
}

// The slot choice copies no save that another program has open for writing.
TEST(HeldHandle, TheBackupWaitsForAWriterThenSaysTheSaveIsBusy) {
    if (kPosix) GTEST_SKIP() << "no POSIX opening tells of another writer";
    TempDir dir;
    GameFolderBuilder game(dir.path());
    game.slot(3, SaveBuilder(100, 0x33));
    fs::create_directory(game.backupPath(3).parent_path());
    writeFileBytes(game.backupPath(3), SaveBuilder(100, 0x44).data());
    SaveSelection selection;
    ASSERT_TRUE(checkGameFolder(selection, dir.typed()));
    {
        ScopedSharingReadsOnly theGame(game.savePath(3), true);
        ASSERT_TRUE(theGame.holds());
        EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::Busy);
        EXPECT_EQ(readFileBytes(game.backupPath(3)), SaveBuilder(100, 0x44).data());
    }
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    ScopedSharingReadsOnly aReader(game.savePath(3));
    EXPECT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp) << "a program that only reads is no reason to wait";
}

// A read-only save stays read-only once restore has put its backup back.
TEST(ReplaceWithCopy, KeepsAReadOnlySaveReadOnly) {
    TempDir dir;
    const fs::path save = dir.path() / "3.sav", backup = dir.path() / "backup";
    SaveBuilder(100, 0x01).writeTo(save);
    SaveBuilder(120, 0x02).writeTo(backup);
    fs::permissions(save, kNoWrite, fs::perm_options::remove);
    ASSERT_TRUE(files::replaceWithCopy(backup, save));
    EXPECT_EQ(readFileBytes(save), SaveBuilder(120, 0x02).data());
    EXPECT_FALSE(writable(save));
    fs::permissions(save, fs::perms::owner_write, fs::perm_options::add);
}

// Only the reparse points that stand for another name are refused; those a
// filter serves (cloud placeholders, deduplicated and compressed files, a
// socket) are ordinary files. Tags as Windows documents them.
TEST(ReparsePoints, OnlyNameSurrogatesAreRefused) {
    using files::platform::EntryKind;
    constexpr std::uint32_t kReparse = 0x400, kFolder = 0x10, kDevice = 0x40, kArchive = 0x20;
    struct Case {
        const char* what;
        std::uint32_t attributes, tag;
        EntryKind kind;
    };
    const Case cases[] = {
        {"a plain file", kArchive, 0, EntryKind::Plain},
        {"a folder", kFolder, 0, EntryKind::Refused},
        {"a device", kDevice, 0, EntryKind::Refused},
        {"a symbolic link", kReparse, 0xA000000C, EntryKind::Refused},
        {"a junction or mount point", kReparse, 0xA0000003, EntryKind::Refused},
        {"a WSL symbolic link", kReparse, 0xA000001D, EntryKind::Refused},
        {"a linked folder", kReparse | kFolder, 0xA000000C, EntryKind::Refused},
        {"a OneDrive placeholder", kReparse | kArchive, 0x9000001A, EntryKind::Filtered},
        {"a placeholder of another cloud", kReparse, 0x9000F01A, EntryKind::Filtered},
        {"a deduplicated file", kReparse, 0x80000013, EntryKind::Filtered},
        {"a file the overlay filter compresses", kReparse, 0x80000017, EntryKind::Filtered},
        {"a Unix socket", kReparse, 0x80000023, EntryKind::Filtered},
        {"a tag without the reparse attribute", kArchive, 0xA000000C, EntryKind::Plain},
    };
    for (const Case& c : cases) EXPECT_EQ(files::platform::entryKind(c.attributes, c.tag), c.kind) << c.what;
}

// A filter's reparse point is opened again through the filter, and used only
// while it is still the file first opened. Wine makes no reparse points, so
// the tag is planted on a plain file.
TEST(ReparsePoints, APlaceholderOpensThroughItsFilterAndALinkDoesNot) {
#ifndef _WIN32
    GTEST_SKIP() << "reparse points are Windows'";
#endif
    TempDir dir;
    const fs::path save = dir.path() / "3.sav";
    SaveBuilder(100, 0x01).writeTo(save);
    {
        files::testing::ScopedReparseTag placeholder(0x9000001A);
        auto file = files::File::openExisting(save);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->readUpTo(0, 200), SaveBuilder(100, 0x01).data());
        EXPECT_TRUE(file->write(5, std::vector<std::uint8_t>{0xEE}));
    }
    EXPECT_EQ(readFileBytes(save), SaveBuilder(100, 0x01).u8(5, 0xEE).data());
    {
        files::testing::ScopedReparseTag link(0xA000000C);
        EXPECT_FALSE(files::File::openExisting(save));
        EXPECT_FALSE(files::File::openForReading(save));
    }
    // Another file put at the name between the two openings is not taken.
    files::testing::ScopedReparseTag swapped(0x9000001A, [&] {
        fs::rename(save, dir.path() / "moved.sav");
        SaveBuilder(100, 0x02).writeTo(save);
    });
    EXPECT_FALSE(files::File::openExisting(save));
    EXPECT_EQ(readFileBytes(save), SaveBuilder(100, 0x02).data());
}

// Two threads read one handle at once, each at its own offsets, as the long
// scans do; a read that moved a shared position first would take the other's.
TEST(File, ReadsFromTwoThreadsAtOnceEachAtItsOffset) {
    TempDir dir;
    const fs::path path = dir.path() / "big.sav";
    std::vector<std::uint8_t> bytes(1 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    writeFileBytes(path, bytes);
    const auto file = files::File::openForReading(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->readsInParallel());
    std::atomic<int> wrong{0};
    auto reader = [&](std::int64_t first) {
        std::vector<std::uint8_t> piece(4096);
        for (int round = 0; round < 200; ++round) {
            const std::int64_t at = (first + round * 8192) % (static_cast<std::int64_t>(bytes.size()) - 4096);
            if (file->readInto(at, piece) != piece.size() || !std::equal(piece.begin(), piece.end(), bytes.begin() + at))
                ++wrong;
        }
    };
    std::thread a(reader, 0), b(reader, 4096 + 17);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Every path, in the system's calls and in the standard library's, takes a
// game folder deeper than Windows' old limit of 260 characters. Wine cannot
// name the file of a handle that deep (GetFinalPathNameByHandleW fails), so
// there the writes, which must be shown to stay in the game folder, are refused.
TEST(LongPaths, AGameFolderDeeperThanTheOldLimitWorksThroughout) {
    TempDir dir;
    fs::path folder = dir.path();
    for (int i = 0; folder.native().size() < 300; ++i)
        folder /= files::pathFromUtf8("目录 " + std::string(30, static_cast<char>('a' + i)));
    std::string made;
    for (const auto& part : folder.lexically_relative(dir.path())) {
        const fs::path next = files::pathFromUtf8(made) / part;
        ASSERT_TRUE(files::createFolder(dir.path() / next)) << "creating " << files::utf8FromPath(next);
        made = files::utf8FromPath(next);
    }
    ASSERT_TRUE(files::createFolder(folder / "Save"));
    const auto save = SaveBuilder(62000).moneyBlock(57000, 3000).data();
    ASSERT_TRUE(files::replaceWithBytes(save, folder / "Save" / "3.sav"));

    SaveSelection selection;
    ASSERT_TRUE(checkGameFolder(selection, files::utf8FromPath(folder)));
    EXPECT_EQ(listSlots(selection), std::vector<int>{3});
    const bool named = files::liesBeneath(folder / "Save", folder);
    if (!named) {
        EXPECT_NE(chooseSlot(selection, 3), SlotChoice::BackedUp);
        EXPECT_EQ(selection.SaveLength, 62000);
        GTEST_SKIP() << "this system cannot name a handle's file this deep: the writes are refused";
    }
    EXPECT_TRUE(foldersLeadingOutside(selection).empty());
    ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    EXPECT_EQ(selection.SaveLength, 62000);
    ASSERT_EQ(runMoneyCommand(selection, "999"), PatchResult::Written);
    ASSERT_EQ(restoreSlot(selection), RestoreResult::Restored);
    const auto back = files::File::openForReading(paths::savePath(selection));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->readUpTo(0, 62000), save);
}

}  // namespace
