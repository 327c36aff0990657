// Every scan reads the save chunk by chunk into one buffer. Whatever the chunk
// size, it must find what a single read of the whole window finds: a
// signature across two chunks, the first and the last candidate included.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>

#include "InventorySave.h"
#include "SaveBuilder.h"
#include "TempDir.h"
#include "items/Inventory.h"
#include "protagonist/Attributes.h"
#include "protagonist/SpecialNames.h"
#include "savefile/ByteSource.h"
#include "money/Money.h"
#include "savefile/SaveFile.h"
#include "treasure/Treasures.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kWhole = std::int64_t{1} << 40;  // one chunk for any save
// Odd sizes and those just around a signature's width, so the boundaries fall everywhere.
constexpr std::int64_t kChunks[] = {1, 2, 3, 7, 11, 12, 13, 15, 16, 17, 64, 1000, 4096};

constexpr std::int32_t kLength = 70000;

// Noise without the high bytes of a treasure's code or the stop value, so
// that the walk meets only the values a test plants.
SaveBuilder noiseWithoutTreasures(std::size_t length, std::uint32_t seed) {
    SaveBuilder save(length);
    save.noise(seed);
    for (std::size_t i = 0; i < length; ++i)
        if (save.data()[i] == 0x03 || save.data()[i] == 0x2B) save.u8(static_cast<std::int64_t>(i), 0x44);
    return save;
}

ScanResult testEveryCandidate(const ByteWindow& bytes, std::int64_t first, std::int64_t last, const Signature& s) {
    if (last < first) return {ScanStatus::NothingToScan};
    for (std::int64_t o = first; o <= last; ++o)
        if (signatureAt(bytes, o, s)) return {ScanStatus::Found, o};
    return {ScanStatus::NotFound};
}

struct ForwardWindow {
    const char* name;
    const Signature* signature;
    ScanWindow window;
};

// The money block near each chunk boundary of the window, and at its first
// and last candidates and just past them: found exactly where testing every
// candidate finds it.
TEST(ChunkedScan, FindsASignatureAtEveryPlaceAroundAChunkBoundary) {
    SaveBuilder noise(kLength);
    noise.noise(5);
    for (const ForwardWindow& w : {ForwardWindow{"money", &kMoneyBlock, kMoneyScan},
                                   ForwardWindow{"name", &kNameBlock, kNameScan},
                                   ForwardWindow{"end marker", &kItemEnd, ScanWindow{57296, 3072}}}) {
        const std::int64_t first = w.window.start, last = w.window.last(kLength);
        for (const std::int64_t chunk : kChunks) {
            std::vector<std::int64_t> places{first - 1, first, first + 1, last - 1, last, last + 1};
            for (std::int64_t k = -w.signature->size(); k <= 1; ++k) places.push_back(first + 2 * chunk + k);
            for (const std::int64_t at : places) {
                SaveBuilder save = noise;
                save.signature(at, *w.signature);
                const ScanResult expected = testEveryCandidate(ByteWindow(0, save.data()), first, last, *w.signature);
                const ScanResult r = forwardScan(MemorySource(save.data()), kLength, w.window, *w.signature, chunk);
                ASSERT_EQ(r.status, expected.status) << w.name << " chunk " << chunk << " at " << at;
                ASSERT_EQ(r.offset, expected.offset) << w.name << " chunk " << chunk << " at " << at;
                if (at >= first && at <= last) {
                    ASSERT_EQ(r.offset, at) << w.name << " chunk " << chunk;
                }
            }
        }
    }
}

TEST(ChunkedScan, AnEmptyWindowAndASaveEndingEarlyKeepTheirOutcomes) {
    SaveBuilder save(60000);
    save.moneyBlock(57000, 0);
    for (const std::int64_t chunk : kChunks) {
        const MemorySource source(save.data());
        EXPECT_EQ(forwardScan(source, 61096, kMoneyScan, kMoneyBlock, chunk).status, ScanStatus::NothingToScan);
        EXPECT_EQ(forwardScan(source, 0, kMoneyScan, kMoneyBlock, chunk).status, ScanStatus::NothingToScan);
        // Candidates that all lie below offset 0 are tested, and none matches.
        EXPECT_EQ(findForward(source, -15, -1, kMoneyBlock, chunk).status, ScanStatus::NotFound) << chunk;
        // The recorded length reaches far past the bytes: the block is found, and without it nothing is.
        EXPECT_EQ(forwardScan(source, kLength, kMoneyScan, kMoneyBlock, chunk).offset, 57000) << chunk;
        const std::vector<std::uint8_t> cut(save.data().begin(), save.data().begin() + 57015);
        EXPECT_EQ(forwardScan(MemorySource(cut), kLength, kMoneyScan, kMoneyBlock, chunk).status,
                  ScanStatus::NotFound)
            << chunk;
    }
}

// What a scan shows, to compare one chunk size with another.
struct Listing {
    int status;
    std::vector<std::int64_t> offsets;
    std::vector<std::string_view> names;
    bool operator==(const Listing&) const = default;
};

Listing inventoryAt(std::span<const std::uint8_t> bytes, std::int32_t length, std::int64_t chunk) {
    const InventoryList list = scanInventory(MemorySource(bytes), length, chunk);
    Listing l{static_cast<int>(list.status), {}, list.names};
    for (const InventoryRow& row : list.rows) l.offsets.push_back(row.EntryOffset);
    return l;
}

Listing treasuresAt(std::span<const std::uint8_t> bytes, std::int32_t length, std::int64_t chunk) {
    const TreasureScan scan = scanTreasures(MemorySource(bytes), length, chunk);
    Listing l{static_cast<int>(scan.status), {}, {scan.rows.names().begin(), scan.rows.names().end()}};
    for (const std::int32_t o : scan.rows.offsets()) l.offsets.push_back(o);
    return l;
}

// A read inside the bytes the last one brought is served from them, at its
// own base; a reader's buffer, kept for the next scan, brings none of them along.
TEST(ChunkedScan, AReaderServesOnlyItsOwnSourcesBytes) {
    SaveBuilder a(5000), b(5000);
    a.noise(1);
    b.noise(2);
    const MemorySource first(a.data()), second(b.data());
    auto same = [](const ByteWindow& w, const SaveBuilder& save, std::int64_t from, std::int64_t length) {
        const auto want =
            std::span(save.data()).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
        return w.base() == from && std::ranges::equal(w.bytes(), want);
    };
    {
        WindowReader reader(first);
        for (auto [from, length] : {std::pair<std::int64_t, std::int64_t>{1000, 3000}, {1500, 100}, {1599, 1},
                                    {1000, 3000}, {3999, 1001}}) {
            EXPECT_TRUE(same(reader.read(from, length), a, from, length)) << from << " " << length;
        }
    }
    WindowReader reader(second);
    EXPECT_TRUE(same(reader.read(3999, 1001), b, 3999, 1001));

    // Long reads, whose bytes stand where they stand in a page of the file,
    // at bases all around a page; one served from another and read again.
    SaveBuilder large(300000);
    large.noise(3);
    const MemorySource third(large.data());
    WindowReader pages(third);
    for (auto [from, length] : {std::pair<std::int64_t, std::int64_t>{1001, 150000}, {1500, 70000}, {1599, 1},
                                {1001, 150000}, {4095, 65536}, {4096, 100000}, {3, 299997}, {0, 300000}}) {
        const ByteWindow copy = pages.read(from, length);
        EXPECT_TRUE(same(copy, large, from, length)) << from << " " << length;
        EXPECT_TRUE(same(pages.read(from, length), large, from, length)) << from << " " << length;
    }
}

// Recovery entries packed from the money block to the end marker, which
// moves through the first chunks, and for even seeds lies near the window's
// end: a long walk there is split, and its second half lists the later rows.
TEST(ChunkedScan, ListsTheSameInventoryWhateverTheChunk) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SaveBuilder save(kLength);
        save.noise(seed);
        const std::int64_t money = 57000 + seed % 5, first = money + kEntriesFrom;
        const std::int64_t end = seed % 2 ? first + 9 + 7 * seed : kInventoryScan.last(kLength) - 40 * seed;
        putInventory(save, money, end, {});
        for (std::int64_t at = first; at + 4 <= end + 4; at += 1 + (at + seed) % 4)
            putEntry(save, {at, static_cast<std::uint16_t>(621 + at % 48), static_cast<std::uint8_t>(at % 100)});
        save.signature(end, kItemEnd);
        const Listing whole = inventoryAt(save.data(), kLength, kWhole);
        ASSERT_FALSE(whole.offsets.empty()) << seed;
        for (const std::int64_t chunk : kChunks) {
            ASSERT_EQ(inventoryAt(save.data(), kLength, chunk), whole) << "seed " << seed << " chunk " << chunk;
            // Every row's bytes are kept, the last's too, and the end marker's.
            const InventoryList list = scanInventory(MemorySource(save.data()), kLength, chunk);
            EXPECT_TRUE(list.loaded.standIn(MemorySource(save.data()))) << seed << " chunk " << chunk;
            for (const std::int64_t changed : {std::int64_t{list.rows.back().EntryOffset} + 2, end}) {
                SaveBuilder later = save;
                later.u8(changed, save.data()[static_cast<std::size_t>(changed)] ^ 1);
                EXPECT_FALSE(list.loaded.standIn(MemorySource(later.data()))) << seed << " chunk " << chunk;
            }
        }
        // Without its end marker no inventory is listed, however the walk was split.
        save.u8(end, 0);
        for (const std::int64_t chunk : kChunks)
            ASSERT_EQ(inventoryAt(save.data(), kLength, chunk).status, static_cast<int>(LoadStatus::EndNotFound))
                << "seed " << seed << " chunk " << chunk;
    }
}

// Treasure codes and stop values over the whole save, the walk's first
// value among them: the rows and where the walk stops agree for every chunk.
TEST(ChunkedScan, WalksTheSameTreasuresWhateverTheChunk) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SaveBuilder save(3000);
        save.noise(seed);
        const std::int32_t length = 3000 - static_cast<std::int32_t>(seed % 3);
        const std::int64_t start = length - kTreasureScanBelowEnd;
        for (std::int64_t at = start - seed; at > 0; at -= 17 + seed % 13)
            save.u16(at, static_cast<std::uint16_t>(929 + (at * seed) % 29));
        save.u16(start, 954).u16(start - 1, 930);
        if (seed % 4) save.u16(static_cast<std::int64_t>(seed) * 37 % 500, kTreasureScanStop);
        else save.u16(0, kTreasureScanStop);
        const Listing whole = treasuresAt(save.data(), length, kWhole);
        ASSERT_EQ(whole.status, static_cast<int>(TreasureScanStatus::Listed)) << seed;
        ASSERT_FALSE(whole.offsets.empty()) << seed;
        for (const std::int64_t chunk : kChunks)
            ASSERT_EQ(treasuresAt(save.data(), length, chunk), whole) << "seed " << seed << " chunk " << chunk;
    }
}

TEST(ChunkedScan, FindsTheSameAttributeRecordWhateverTheChunk) {
    const KnownValues known{0x12345, 42, 100, 100, 0x2345};
    for (const std::int64_t block : {kAttributeScan.start, kAttributeScan.start + 4095, kAttributeScan.last(kLength)}) {
        SaveBuilder save(kLength);
        save.noise(3).signature(block, kMoneyBlock);
        const std::int64_t e = block + 54 + 196;
        save.u32(e, static_cast<std::uint32_t>(known.experience)).u16(e + 4, 300);
        save.u8(e + 48, known.level).u16(e + 18, static_cast<std::uint16_t>(known.strength));
        const AttributeSearch whole = findAttributes(MemorySource(save.data()), kLength, known, kWhole);
        ASSERT_EQ(whole.status, SearchStatus::Complete) << block;
        for (const std::int64_t chunk : kChunks) {
            const AttributeSearch s = findAttributes(MemorySource(save.data()), kLength, known, chunk);
            ASSERT_EQ(s.status, whole.status) << chunk;
            EXPECT_EQ(s.record.lExpPos, e);
            EXPECT_EQ(s.record.lLevelPos, whole.record.lLevelPos);
            EXPECT_EQ(s.record.lStrPos, whole.record.lStrPos);
            EXPECT_EQ(s.lifeAndEnergy->life, 300);
        }
    }
}

// The bytes kept at load are those read, whatever the chunk: they stand in
// the unchanged file, and a change to any kept entry is seen.
TEST(ChunkedScan, KeepsTheBytesEachRowWasReadFrom) {
    TempDir dir;
    const fs::path path = dir.path() / "1.sav";
    SaveBuilder save = noiseWithoutTreasures(kLength, 9);
    putInventory(save, 57000, 57000 + kEntriesFrom + 40,
                 {{57000 + kEntriesFrom, 621, 3}, {57000 + kEntriesFrom + 13, 640, 99}});
    const std::int64_t start = kLength - kTreasureScanBelowEnd;
    save.u16(start - 2000, kTreasureScanStop).u16(start - 33, 929).u16(start - 1, 954);
    save.writeTo(path);
    for (const std::int64_t chunk : kChunks) {
        auto file = SaveFile::open(path);
        ASSERT_TRUE(file);
        const InventoryList items = scanInventory(*file, kLength, chunk);
        const TreasureScan treasures = scanTreasures(*file, kLength, chunk);
        ASSERT_EQ(items.rows.size(), 2u);
        ASSERT_EQ(treasures.rows.size(), 2u);
        EXPECT_TRUE(items.loaded.standIn(*file)) << chunk;
        // A row just below the walk's first value keeps its experience above it.
        EXPECT_TRUE(treasures.loaded.standIn(*file)) << chunk;
        const TreasureScan lowerOnly = scanTreasures(*file, kLength - 2, chunk);
        ASSERT_EQ(lowerOnly.rows.size(), 1u);
        EXPECT_TRUE(lowerOnly.loaded.standIn(*file)) << chunk;
        // The game writes the save while the window holds it open.
        SaveBuilder changed = save;
        ASSERT_NO_THROW(changed.u8(start + 2, 0x7F).writeTo(path));
        EXPECT_FALSE(treasures.loaded.standIn(*file)) << chunk;
        EXPECT_TRUE(lowerOnly.loaded.standIn(*file)) << chunk;
        ASSERT_NO_THROW(changed.u8(items.rows[1].EntryOffset + 3, 1).writeTo(path));
        ASSERT_NO_THROW(changed.u8(start - 33 + 3, 0x7F).writeTo(path));
        EXPECT_FALSE(items.loaded.standIn(*file)) << chunk;
        EXPECT_FALSE(lowerOnly.loaded.standIn(*file)) << chunk;
        save.writeTo(path);
    }
}

// A source that changes the file under the scan after its first read, as the
// game or a copy might while a window loads.
class ChangingFile final : public ByteSource {
public:
    ChangingFile(const SaveFile& file, std::function<void()> change) : file_(file), change_(std::move(change)) {}
    std::size_t readInto(std::int64_t offset, std::span<std::uint8_t> to) const override {
        const std::size_t n = file_.readInto(offset, to);
        if (change_) std::exchange(change_, nullptr)();
        return n;
    }
    std::optional<std::int64_t> size() const override { return file_.size(); }

private:
    const SaveFile& file_;
    mutable std::function<void()> change_;
};

struct Change {
    const char* name;
    std::int64_t newSize;  // the file cut to this many bytes, or grown
};

class ChangedWhileScanned : public ::testing::TestWithParam<Change> {};

// The signatures lie in the second chunk on: a file cut below them makes
// each forward scan fail cleanly, and the walk down finds only what stands
// below the cut; a grown file changes nothing.
TEST_P(ChangedWhileScanned, EndsTheScanCleanly) {
    const Change& c = GetParam();
    TempDir dir;
    const fs::path path = dir.path() / "2.sav";
    constexpr std::int64_t kChunk = 1024;
    SaveBuilder save = noiseWithoutTreasures(kLength, 21);
    const std::int64_t money = kAttributeScan.start + 2 * kChunk;
    putInventory(save, money, money + kEntriesFrom + 3 * kChunk, {{money + kEntriesFrom + 2 * kChunk, 621, 5}});
    save.signature(kNameScan.start + 2 * kChunk, kNameBlock);
    const std::int64_t e = money + 54;
    const KnownValues known{0x12345, 42, 100, 100, 0x2345};
    save.u32(e, static_cast<std::uint32_t>(known.experience)).u8(e + 32, known.level);
    save.u16(e + 11, static_cast<std::uint16_t>(known.strength));
    save.u16(100, kTreasureScanStop).u16(200, 929);
    const bool cut = c.newSize < kLength;
    const bool bottomKept = c.newSize > 300;

    auto scanOnce = [&](auto scan) {
        save.writeTo(path);
        auto file = SaveFile::open(path);
        EXPECT_TRUE(file);
        const ChangingFile source(*file, [&] { fs::resize_file(path, static_cast<std::uintmax_t>(c.newSize)); });
        return scan(source);
    };
    const ScanResult money1 = scanOnce([&](const ByteSource& s) {
        return forwardScan(s, kLength, kMoneyScan, kMoneyBlock, kChunk);
    });
    EXPECT_EQ(money1.status, cut ? ScanStatus::NotFound : ScanStatus::Found);
    const ScanResult name = scanOnce([&](const ByteSource& s) {
        return forwardScan(s, kLength, kNameScan, kNameBlock, kChunk);
    });
    EXPECT_EQ(name.status, cut ? ScanStatus::NotFound : ScanStatus::Found);
    const InventoryList items = scanOnce([&](const ByteSource& s) { return scanInventory(s, kLength, kChunk); });
    EXPECT_EQ(items.status, cut ? LoadStatus::StartNotFound : LoadStatus::Listed);
    EXPECT_EQ(items.rows.size(), cut ? 0u : 1u);
    const TreasureScan treasures = scanOnce([&](const ByteSource& s) { return scanTreasures(s, kLength, kChunk); });
    EXPECT_EQ(treasures.status, bottomKept ? TreasureScanStatus::Listed : TreasureScanStatus::NoStopValue);
    ASSERT_EQ(treasures.rows.size(), bottomKept ? 1u : 0u);
    if (bottomKept) {
        EXPECT_EQ(treasures.rows.offsets()[0], 200);
    }
    const AttributeSearch record =
        scanOnce([&](const ByteSource& s) { return findAttributes(s, kLength, known, kChunk); });
    EXPECT_EQ(record.status, cut ? SearchStatus::NoMoneyBlock : SearchStatus::Complete);
}

INSTANTIATE_TEST_SUITE_P(File, ChangedWhileScanned,
                         ::testing::Values(Change{"CutToNothing", 0}, Change{"CutAfterTheFirstChunk", 57500},
                                           Change{"Grown", kLength + 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
