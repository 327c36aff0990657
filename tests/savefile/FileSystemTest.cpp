#include <gtest/gtest.h>

#include "SaveBuilder.h"
#include "TempDir.h"
#include "savefile/FileSystem.h"
#include "savefile/SaveFile.h"

namespace fs = std::filesystem;

namespace {

TEST(FindChild, PrefersTheExactNameThenTheLowestOtherCase) {
    TempDir dir;
    if (!dir.caseSensitive()) GTEST_SKIP() << "this file system never tells the names apart";
    for (const char* name : {"save", "SAVE", "sAvE"}) fs::create_directory(dir.path() / name);
    EXPECT_EQ(fsl::findChild(dir.path(), "sAvE"), dir.path() / "sAvE");
    EXPECT_EQ(fsl::findChild(dir.path(), "Save"), dir.path() / "SAVE");
    EXPECT_EQ(fsl::findChild(dir.path(), "Saves"), std::nullopt);
    EXPECT_EQ(fsl::findChild(dir.path() / "none", "Save"), std::nullopt);
}

TEST(SaveFile, NeverCreatesTruncatesOrEnlarges) {
    TempDir dir;
    const auto path = dir.path() / "剑 3.sav";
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
    EXPECT_EQ(save->read(7, 2), std::nullopt) << "a value that would pass the end";
    EXPECT_FALSE(save->write(7, 2, 0xFFFF));
    EXPECT_FALSE(save->write(-1, 1, 0xFF));
    EXPECT_TRUE(save->write(6, 2, 0xBBAA));
    EXPECT_EQ(readFileBytes(path), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0xAA, 0xBB}));
}

TEST(ReplaceWithCopy, CopiesOverAnExistingFile) {
    TempDir dir;
    SaveBuilder from(100000);
    from.noise(5).writeTo(dir.path() / "a");
    SaveBuilder(7, 1).writeTo(dir.path() / "b");
    ASSERT_TRUE(fsl::replaceWithCopy(dir.path() / "a", dir.path() / "b"));
    EXPECT_EQ(readFileBytes(dir.path() / "b"), from.data());
    EXPECT_FALSE(fsl::replaceWithCopy(dir.path() / "missing", dir.path() / "b"));
    EXPECT_EQ(readFileBytes(dir.path() / "b"), from.data());
}

TEST(OpenOrCreate, CreatesOnlyWhatIsMissing) {
    TempDir dir;
    const auto path = dir.path() / "Fame.dat";
    {
        auto file = fsl::File::openOrCreate(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), 0);
        ASSERT_TRUE(file->write(0, std::vector<std::uint8_t>{9, 9}));
    }
    auto again = fsl::File::openOrCreate(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 2) << "an existing file is not truncated";
    EXPECT_FALSE(fsl::File::openOrCreate(dir.path() / "none" / "Fame.dat"));
}

}  // namespace
