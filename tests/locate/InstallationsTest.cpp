// The search over a planted tree: each kind of place, links it must not
// follow, and folders that only look like the game.
#include <gtest/gtest.h>

#include <fstream>

#include "SaveBuilder.h"
#include "TempDir.h"
#include "locate/Installations.h"
#include "locate/Vdf.h"
#include "savefile/VirtualStore.h"

namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders first, so one call can plant a file at any depth; the stream
// replaces an existing file's contents.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A game folder: a slot file, and Fame.dat unless `compendium` is false.
fs::path plantGame(const fs::path& folder, bool compendium = true) {
    write(folder / "Save" / "4.sav", "save");
    if (compendium) write(folder / "Fame.dat", "fame");
    return folder;
}

// Runs a search with no stop token and no progress callback, and collects each path the hit
// callback reports. The check below compares that order with the outcome's list. The list is then
// sorted, because the order of hits follows directory listing.
std::vector<fs::path> searchAll(const locate::Places& places, locate::Outcome* outcome = nullptr) {
    std::vector<fs::path> told;
    locate::Outcome got = locate::search(places, {}, {}, [&](const fs::path& found) { told.push_back(found); });
    EXPECT_EQ(got.found, told) << "each hit is told as it is found";
    if (outcome) *outcome = got;
    std::sort(told.begin(), told.end());
    return told;
}

class Installations : public ::testing::Test {
protected:
    TempDir dir;
    // fs::u8path reads the relative name as UTF-8, so the non-ASCII folder names below give the
    // same path on every platform.
    fs::path at(const char* relative) const { return dir.path() / fs::u8path(relative); }
};

TEST_F(Installations, FindsTheGameInEveryKindOfPlace) {
    locate::Places places;
    places.programFiles = {at("Program Files (x86)")};
    places.localAppData = at("AppData/Local");
    places.drives = {at("D")};
    places.steam = {at("Steam")};
    places.winePrefixes = {at("home/.wine")};
    places.prefixFolders = {at("home/Games")};

    // A folder name with non-ASCII characters and a space makes sure such paths come through the
    // search intact.
    const fs::path disc = plantGame(at("Program Files (x86)/仙剑 游戏"));
    // Saves and compendium only in VirtualStore: found at the folder the player types.
    const fs::path stored = at("Program Files (x86)/Stored");
    fs::create_directories(stored);
    // counterpart maps the Program Files folder to its copy under localAppData. The game is
    // planted only in that copy, yet the expected hit is `stored`, the protected path.
    plantGame(virtualstore::counterpart(stored, *places.localAppData));
    // Save in the copy, Fame.dat left in the protected folder.
    const fs::path split = at("Program Files (x86)/Split");
    write(split / "Fame.dat", "fame");
    // Only the slot is in the copy and only Fame.dat in the protected folder, so `split` qualifies
    // only when both places are taken together.
    write(virtualstore::counterpart(split, *places.localAppData) / "Save" / "0.sav", "save");
    const fs::path onDrive = plantGame(at("D/Game"));
    const fs::path inSteam = plantGame(at("Steam/steamapps/common/Game"));
    // The library file names Library as a second library, in the current layout and with forward
    // slashes from generic_string. The games under Library can be reached only through this file,
    // because places.steam lists Steam alone.
    write(at("Steam/steamapps/libraryfolders.vdf"),
          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + at("Library").generic_string() +
              "\"\n\t\t\"apps\" { \"1\" \"2\" }\n\t}\n}\n");
    const fs::path inLibrary = plantGame(at("Library/steamapps/common/Game"));
    // A prefix under the library's compatdata is searched like any Wine prefix, Program Files
    // included.
    const fs::path proton = plantGame(at("Library/steamapps/compatdata/123/pfx/drive_c/Program Files/Game"));
    const fs::path wine = plantGame(at("home/.wine/drive_c/Program Files (x86)/Game"));
    // A game directly under drive_c counts as well as one under Program Files (x86).
    const fs::path wineRoot = plantGame(at("home/.wine/drive_c/Game"));
    // Each subfolder of a prefixFolders entry is taken as a prefix with its own drive_c.
    const fs::path lutris = plantGame(at("home/Games/game-slug/drive_c/Program Files/Game"));

    std::vector<fs::path> expected{disc, stored, split, onDrive, inSteam, inLibrary, proton, wine, wineRoot, lutris};
    std::sort(expected.begin(), expected.end());
    locate::Outcome outcome;
    EXPECT_EQ(searchAll(places, &outcome), expected);
    // Nothing in this tree reaches a limit or asks for a stop, so the search runs to its end.
    EXPECT_FALSE(outcome.stopped);
}

TEST_F(Installations, LeavesOutLinksFoldersWithoutFameDatOrSlotsAndDeeperFolders) {
    locate::Places places;
    places.drives = {at("D")};
    places.winePrefixes = {at("prefix-link")};
    const fs::path real = plantGame(at("elsewhere/Game"));
    plantGame(at("elsewhere/prefix/drive_c/Game"));
    fs::create_directories(at("D"));
    std::error_code ec;
    // D/Linked points at a complete game but must not be reported. Where directory links cannot be
    // made, this first link shows it and the test is skipped rather than failed.
    fs::create_directory_symlink(real, at("D/Linked"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    // The Wine prefix itself is given as a link, so the game inside elsewhere/prefix must not be
    // found through it.
    fs::create_directory_symlink(at("elsewhere/prefix"), at("prefix-link"));
    fs::create_directories(at("D/SaveLinked"));
    write(at("D/SaveLinked/Fame.dat"), "fame");
    // Here Fame.dat is real but Save is a link into the real game, and that folder is refused too.
    fs::create_directory_symlink(real / "Save", at("D/SaveLinked/Save"));
    plantGame(at("D/NoFame"), false);
    write(at("D/NoSlots/Fame.dat"), "fame");
    // 99.sav is not taken as a slot, unlike the 4.sav and 0.sav planted elsewhere.
    write(at("D/NoSlots/Save/99.sav"), "not a slot");
    // A plain file named Save does not count as a save folder, even with Fame.dat beside it.
    write(at("D/NotAFolder/Save"), "a file named Save");
    write(at("D/NotAFolder/Fame.dat"), "fame");
    // A complete game three levels below the drive lies deeper than the search goes.
    plantGame(at("D/Two/Levels/Down"));
    const fs::path game = plantGame(at("D/Game"));

    // Of everything planted, only D/Game qualifies.
    EXPECT_EQ(searchAll(places), std::vector{game});
}

TEST_F(Installations, TellsProgressStopsWhenAskedAndKeepsToItsLimits) {
    locate::Places places;
    // The missing drive still counts toward the total of three, so progress covers every listed
    // drive.
    places.drives = {at("A"), at("B"), at("missing")};
    for (const char* name : {"A/1", "A/2", "A/3", "B/1"}) plantGame(at(name));
    std::vector<std::size_t> done;
    const auto outcome = locate::search(places, {}, [&](const locate::Progress& p) {
        EXPECT_EQ(p.total, 3u);
        done.push_back(p.done);
    }, {});
    // Progress is reported once before the first drive and once after each one, so three drives
    // give four reports, 0 to 3.
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(outcome.found.size(), 4u);

    std::stop_source stop;
    std::size_t told = 0;
    // The hit callback asks for a stop at the first game, and the search must check the token
    // before it reports another hit.
    const auto cancelled = locate::search(places, stop.get_token(), {}, [&](const fs::path&) {
        ++told;
        stop.request_stop();
    });
    EXPECT_TRUE(cancelled.stopped);
    EXPECT_EQ(told, 1u) << "nothing is found after the stop";

    // The last argument sets limits. Reaching two hits ends the search and marks it stopped,
    // although four games exist.
    const auto capped = locate::search(places, {}, {}, {}, {.hits = 2});
    EXPECT_TRUE(capped.stopped);
    EXPECT_EQ(capped.found.size(), 2u);
    // A limit of one folder also stops the search early; depending on that folder, zero or one
    // game is found.
    const auto fewFolders = locate::search(places, {}, {}, {}, {.folders = 1});
    EXPECT_TRUE(fewFolders.stopped);
    EXPECT_LE(fewFolders.found.size(), 1u);
}

TEST(LibraryFolders, ReadsBothLayoutsAndSurvivesBrokenText) {
    const std::string current = R"("libraryfolders"
{
	"contentstatsid"		"-123"
	"0" { "path" "C:\\Program Files (x86)\\Steam"  "apps" { "228980" "1" } }
	"1" // a comment
	{
		"PATH"		"D:\\Steam Library"
	}
})";
    // In the current layout, entries are nested blocks whose "path" key matches in any letter
    // case. // comments and keys such as contentstatsid are skipped, and doubled backslashes
    // become single ones.
    EXPECT_EQ(vdf::libraryFolders(current),
              (std::vector<std::string>{"C:\\Program Files (x86)\\Steam", "D:\\Steam Library"}));
    // The older layout maps numbered keys straight to paths, and unnumbered keys such as
    // TimeNextStatsReport are ignored.
    const std::string old = "\"LibraryFolders\"\n{\n\"TimeNextStatsReport\" \"1\"\n\"1\" \"E:\\\\Games\"\n}\n";
    EXPECT_EQ(vdf::libraryFolders(old), (std::vector<std::string>{"E:\\Games"}));

    // Each broken text gives no libraries rather than an error: empty text, unbalanced braces, an
    // unclosed string, a path given as a block, a wrong root key, and a newline inside a string.
    const std::string broken[] = {"", "{", "}}}}", "\"libraryfolders\" { \"0\" { \"path\" \"C:\\unclosed",
                                  std::string(100, '{'), "\"libraryfolders\" { \"1\" { \"path\" { } } }",
                                  "\"x\" { \"0\" { \"path\" \"/not/libraries\" } }",
                                  "\"libraryfolders\" { \"0\" { \"path\" \"bad\nline\" } }"};
    for (const std::string& text : broken) EXPECT_TRUE(vdf::libraryFolders(text).empty()) << text;
    std::string deep = "\"libraryfolders\" {";
    // A thousand blocks nested and left open must still end in an empty result.
    for (int i = 0; i < 1000; ++i) deep += " \"k\" {";
    EXPECT_TRUE(vdf::libraryFolders(deep).empty());
    std::string many = "\"libraryfolders\" {";
    for (int i = 0; i < 500; ++i) many += " \"" + std::to_string(i) + "\" { \"path\" \"/l/" + std::to_string(i) + "\" }";
    // Five hundred valid entries are cut to kMaxLibraries.
    EXPECT_EQ(vdf::libraryFolders(many + "}").size(), vdf::kMaxLibraries);
}

}  // namespace
