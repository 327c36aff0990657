// Saves far outside the game's range: empty, a few bytes, all 0xFF, the
// signatures at their first and last candidates, and sparse files past 2 GiB
// and 4 GiB. Every command's core gives its usual outcome, reads through its
// bounded buffer, and writes nothing past offset 2^31 - 1, the last that the
// 32-bit recorded length can reach.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>

#include "InventorySave.h"
#include "SaveBuilder.h"
#include "TempDir.h"
#include "items/Inventory.h"
#include "protagonist/Attributes.h"
#include "protagonist/SpecialNames.h"
#include "money/Money.h"
#include "savefile/SaveFile.h"
#include "treasure/Treasures.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The recorded-length field is a 32-bit signed value, so it can hold at most 2^31 - 1. Sizes above
// that are clipped to this value when SaveLength is set. The sparse check after the commands looks
// for data from this value plus one.
constexpr std::int64_t kMaxLength = std::numeric_limits<std::int32_t>::max();
// These are the values handed to findAttributes. record() plants the experience, level and
// strength from them, so the attribute search has a matching record wherever a money block is
// planted.
const KnownValues kKnown{0x12345, 42, 100, 100, 0x2345};

// Bytes planted into a save, by offset; sparse saves get them with a seek.
using Plant = std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>>;

// Gives the two bytes of v, lowest first. For example, 929 = 0x03A1 becomes {0xA1, 0x03}.
std::vector<std::uint8_t> le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
// Gives the four bytes of v, lowest first. For example, 0x12345 becomes {0x45, 0x23, 0x01, 0x00}.
std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// The attribute record of kKnown after the money block at `block`, clear of
// the money's own four bytes at +53.
Plant record(std::int64_t block) {
    // Experience sits at block + 58, strength at + 69 and level at + 90. With a block at 57000
    // these are 57058..57061, 57069..57070 and 57090, all past the money bytes at 57053..57056.
    const std::int64_t e = block + 58;
    return {{block, signatureBytes(kMoneyBlock)},
            {e, le32(static_cast<std::uint32_t>(kKnown.experience))},
            {e + 32, {kKnown.level}},
            {e + 11, le16(static_cast<std::uint16_t>(kKnown.strength))}};
}

// Holds one save shape and what each command is expected to report for it. `money` is either a
// refusal or a PatchResult. `fill` is used only for saves that are not sparse; sparse saves are
// all zeros from resize_file. `plant` is written over the file after it is made.
struct SizeCase {
    const char* name;
    std::int64_t size;
    std::uint8_t fill;
    bool sparse;
    Plant plant;
    MoneyOutcome money;
    LoadStatus items;
    std::size_t itemRows;
    TreasureScanStatus treasures;
    std::size_t treasureRows;
    SearchStatus attributes;
    NameOutcome nameWrite;
};

// Lets gtest show a failing case by its name rather than by a dump of the struct's bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Appends b after a. plantInto writes entries in order, so where two entries overlap, the later
// one wins.
Plant operator+(Plant a, const Plant& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// This is the size of every ordinary test save, and also the length recorded for it.
constexpr std::int32_t kSmall = 70000;
// These are the last offsets the money and item-end scans test when the recorded length is 70000.
// LastCandidates plants its signatures exactly there, so a scan that stops one short fails that
// case.
const std::int64_t kLastMoney = kMoneyScan.last(kSmall), kLastItemEnd = kInventoryScan.last(kSmall);
const std::int64_t kTop = kSmall - kTreasureScanBelowEnd;  // the walk's first value
// These are the last candidates under the clipped length 2^31 - 1. The sparse cases plant their
// only data there, just below the cap, so any write stays at or below offset 2^31 - 1.
const std::int64_t kHugeMoney = kMoneyScan.last(static_cast<std::int32_t>(kMaxLength));
const std::int64_t kHugeName = kNameScan.last(static_cast<std::int32_t>(kMaxLength));

// The cases run as follows. Empty, OneByte and the 152-byte case leave every scan window empty. At
// 153 bytes the treasure walk has one value, and the stop value at 0 lists no rows. AllFF matches
// nothing. In LastCandidates, the bytes 0x6D 0x02 7 0 form one item entry, code 621 (0x026D) with
// count 7, just before the end signature; that gives one item row. In the sparse cases the money
// and name blocks are found, but no item end follows the zeros, so the inventory reports
// EndNotFound.
const SizeCase kCases[] = {
    {"Empty", 0, 0, false, {}, MoneyRefusal::NothingToScan, LoadStatus::Listed, 0, TreasureScanStatus::NoStopValue, 0,
     SearchStatus::NothingToScan, NameRefusal::NothingToScan},
    {"OneByte", 1, 0xFF, false, {}, MoneyRefusal::NothingToScan, LoadStatus::Listed, 0,
     TreasureScanStatus::NoStopValue, 0, SearchStatus::NothingToScan, NameRefusal::NothingToScan},
    {"OneByteShortOfTheWalk", 152, 0xFF, false, {}, MoneyRefusal::NothingToScan, LoadStatus::Listed, 0,
     TreasureScanStatus::NoStopValue, 0, SearchStatus::NothingToScan, NameRefusal::NothingToScan},
    {"TheWalksOneValue", 153, 0, false, {{0, le16(kTreasureScanStop)}}, MoneyRefusal::NothingToScan,
     LoadStatus::Listed, 0, TreasureScanStatus::Listed, 0, SearchStatus::NothingToScan, NameRefusal::NothingToScan},
    {"AllFF", kSmall, 0xFF, false, {}, MoneyRefusal::NotFound, LoadStatus::StartNotFound, 0,
     TreasureScanStatus::NoStopValue, 0, SearchStatus::NoMoneyBlock, NameRefusal::NotFound},
    {"FirstCandidates", kSmall, 0, false,
     Plant{{kMoneyScan.start, signatureBytes(kMoneyBlock)},
           {kMoneyScan.start + kEntriesFrom, signatureBytes(kItemEnd)},
           {kNameScan.start, signatureBytes(kNameBlock)},
           {0, le16(kTreasureScanStop)},
           {2, le16(929)}} +
         record(kAttributeScan.start),
     PatchResult::Written, LoadStatus::Listed, 0, TreasureScanStatus::Listed, 1, SearchStatus::Complete,
     PatchResult::Written},
    {"LastCandidates", kSmall, 0, false,
     Plant{{kLastItemEnd - kEntriesFrom - 8, signatureBytes(kMoneyBlock)},
           {kLastItemEnd - 4, {0x6D, 0x02, 7, 0}},
           {kLastItemEnd, signatureBytes(kItemEnd)},
           {kNameScan.last(kSmall), signatureBytes(kNameBlock)},
           {kTop - 2, le16(kTreasureScanStop)},
           {kTop, le16(954)}} +
         record(kLastMoney),
     PatchResult::Written, LoadStatus::Listed, 1, TreasureScanStatus::Listed, 1, SearchStatus::Complete,
     PatchResult::Written},
    {"SparsePast2GiB", (std::int64_t{1} << 31) + 1, 0, true,
     Plant{{kHugeName, signatureBytes(kNameBlock)}} + record(kHugeMoney), PatchResult::Written,
     LoadStatus::EndNotFound, 0, TreasureScanStatus::NoStopValue, 0, SearchStatus::Complete, PatchResult::Written},
    {"SparsePast4GiB", (std::int64_t{1} << 32) + 1, 0, true,
     Plant{{kHugeName, signatureBytes(kNameBlock)}} + record(kHugeMoney), PatchResult::Written,
     LoadStatus::EndNotFound, 0, TreasureScanStatus::NoStopValue, 0, SearchStatus::Complete, PatchResult::Written},
};

class SaveSize : public ::testing::TestWithParam<SizeCase> {};

// Opening with in|out neither creates nor truncates the file, so a sparse file keeps its holes,
// and each seek-and-write adds data only at that offset. Stream failures stick, so a single good()
// check at the end covers every write.
void plantInto(const fs::path& path, const Plant& plant) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [at, bytes] : plant) {
        out.seekp(at);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(out.good());
}

#ifndef _WIN32
// True when the file takes far less disk than its size, and no data stands past `from`.
bool sparseFrom(const fs::path& path, std::int64_t from) {
    // st_blocks counts 512-byte units actually allocated; over 16 MiB is taken as not sparse.
    // lseek with SEEK_DATA fails when no data lies at or after `from`, and that failure is what
    // makes this return true.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_blocks * 512 > (std::int64_t{16} << 20)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY);
    const off_t data = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
    ::close(fd);
    return data < 0;
}
#endif

// The test makes the file, plants its bytes, then runs the inventory load, the treasure, attribute
// and name cores on one open handle, and finally the money command. Every outcome is compared with
// the case. At the end it checks that the size is unchanged and, for sparse saves, that nothing
// stands past 2^31 - 1.
TEST_P(SaveSize, EveryCommandAnswersWithItsUsualOutcome) {
    const SizeCase& c = GetParam();
    TempDir dir;
    GameFolderBuilder folder(dir.path());
    const fs::path path = folder.savePath(1);
    if (c.sparse) {
#ifdef _WIN32
        GTEST_SKIP() << "sparse files are made on POSIX systems only";
#else
        { std::ofstream(path, std::ios::binary); }
        std::error_code ec;
        fs::resize_file(path, static_cast<std::uintmax_t>(c.size), ec);
        if (ec || !sparseFrom(path, 0)) GTEST_SKIP() << "this file system keeps no sparse files";
#endif
    } else {
        // Ordinary saves are built in memory at their full size, filled with the case's byte, and
        // written as slot 1.
        folder.slot(1, SaveBuilder(static_cast<std::size_t>(c.size), c.fill));
    }
    plantInto(path, c.plant);

    SaveSelection selection;
    // The folder ends in a separator, and the file name matches slot 1 written above.
    selection.GameFolder = files::utf8FromPath(dir.path()) + paths::kSeparator;
    selection.SaveFileName = "1.sav";
    // As the slot choice records it: the 32-bit field holds at most 2^31 - 1.
    selection.SaveLength = static_cast<std::int32_t>(std::min(c.size, kMaxLength));

    const InventoryList items = loadInventory(selection);
    EXPECT_EQ(items.status, c.items);
    EXPECT_EQ(items.rows.size(), c.itemRows);
    {
        auto save = SaveFile::open(path);
        ASSERT_TRUE(save);
        const TreasureScan treasures = scanTreasures(*save, selection.SaveLength);
        EXPECT_EQ(treasures.status, c.treasures);
        EXPECT_EQ(treasures.rows.size(), c.treasureRows);
        EXPECT_EQ(findAttributes(*save, selection.SaveLength, kKnown).status, c.attributes);
        EXPECT_EQ(changeSpecialName(*save, selection.SaveLength, 0, 0), c.nameWrite);
    }
    EXPECT_EQ(runMoneyCommand(selection, "100"), c.money);
    // This holds for every case, including the ones whose commands wrote.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path)), c.size) << "no save changes its size";
#ifndef _WIN32
    if (c.sparse) {
        // kMaxLength + 1 is 2^31, the first offset the recorded length cannot reach.
        EXPECT_TRUE(sparseFrom(path, kMaxLength + 1)) << "nothing is written past offset 2^31 - 1";
    }
#endif
}

// Each instance is named after its case, for example
// Saves/SaveSize.EveryCommandAnswersWithItsUsualOutcome/AllFF.
INSTANTIATE_TEST_SUITE_P(Saves, SaveSize, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
