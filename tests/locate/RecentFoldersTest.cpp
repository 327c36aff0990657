/*
 * Tests the recent-folders helpers. add puts a folder first, drops its earlier entry and keeps at
 * most recent::kKept. remove takes one folder out, and sameFolder compares two spellings, with
 * letter case ignored or not. parse turns whatever the settings hold into a list of distinct
 * absolute folders.
 */
#include <gtest/gtest.h>

#include "locate/RecentFolders.h"

namespace {

using List = std::vector<std::string>;

#ifdef _WIN32
// Folders are spelled in the platform's own form, so parse accepts them as absolute.
const std::string kA = "C:\\Games\\A", kB = "C:\\Games\\B", kRoot = "D:\\";
#else
const std::string kA = "/games/A", kB = "/games/B", kRoot = "/";
#endif

TEST(RecentFolders, AddPutsTheFolderFirstOnceAndKeepsEight) {
    List list;
    // Ten adds with a cap of eight leave A9 down to A2; A0 and A1 fall off the end.
    for (int i = 0; i < 10; ++i) list = recent::add(list, kA + std::to_string(i));
    ASSERT_EQ(list.size(), recent::kKept);
    EXPECT_EQ(list.front(), kA + "9");
    EXPECT_EQ(list.back(), kA + "2") << "the oldest beyond eight go";
    // Adding A5 again moves it to the front instead of adding a second copy, so the size stays
    // eight.
    list = recent::add(list, kA + "5");
    EXPECT_EQ(list.front(), kA + "5");
    EXPECT_EQ(std::count(list.begin(), list.end(), kA + "5"), 1);
    EXPECT_EQ(list.size(), recent::kKept);
    EXPECT_EQ(recent::remove(list, kA + "5").size(), recent::kKept - 1);
    EXPECT_EQ(recent::remove(list, kB), list) << "removing a folder not listed changes nothing";
}

TEST(RecentFolders, OneFolderWhateverItsSeparatorsAndLetterCaseWhereTheSystemIgnoresIt) {
    // The third argument says whether letter case is ignored. A trailing separator never makes a
    // different folder.
    EXPECT_TRUE(recent::sameFolder("/g/Game", "/g/Game/", false));
    EXPECT_TRUE(recent::sameFolder("C:\\g\\Game", "C:/g/Game\\", true));
    EXPECT_TRUE(recent::sameFolder("C:\\", "C:/", true)) << "a drive's root keeps its separator";
    // Dropping the root's only separator gives a different folder, so "C:" does not match "C:\".
    EXPECT_FALSE(recent::sameFolder("C:\\", "C:", true));
    EXPECT_TRUE(recent::sameFolder("/g/GAME", "/g/game", true));
    EXPECT_FALSE(recent::sameFolder("/g/GAME", "/g/game", false)) << "two folders where letter case counts";
    const std::string lower = kA + "game", upper = kA + "GAME";
    // When case is ignored, the new spelling replaces the old entry, trailing separator included.
    // When case counts, both stay, with the new one first.
    EXPECT_EQ(recent::add({lower}, upper + "/", true), (List{upper + "/"}));
    EXPECT_EQ(recent::add({lower}, upper, false), (List{upper, lower}));
}

// The settings are the player's file: whatever stands there, what is offered is a list of folders.
TEST(RecentFolders, ParseDropsWhatNamesNoFolderAndRepeats) {
    // The empty string, the relative path, the name with a newline, kA repeated with a trailing
    // separator, the over-long name and the NUL byte are all dropped. The rest keep their order.
    const List stored{"", kA, "relative/folder", kA + std::string(1, '\n') + "x", kA + "/", kB,
                      std::string(recent::kLongestName + 1, 'x'), kRoot, std::string("\0", 1)};
    EXPECT_EQ(recent::parse(stored), (List{kA, kB, kRoot}));
    EXPECT_TRUE(recent::parse({}).empty());
    List many;
    for (int i = 0; i < 20; ++i) many.push_back(kA + std::to_string(i));
    // Twenty stored entries are cut to the first kKept.
    EXPECT_EQ(recent::parse(many), List(many.begin(), many.begin() + recent::kKept));
}

}  // namespace
