/*
 * These tests check the money-block scan over a window of candidate offsets. findForward must
 * return the first signature between a first and a last offset, agreeing with a plain test of each
 * offset through CheckMoneyPos. The last offset comes from kMoneyScan.last of the recorded length.
 * forwardScan over an open SaveFile must report NotFound, rather than fail, when the file has
 * become shorter than the recorded length.
 */
#include <gtest/gtest.h>

#include "SaveBuilder.h"
#include "TempDir.h"
#include "money/Money.h"
#include "savefile/SaveFile.h"
#include "savefile/modFunction.h"

namespace {

// The window starts at offset 0, so window offsets and save offsets are the same.
ByteWindow windowOf(const SaveBuilder& save) { return ByteWindow(0, save.data()); }

// The scan as the game's format describes it: every candidate tested in turn.
ScanResult naiveScan(const ByteWindow& bytes, std::int64_t first, std::int64_t last) {
    // An empty range reports NothingToScan, as findForward must, so the statuses can be compared
    // directly.
    if (last < first) return {ScanStatus::NothingToScan};
    for (std::int64_t o = first; o <= last; ++o)
        if (CheckMoneyPos(bytes, o)) return {ScanStatus::Found, o};
    return {ScanStatus::NotFound};
}

struct ScanCase {
    const char* name;
    std::int32_t saveLength;
    std::vector<std::int64_t> blocks;
    ScanStatus status;
    std::int64_t offset;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class MoneyScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(MoneyScan, FindsTheFirstBlockInsideTheWindow) {
    const ScanCase& c = GetParam();
    // The save is at least 70000 bytes, so the bytes always reach past the last candidate, and
    // only the window limits what is found.
    SaveBuilder save(static_cast<std::size_t>(std::max(c.saveLength, 70000)));
    for (auto at : c.blocks) save.moneyBlock(at, 0);
    // The last candidate is saveLength - 4097. For 62000 that is 57903, so a block at 57903 is
    // found and one at 57904 is never tested. At 61097 the window is the single offset 57000. At
    // 61096 the last is 56999, below the first, so even the planted block gives NothingToScan.
    const ScanResult r = findForward(windowOf(save), 57000, kMoneyScan.last(c.saveLength), kMoneyBlock);
    EXPECT_EQ(r.status, c.status);
    if (c.status == ScanStatus::Found) {
        EXPECT_EQ(r.offset, c.offset);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, MoneyScan,
    ::testing::Values(ScanCase{"AtStart", 62000, {57000}, ScanStatus::Found, 57000},
                      ScanCase{"AtLast", 62000, {62000 - 4097}, ScanStatus::Found, 62000 - 4097},
                      ScanCase{"PastLastIsNeverTested", 62000, {62000 - 4096}, ScanStatus::NotFound, 0},
                      ScanCase{"BeforeStartIsNotSeen", 62000, {56999}, ScanStatus::NotFound, 0},
                      ScanCase{"LowerOfTwo", 62000, {60000, 57001}, ScanStatus::Found, 57001},
                      ScanCase{"OneCandidate", 61097, {}, ScanStatus::NotFound, 0},
                      ScanCase{"EmptyWindow", 61096, {57000}, ScanStatus::NothingToScan, 0},
                      ScanCase{"NoLengthRecorded", 0, {57000}, ScanStatus::NothingToScan, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ForwardScan, AgreesWithTestingEveryCandidate) {
    // Noise with signatures and near-misses planted at random places.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SaveBuilder save(66000);
        save.noise(seed);
        std::uint32_t r = seed;
        // This is a linear congruential generator seeded per run, so every seed rebuilds the same
        // save.
        auto next = [&r] { return r = r * 1103515245u + 12345u; };
        for (int i = 0; i < 6; ++i) {
            // Blocks land between 56990 and 61989. Some start before the first candidate 57000 or
            // overlap one another, so the scan must skip partial and crossing signatures just as
            // the plain test does.
            const std::int64_t at = 56990 + static_cast<std::int64_t>(next() % 5000);
            save.moneyBlock(at, 0);
            if (next() % 2) save.u8(at + next() % 16, 0x7F);  // spoil it
        }
        const ByteWindow bytes = windowOf(save);
        const std::int64_t last = 66000 - 4097;
        const ScanResult fast = findForward(bytes, 57000, last, kMoneyBlock);
        const ScanResult slow = naiveScan(bytes, 57000, last);
        ASSERT_EQ(fast.status, slow.status) << "seed " << seed;
        ASSERT_EQ(fast.offset, slow.offset) << "seed " << seed;
    }
}

TEST(ForwardScan, AShrunkenSaveFailsQuietlyWhereItsBytesEnd) {
    // The slot was chosen at 70000 bytes; the file now ends inside the signature.
    TempDir dir;
    const auto path = dir.path() / "3.sav";
    SaveBuilder full(70000);
    full.moneyBlock(60000, 0);
    // Keeping 60008 bytes leaves only eight bytes of the block planted at 60000, while the
    // recorded length still says 70000.
    std::vector<std::uint8_t> cut(full.data().begin(), full.data().begin() + 60008);
    writeFileBytes(path, cut);
    auto save = SaveFile::open(path);
    ASSERT_TRUE(save);
    EXPECT_EQ(forwardScan(*save, 70000, kMoneyScan, kMoneyBlock).status, ScanStatus::NotFound);
}

TEST(CheckMoneyPos, NeedsAllFourValues) {
    SaveBuilder save(80);
    save.moneyBlock(8, 0);
    const ByteWindow bytes = windowOf(save);
    EXPECT_TRUE(CheckMoneyPos(bytes, 8));
    EXPECT_FALSE(CheckMoneyPos(bytes, 7));
    EXPECT_FALSE(CheckMoneyPos(bytes, 9));
    // With 23 bytes the window ends at offset 22. A signature starting at 8 needs bytes beyond
    // that, so the match must fail instead of reading past the end.
    const ByteWindow cutOff(0, std::vector<std::uint8_t>(save.data().begin(), save.data().begin() + 23));
    EXPECT_FALSE(CheckMoneyPos(cutOff, 8)) << "a signature cut off by the end of the bytes does not match";
}

}  // namespace
