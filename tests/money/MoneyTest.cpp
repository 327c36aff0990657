/*
 * Tests runMoneyCommand, which reads a typed amount, rounds it and writes it into the four money
 * bytes of a slot's money block if it fits the range of the current amount. The parameterised
 * suite plants one block at kBlock in a noisy 62000-byte save. It checks the outcome, and that
 * nothing but bytes kBlock+53 to +56 can differ. The MoneyFile tests cover two blocks, the scanned
 * window, a vanished or shrunk save and a failed write. Each test checks the game folder and
 * chooses slot 3 before running the command on that selection.
 */
#include <gtest/gtest.h>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "TempDir.h"
#include "backup/SlotBackup.h"
#include "money/Money.h"

namespace {

constexpr std::int64_t kBlock = 57000;

struct MoneyCase {
    const char* name;
    std::uint32_t current;
    const char* typed;
    MoneyOutcome result;
    // The expected little-endian bytes after the command; for a refusal, the unchanged current
    // amount.
    std::vector<std::uint8_t> bytesAfter;  // money bytes 1 to 4
};

// gtest finds this by argument-dependent lookup and names each case by its name rather than
// dumping its bytes.
void PrintTo(const MoneyCase& c, std::ostream* os) { *os << c.name; }

class MoneyCommand : public ::testing::TestWithParam<MoneyCase> {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    SaveSelection selection;

    // Plants the save in slot 3, then checks the folder and chooses the slot, in that order,
    // because the command works on the selection. Returns the slot's bytes afterwards. Only
    // SaveMissing is ruled out here.
    std::vector<std::uint8_t> run(const SaveBuilder& save, const char* typed, MoneyOutcome expected) {
        game.slot(3, save);
        EXPECT_TRUE(checkGameFolder(selection, dir.typed()));
        EXPECT_NE(chooseSlot(selection, 3), SlotChoice::SaveMissing);
        EXPECT_EQ(runMoneyCommand(selection, typed), expected);
        return readFileBytes(game.savePath(3));
    }
};

TEST_P(MoneyCommand, WritesOnlyWhatFitsTheCurrentRange) {
    const MoneyCase& c = GetParam();
    SaveBuilder save(62000);
    save.noise(7).moneyBlock(kBlock, c.current);
    const auto after = run(save, c.typed, c.result);

    auto expected = save.data();
    // Lays the expected money bytes over kBlock + 53; every other byte, noise included, must match
    // the planted save.
    std::copy(c.bytesAfter.begin(), c.bytesAfter.end(), expected.begin() + kBlock + 53);
    EXPECT_EQ(after, expected) << "only the money bytes may change";
}

// Little-endian forms of the starting amounts: 300 is 0x012C and 70000 is 0x011170.
const std::vector<std::uint8_t> k200{200, 0, 0, 0}, k300{0x2C, 1, 0, 0}, k70000{0x70, 0x11, 1, 0};

// The range follows the current amount: up to 255 gives one byte, up to 65535 two, up to 16777215
// three. 66992 is 0x0105B0, written B0 05 01. 65600 is above 65535, so 100 is taken in the
// three-byte range. Halves round to even (12.5 to 12, 13.5 to 14). Rounding comes before the
// limit, so 255.6 becomes 256 and is refused. A current 16777216 needs the fourth byte and lies
// beyond every range.
INSTANTIATE_TEST_SUITE_P(
    Ranges, MoneyCommand,
    ::testing::Values(
        MoneyCase{"Byte255", 200, "255", PatchResult::Written, {255, 0, 0, 0}},
        MoneyCase{"Byte256Refused", 200, "256", MoneyRefusal::TooLargeFor255, k200},
        MoneyCase{"Word65535", 300, "65535", PatchResult::Written, {0xFF, 0xFF, 0, 0}},
        MoneyCase{"Word65536Refused", 300, "65536", MoneyRefusal::TooLargeFor65535, k300},
        MoneyCase{"WordDownTo5", 300, "5", PatchResult::Written, {5, 0, 0, 0}},
        MoneyCase{"Three16777215", 70000, "16777215", PatchResult::Written, {0xFF, 0xFF, 0xFF, 0}},
        MoneyCase{"Three16777216Refused", 70000, "16777216", MoneyRefusal::TooMuch, k70000},
        MoneyCase{"ThreeLowMidHigh", 70000, "66992", PatchResult::Written, {0xB0, 0x05, 0x01, 0}},
        MoneyCase{"ByteThreeDecidesRange", 65600, "100", PatchResult::Written, {100, 0, 0, 0}},
        MoneyCase{"HalfToEvenDown", 200, "12.5", PatchResult::Written, {12, 0, 0, 0}},
        MoneyCase{"HalfToEvenUp", 200, "13.5", PatchResult::Written, {14, 0, 0, 0}},
        MoneyCase{"RoundsBeforeTheLimit", 200, "255.4", PatchResult::Written, {255, 0, 0, 0}},
        MoneyCase{"RoundsPastTheLimit", 200, "255.6", MoneyRefusal::TooLargeFor255, k200},
        MoneyCase{"BeyondEveryRange", 16777216, "5", MoneyRefusal::BeyondRange, {0, 0, 0, 1}},
        MoneyCase{"EmptyText", 300, "", MoneyRefusal::BadAmount, k300},
        MoneyCase{"Letters", 300, "abc", MoneyRefusal::BadAmount, k300},
        MoneyCase{"Negative", 300, "-1", MoneyRefusal::BadAmount, k300},
        MoneyCase{"Huge", 70000, "99999999999", MoneyRefusal::BadAmount, k70000},
        // Long decimals round from their digits, never through a double.
        MoneyCase{"ManyNinesRoundDown", 200, "1.4999999999999999999", PatchResult::Written, {1, 0, 0, 0}},
        MoneyCase{"JustBelowTheByteLimit", 200, "255.4999999999999999", PatchResult::Written, {255, 0, 0, 0}},
        MoneyCase{"JustBelowTheThreeByteLimit", 70000, "16777215.4999999999", PatchResult::Written,
                  {0xFF, 0xFF, 0xFF, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

class MoneyFile : public ::testing::Test {
protected:
    TempDir dir;
    GameFolderBuilder game{dir.path()};
    SaveSelection selection;

    // Requires the slot choice to report BackedUp, so each MoneyFile test starts from a backed-up
    // slot.
    void choose(const SaveBuilder& save) {
        game.slot(3, save);
        ASSERT_TRUE(checkGameFolder(selection, dir.typed()));
        ASSERT_EQ(chooseSlot(selection, 3), SlotChoice::BackedUp);
    }
};

TEST_F(MoneyFile, OnlyTheFirstBlockChanges) {
    SaveBuilder save(64000);
    // Two money blocks: after the write, byte 57053 holds 9 while the second block's byte 60053
    // keeps 200.
    save.moneyBlock(57000, 200).moneyBlock(60000, 200);
    choose(save);
    EXPECT_EQ(runMoneyCommand(selection, "9"), PatchResult::Written);
    const auto after = readFileBytes(game.savePath(3));
    EXPECT_EQ(after[57053], 9);
    EXPECT_EQ(after[60053], 200);
}

TEST_F(MoneyFile, WindowEdgesFollowTheRecordedLength) {
    // At 61096 bytes there is nothing to scan, even with a block planted. One byte more gives a
    // window that is scanned but holds no block. The refused save is left untouched.
    SaveBuilder tooShort(61096);
    tooShort.moneyBlock(57000, 200);
    choose(tooShort);
    EXPECT_EQ(runMoneyCommand(selection, "9"), MoneyRefusal::NothingToScan);
    EXPECT_EQ(readFileBytes(game.savePath(3)), tooShort.data());

    choose(SaveBuilder(61097));
    EXPECT_EQ(runMoneyCommand(selection, "9"), MoneyRefusal::NotFound);
}

TEST_F(MoneyFile, AVanishedSaveIsReportedAndNothingIsCreated) {
    SaveBuilder save(62000);
    choose(save.moneyBlock(57000, 200));
    // The save is deleted after the slot was chosen, and the command must not make it again.
    std::filesystem::remove(game.savePath(3));
    EXPECT_EQ(runMoneyCommand(selection, "9"), MoneyRefusal::CannotOpen);
    EXPECT_FALSE(std::filesystem::exists(game.savePath(3)));
}

TEST_F(MoneyFile, MoneyBytesPastTheEndAreNotReadOrWritten) {
    SaveBuilder save(62000);
    choose(save.moneyBlock(57000, 200));
    // The save shrank after the slot choice: the signature is still there, the money is not.
    std::vector<std::uint8_t> cut(save.data().begin(), save.data().begin() + 57040);
    writeFileBytes(game.savePath(3), cut);
    EXPECT_EQ(runMoneyCommand(selection, "9"), MoneyRefusal::Unreadable);
    EXPECT_EQ(readFileBytes(game.savePath(3)), cut);
}

TEST_F(MoneyFile, AFailedWriteIsReported) {
    SaveBuilder save(62000);
    choose(save.moneyBlock(57000, 200));
    // When the first value write fails, the save must stay byte for byte as planted.
    files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
    EXPECT_EQ(runMoneyCommand(selection, "9"), PatchResult::WriteFailed);
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

}  // namespace
