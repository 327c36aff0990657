/*
 * Checks the file layer the save editor writes through: folder listing and case-folded name
 * lookup, renames that never replace, SaveFile's bounded reads and writes, copying one file over
 * another through temporary names, opening only regular files, and confining writes beneath a
 * checked game folder. Each test builds its files in a TempDir, often arms a fault or an action
 * through the files::testing scoped hooks, then checks both the returned outcome and what is left
 * on disk. A hook lasts only for the block that holds it, so the braces and the order of
 * construction decide which calls meet the fault. POSIX-only cases are skipped through kPosix or
 * SKIP_WITHOUT_POSIX_FILES.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "SaveWrites.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "savefile/FileSystem.h"
#include "savefile/SaveFile.h"

namespace fs = std::filesystem;
using files::testing::Op;
using files::testing::ScopedFailure;
using files::testing::ScopedTemporaryNames;
using files::testing::ScopedUnprivileged;

namespace {

// A listing that cannot be had whole is an outcome, no listing: never a
// throw, and never the names read so far passed off as the folder's.
TEST(Listing, OneThatFailsHalfwayOrCannotStartIsNone) {
    constexpr int kEntries = 10;  // the hook is asked as the listing starts and at each entry
    struct Case {
        const char* name;
        int passes;  // uses of the listing that pass before it fails; -1: none fails
        std::function<void(const fs::path& folder)> spoil;
        bool posixOnly = false;
        bool stillThere = true;  // the folder may still be searched name by name
    };
    // With 10 entries the listing is used 11 times: passes 0 fails as it starts, 1 at the first
    // entry, 5 halfway, and 10 lets ten uses pass so the eleventh, the last entry, fails.
    const Case cases[] = {
        {"whole", -1, nullptr},
        {"fails as it starts", 0, nullptr},
        {"fails at the first entry", 1, nullptr},
        {"fails halfway", kEntries / 2, nullptr},
        {"fails at the last entry", kEntries, nullptr},
        {"removed", -1, [](const fs::path& f) { fs::remove_all(f); }, false, false},
        {"a file in its place", -1,
         [](const fs::path& f) {
             // The folder is swapped for a 3-byte file of the same name, so neither the listing
             // nor a lookup by exact name may find a child beneath it.
             fs::remove_all(f);
             SaveBuilder(3).writeTo(f);
         },
         false, false},
        {"searchable, not readable", -1,
         [](const fs::path& f) { fs::permissions(f, fs::perms::owner_write | fs::perms::owner_exec); }, true},
    };
    // Every case gets a fresh TempDir, so a removed folder or a permission change never leaks into
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unreadable-but-searchable case is skipped where kPosix is false.
        if (c.posixOnly && !kPosix) continue;
        TempDir dir;
        const fs::path folder = dir.path() / "Save";
        fs::create_directory(folder);
        for (int n = 0; n < kEntries; ++n) SaveBuilder(1).writeTo(folder / (std::to_string(n) + ".sav"));
        if (c.spoil) c.spoil(folder);
        std::optional<std::set<std::string>> names;
        std::optional<fs::path> otherCase, exact;
        {
            const ScopedUnprivileged player(dir.path());  // else a privileged run reads any folder
            std::optional<ScopedFailure> failure;
            // Only the failing cases arm a fault; the spoiled cases and the whole case run with no
            // hook.
            if (c.passes >= 0) failure.emplace(Op::List, files::testing::AfterPasses{c.passes});
            EXPECT_NO_THROW(names = files::foldedChildNames(folder));
            // Emplacing again replaces the hook with a fresh count, so findChild's own listing
            // fails at the same point foldedChildNames' listing did.
            if (failure) failure.emplace(Op::List, files::testing::AfterPasses{c.passes});
            EXPECT_NO_THROW(otherCase = files::findChild(folder, "3.SAV"));
            EXPECT_NO_THROW(exact = files::findChild(folder, "3.sav"));
        }
        std::error_code ec;
        // The error_code form neither throws when the folder was removed or is a file, nor stops
        // the TempDir from being removed with restored rights.
        fs::permissions(folder, fs::perms::owner_all, ec);
        // Only the case with no fault and no spoil expects a listing.
        if (c.passes < 0 && !c.spoil) {
            ASSERT_TRUE(names);
            EXPECT_EQ(names->size(), static_cast<std::size_t>(kEntries));
            EXPECT_TRUE(names->contains("3.sav"));
            // A file system that ignores case finds the name as asked.
            EXPECT_EQ(otherCase, folder / (dir.caseSensitive() ? "3.sav" : "3.SAV"));
        } else {
            // Any failure or spoil gives no set at all, never the names read before it.
            EXPECT_EQ(names, std::nullopt);
            // Where case is ignored the system itself may open "3.SAV", so an empty result is only
            // required where names differ by case.
            if (dir.caseSensitive()) {
                EXPECT_EQ(otherCase, std::nullopt);
            }
        }
        EXPECT_EQ(exact, c.stillThere ? std::optional(folder / "3.sav") : std::nullopt) << "asked by its exact name";
    }
}

// Three folders differing only in case decide which one a lookup returns.
TEST(FindChild, PrefersTheExactNameThenTheLowestOtherCase) {
    TempDir dir;
    if (!dir.caseSensitive()) GTEST_SKIP() << "this file system never tells the names apart";
    for (const char* name : {"save", "SAVE", "sAvE"}) fs::create_directory(dir.path() / name);
    EXPECT_EQ(files::findChild(dir.path(), "sAvE"), dir.path() / "sAvE");
    // No exact "Save" exists; of the others "SAVE" is lowest, since 'S' (0x53) sorts before 's'
    // (0x73).
    EXPECT_EQ(files::findChild(dir.path(), "Save"), dir.path() / "SAVE");
    // Folding matches whole names only, so "Saves" finds nothing.
    EXPECT_EQ(files::findChild(dir.path(), "Saves"), std::nullopt);
    // A missing parent folder gives no match instead of throwing.
    EXPECT_EQ(files::findChild(dir.path() / "none", "Save"), std::nullopt);
}

// Whatever stands at the new name (a file, a folder, a link, even one that
// leads nowhere) stays, and so does the entry that was to move.
TEST(MoveToNewName, NeverReplacesWhatStandsThere) {
    TempDir dir;
    const auto from = dir.path() / "3.sav";
    // Different sizes and fill bytes let the checks tell the moved file from the one standing in
    // the way.
    const SaveBuilder moved(10, 0x11), standing(20, 0x22);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
    };
    const Case cases[] = {
        {"file", [&](const fs::path& at) { standing.writeTo(at); }},
        {"folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"link", [&](const fs::path& at) {
             // On POSIX a dangling link to "elsewhere"; elsewhere a plain file stands in its
             // place.
             if (kPosix) fs::create_symlink(dir.path() / "elsewhere", at);
             else standing.writeTo(at);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moved.writeTo(from);
        const auto to = dir.path() / (std::string("taken by a ") + c.what);
        c.plant(to);
        // symlink_status reports the link itself, so a link that was followed or replaced would
        // change the kind.
        const auto kind = fs::symlink_status(to).type();
        // Taken, with the source left at its old name and its 10 bytes unchanged.
        EXPECT_EQ(files::moveToNewName(from, to), files::Move::Taken);
        EXPECT_EQ(readFileBytes(from), moved.data());
        EXPECT_EQ(fs::symlink_status(to).type(), kind);
    }
    // Nothing was created through the dangling link's target.
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
    // A free name with a space and non-ASCII characters moves, and the source name is gone.
    const auto free = dir.path() / "剑 3-20261216-223015-01.sav";
    EXPECT_EQ(files::moveToNewName(from, free), files::Move::Moved);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(readFileBytes(free), moved.data());
    // With renames made to fail the move reports Failed and the file stays where it was.
    ScopedFailure failure(Op::Rename);
    EXPECT_EQ(files::moveToNewName(free, from), files::Move::Failed);
    EXPECT_TRUE(fs::exists(free));
}

// Only the patch and the journal's rollback can make the key that writes.
static_assert(!std::is_default_constructible_v<SaveFile::WriteKey>);

TEST(SaveFile, NeverCreatesTruncatesOrEnlarges) {
    TempDir dir;
    const auto path = dir.path() / "剑 3.sav";
    // Opening a missing save fails and creates nothing.
    EXPECT_FALSE(SaveFile::open(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(SaveFile::open(dir.path())) << "a folder is not a save";

    SaveBuilder bytes(8);
    bytes.u32(0, 0x04030201);
    bytes.writeTo(path);
    auto save = SaveFile::open(path);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->read(0, 4), 0x04030201u);
    EXPECT_EQ(save->read(1, 2), 0x0302u);
    EXPECT_EQ(save->read(6, 2), 0u);
    // Offset 7 plus 2 bytes would reach byte 9 of an 8-byte file, so the read gives no value.
    EXPECT_EQ(save->read(7, 2), std::nullopt) << "a value that would pass the end";
    // A write that would enlarge the file is refused, as is one at a negative offset.
    EXPECT_FALSE(TestSaveWrites::writeBytes(*save, 7, std::vector<std::uint8_t>{0xFF, 0xFF}));
    EXPECT_FALSE(TestSaveWrites::writeBytes(*save, -1, std::vector<std::uint8_t>{0xFF}));
    // A write ending exactly at the last byte is allowed, and the file keeps its 8 bytes.
    EXPECT_TRUE(TestSaveWrites::writeBytes(*save, 6, std::vector<std::uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(readFileBytes(path), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0xAA, 0xBB}));
}

TEST(ReplaceWithCopy, CopiesOverAnExistingFile) {
    TempDir dir;
    SaveBuilder from(100000);
    from.noise(5).writeTo(dir.path() / "a");
    SaveBuilder(7, 1).writeTo(dir.path() / "b");
    ASSERT_TRUE(files::replaceWithCopy(dir.path() / "a", dir.path() / "b"));
    EXPECT_EQ(readFileBytes(dir.path() / "b"), from.data());
    // A missing source fails and leaves "b" with the copy made before.
    EXPECT_FALSE(files::replaceWithCopy(dir.path() / "missing", dir.path() / "b"));
    EXPECT_EQ(readFileBytes(dir.path() / "b"), from.data());
}

TEST(ReplaceWithCopy, LeavesAloneWhateverStandsAtATemporaryName) {
    TempDir dir, outside;
    // The victim lies outside the folder under test and is reachable only through the planted
    // links.
    const auto victim = outside.path() / "victim";
    SaveBuilder victimBytes(64, 0x5A), from(3000), planted(10, 0x77);
    victimBytes.writeTo(victim);
    from.noise(9).writeTo(dir.path() / "a");
    SaveBuilder(7, 1).writeTo(dir.path() / "b");
    // "b.partial" is the fixed name earlier versions wrote through; the run
    // is made to try it and the other planted names first.
    const std::vector<std::string> linkNames = kPosix ? std::vector<std::string>{"b.partial", "taken-link"}
                                                      : std::vector<std::string>{};
    const std::vector<std::string> fileNames = kPosix ? std::vector<std::string>{"taken-file"}
                                                      : std::vector<std::string>{"b.partial", "taken-file"};
    for (const auto& name : linkNames) fs::create_symlink(victim, dir.path() / name);
    for (const auto& name : fileNames) planted.writeTo(dir.path() / name);
    // Links first, then files: ScopedTemporaryNames makes the copy try these taken names before
    // any other.
    std::vector<std::string> tried = linkNames;
    tried.insert(tried.end(), fileNames.begin(), fileNames.end());
    // The count taken now covers "a", "b" and every planted name; any leftover temporary file
    // would raise it.
    const std::size_t entries = entriesIn(dir.path());

    auto untouched = [&] {
        EXPECT_EQ(readFileBytes(victim), victimBytes.data()) << "nothing was written through a link";
        for (const auto& name : linkNames) EXPECT_EQ(fs::read_symlink(dir.path() / name), victim) << name;
        for (const auto& name : fileNames) EXPECT_EQ(readFileBytes(dir.path() / name), planted.data()) << name;
        EXPECT_EQ(entriesIn(dir.path()), entries) << "the one new file was renamed or removed";
    };
    {
        ScopedTemporaryNames names(tried);
        // A failing copy leaves "b" with its old 7 bytes.
        ScopedFailure failure(Op::Copy);
        EXPECT_FALSE(files::replaceWithCopy(dir.path() / "a", dir.path() / "b"));
        EXPECT_EQ(readFileBytes(dir.path() / "b"), SaveBuilder(7, 1).data());
        untouched();
    }
    {
        ScopedTemporaryNames names(tried);
        ASSERT_TRUE(files::replaceWithCopy(dir.path() / "a", dir.path() / "b"));
        // After success "b" is a regular file, not a link left from a temporary name.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "b")));
        EXPECT_EQ(readFileBytes(dir.path() / "b"), from.data());
        untouched();
    }
}

TEST(ReplaceWithCopy, TakesTheSizeTheSourceHadWhenOpened) {
    TempDir dir;
    SaveBuilder first(5000);
    first.noise(4).writeTo(dir.path() / "save");
    SaveBuilder(9, 9).writeTo(dir.path() / "copy");
    {
        auto source = files::File::openForReading(dir.path() / "save");
        ASSERT_TRUE(source);
        // The source grows after it was opened; the copy must still hold only the 5000 bytes it
        // had then.
        std::ofstream(dir.path() / "save", std::ios::binary | std::ios::app) << "grown meanwhile";
        ASSERT_TRUE(files::replaceWithCopy(*source, dir.path() / "copy"));
        EXPECT_EQ(readFileBytes(dir.path() / "copy"), first.data());
    }
    {
        auto source = files::File::openForReading(dir.path() / "save");
        ASSERT_TRUE(source);
        // Cut to 100 bytes after opening, the source yields a short copy, which is refused,
        // leaving the earlier copy in place.
        fs::resize_file(dir.path() / "save", 100);
        EXPECT_FALSE(files::replaceWithCopy(*source, dir.path() / "copy")) << "a short copy is no copy";
        EXPECT_EQ(readFileBytes(dir.path() / "copy"), first.data());
    }
    // Only "save" and "copy" remain, so no temporary file was left behind either time.
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(ReplaceWithCopy, KeepsTheModeOfTheReplacedFileElseTakesTheSources) {
    SKIP_WITHOUT_POSIX_FILES();
    using P = fs::perms;
    const P rw = P::owner_read | P::owner_write;
    const P rwrw = rw | P::group_read | P::group_write;
    const P rwr = rw | P::group_read | P::others_read;
    const P rwxrx = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
    struct Case {
        P source;
        std::optional<P> replaced;  // none: the copy is a new file
        P expected;
    };
    // A replaced file keeps its own mode, e.g. rw-r--r-- over rw------- stays rw-------; a new
    // file takes the source's mode with set-uid and set-gid dropped.
    const Case cases[] = {
        {rwr, rw, rw},
        {rw, rwrw, rwrw},
        {rw, rwr, rwr},
        {rw, std::nullopt, rw},
        {rwrw, std::nullopt, rwrw},
        {rwxrx | P::set_uid | P::set_gid, std::nullopt, rwxrx},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SaveBuilder(10, 1).writeTo(dir.path() / "from");
        fs::permissions(dir.path() / "from", c.source);
        if (c.replaced) {
            SaveBuilder(20, 2).writeTo(dir.path() / "to");
            fs::permissions(dir.path() / "to", *c.replaced);
        }
        ASSERT_TRUE(files::replaceWithCopy(dir.path() / "from", dir.path() / "to"));
        EXPECT_EQ(modeOf(dir.path() / "to"), c.expected)
            << std::oct << static_cast<int>(c.source) << " over " << static_cast<int>(c.replaced.value_or(P::none));
    }
}

TEST(ReplaceWithCopy, KeepsTheOwnerOfTheReplacedFile) {
    SKIP_WITHOUT_POSIX_FILES();
    // Giving the file to owner 4242:4343 needs privileges, so an unprivileged run skips.
    if (!files::testing::privileged()) GTEST_SKIP() << "only a privileged run may give a file away";
    TempDir dir;
    SaveBuilder(10, 1).writeTo(dir.path() / "from");
    SaveBuilder(20, 2).writeTo(dir.path() / "to");
    const files::testing::Owner player{4242, 4343};
    ASSERT_TRUE(files::testing::setOwner(dir.path() / "to", player));
    ASSERT_TRUE(files::replaceWithCopy(dir.path() / "from", dir.path() / "to"));
    // The replaced file's owner survives the copy, and its bytes are the source's.
    EXPECT_EQ(files::testing::ownerOf(dir.path() / "to"), player);
    EXPECT_EQ(readFileBytes(dir.path() / "to"), SaveBuilder(10, 1).data());
}

TEST(File, OpensOnlyRegularFilesAndFollowsNoLink) {
    SKIP_WITHOUT_POSIX_FILES();
    TempDir dir, outside;
    SaveBuilder victim(64, 0x5A);
    victim.writeTo(outside.path() / "victim");
    const auto fifo = dir.path() / "fifo";
    ASSERT_TRUE(files::testing::makeFifo(fifo));
    fs::create_symlink(outside.path() / "victim", dir.path() / "link");
    // A link to a device, another kind of entry that is not a regular file.
    fs::create_symlink("/dev/null", dir.path() / "device");
    fs::create_symlink(outside.path() / "none", dir.path() / "dangling");
    fs::create_directory(dir.path() / "folder");

    // Every opener and the copy are refused for each entry; the calls go through notBlockedBy with
    // the fifo, since opening a FIFO can wait for the other end.
    for (const char* name : {"fifo", "link", "device", "dangling", "folder"}) {
        const auto path = dir.path() / name;
        EXPECT_FALSE(notBlockedBy(fifo, [&] { return files::File::openForReading(path).has_value(); })) << name;
        EXPECT_FALSE(notBlockedBy(fifo, [&] { return files::File::openExisting(path).has_value(); })) << name;
        EXPECT_FALSE(notBlockedBy(fifo, [&] { return files::File::openOrCreate(path).has_value(); })) << name;
        EXPECT_FALSE(notBlockedBy(fifo, [&] { return files::replaceWithCopy(path, dir.path() / "copy"); })) << name;
        // A refused copy creates no "copy" file.
        EXPECT_FALSE(fs::exists(dir.path() / "copy")) << name;
    }
    EXPECT_FALSE(fs::exists(outside.path() / "none")) << "nothing was created through the dangling link";
    EXPECT_EQ(readFileBytes(outside.path() / "victim"), victim.data());
    // Only the five planted entries remain: nothing was created in the folder.
    EXPECT_EQ(entriesIn(dir.path()), 5u);
}

TEST(OpenOrCreate, CreatesOnlyWhatIsMissing) {
    TempDir dir;
    const auto path = dir.path() / "Fame.dat";
    {
        auto file = files::File::openOrCreate(path);
        ASSERT_TRUE(file);
        // A missing file is created empty.
        EXPECT_EQ(file->size(), 0);
        ASSERT_TRUE(file->write(0, std::vector<std::uint8_t>{9, 9}));
    }
    auto again = files::File::openOrCreate(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 2) << "an existing file is not truncated";
    // A missing parent folder is not created, so the open fails.
    EXPECT_FALSE(files::File::openOrCreate(dir.path() / "none" / "Fame.dat"));
    // created() tells a new file from one that already existed.
    EXPECT_FALSE(again->created());
    EXPECT_TRUE(files::File::openOrCreate(dir.path() / "new.dat")->created());
}

// Under a checked game folder a file is opened for writing only where it
// really lies inside the folder as that check found it; reading is never held back.
TEST(ConfinedWrites, GoOnlyWhereTheCheckFoundTheGameFolder) {
    SKIP_WITHOUT_POSIX_FILES();
    TempDir place, outside;
    const auto first = place.path() / "first", second = place.path() / "second";
    // Each real folder holds inner/1.sav, a "Save" link that stays inside it and an "Out" link
    // that leads outside.
    for (const auto& real : {first, second}) {
        fs::create_directory(real);
        fs::create_directory(real / "inner");
        SaveBuilder(64).writeTo(real / "inner" / "1.sav");
        fs::create_directory_symlink(real / "inner", real / "Save");
        fs::create_directory_symlink(outside.path(), real / "Out");
    }
    SaveBuilder(64).writeTo(outside.path() / "1.sav");
    const auto game = place.path() / "游戏 目录";
    fs::create_directory_symlink(first, game);
    // The check resolves the game folder's link as it stands now, to "first".
    files::confineWritesBeneath(game);

    EXPECT_TRUE(files::File::openExisting(game / "Save" / "1.sav")) << "a link that stays inside";
    EXPECT_FALSE(files::File::openExisting(game / "Out" / "1.sav")) << "a link that leads out";
    // Reading through the outward link is still allowed.
    EXPECT_TRUE(files::File::openForReading(game / "Out" / "1.sav"));

    // The game link is turned to "second"; writes stay refused there until the folder is checked
    // again.
    fs::remove(game);
    fs::create_directory_symlink(second, game);
    EXPECT_FALSE(files::File::openExisting(game / "Save" / "1.sav")) << "the folder's link was turned since its check";
    files::confineWritesBeneath(game);
    EXPECT_TRUE(files::File::openExisting(game / "Save" / "1.sav")) << "checked again";
    EXPECT_FALSE(files::File::openExisting(game / "Out" / "1.sav"));
}

// A folder turned into a link between the check and the creation: the file
// made through it, outside the game folder, is removed again, and a file
// already standing there under another name is left alone.
TEST(ConfinedWrites, AFileCreatedOutsideIsRemovedAgain) {
    SKIP_WITHOUT_POSIX_FILES();
    TempDir game, outside;
    fs::create_directory(game.path() / "Back-Up");
    SaveBuilder(8, 0x5A).writeTo(outside.path() / "theirs.sav");
    files::confineWritesBeneath(game.path());
    {
        // At the moment of creation "Back-Up" becomes a link to the outside folder, so createNew
        // lands outside the game folder.
        files::testing::ScopedActionAt turned(Op::Create, [&] {
            fs::remove(game.path() / "Back-Up");
            fs::create_directory_symlink(outside.path(), game.path() / "Back-Up");
        });
        EXPECT_FALSE(files::File::createNew(game.path() / "Back-Up" / "3.sav.journal"));
    }
    // The journal made outside was removed, leaving only the file that was there before, with its
    // bytes unchanged.
    EXPECT_EQ(entriesIn(outside.path()), 1u) << "the file made outside stayed";
    EXPECT_EQ(readFileBytes(outside.path() / "theirs.sav"), SaveBuilder(8, 0x5A).data());
}

}  // namespace
