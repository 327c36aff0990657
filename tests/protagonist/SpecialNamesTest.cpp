/*
 * Tests the special-name table and the code that writes one of its 6-byte Big5 names into a
 * protagonist's slot of the name block. The table test pins the first seven rows' bytes, each
 * row's character count and the uniqueness of captions and bytes. The other tests build
 * noise-filled images with a name-block signature, write them to a temporary save and run
 * changeSpecialName, nameWrites or planSpecialName. They check either that only the chosen slot
 * changed or that the file is byte-for-byte as before. Signature starts run from 58800 to
 * saveLength - 2049, and slot k of a block at F lies at F + 12 + 16k.
 */
#include <gtest/gtest.h>

#include <set>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "TempDir.h"
#include "protagonist/SpecialNames.h"

namespace {

// 62000 - 2049 = 59951 is the last signature start this length allows.
constexpr std::int32_t kLength = 62000;  // name-block candidates 58800 to 59951
constexpr std::int64_t kBlock = 59000;

// Characters in a UTF-8 text of CJK characters and ASCII.
std::size_t characters(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per character in
    // valid UTF-8: the 6 bytes of 小倩 count as 2.
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(SpecialNameTable, HoldsTheFixedRowsAndTheFixedLengths) {
    const std::vector<std::uint8_t> fixed[] = {
        {0xA4, 0x70, 0xAD, 0xC5, 0x00, 0x00}, {0xBF, 0x50, 0xA8, 0xAA, 0xC1, 0xF8},
        {0xB9, 0xE7, 0xAA, 0xF6, 0xA6, 0xDA}, {0xAC, 0xF5, 0xAC, 0xC0, 0xB7, 0xE4},
        {0xAF, 0x75, 0xB9, 0xDA, 0x00, 0x00}, {0xA4, 0x6A, 0xA6, 0xCC, 0x00, 0x00},
        {0xBC, 0xD6, 0xBC, 0xD6, 0x00, 0x00},
    };
    const char* captions[] = {"小倩", "燕赤霞", "宁采臣", "红珊瑚", "真梦", "大米", "乐乐"};
    for (std::size_t i = 0; i < std::size(fixed); ++i) {
        EXPECT_EQ(kSpecialNames[i].caption, captions[i]);
        EXPECT_EQ(std::vector(kSpecialNames[i].bytes.begin(), kSpecialNames[i].bytes.end()), fixed[i]) << i;
    }
    // Options 7, 9, 10, 11 and 12 have three characters; 8 and 13 two.
    const std::size_t lengths[] = {2, 3, 3, 3, 2, 2, 2, 3, 2, 3, 3, 3, 3, 2};
    std::set<std::string_view> seenCaptions;
    std::set<std::array<std::uint8_t, 6>> seenBytes;
    for (std::size_t i = 0; i < kSpecialNames.size(); ++i) {
        const SpecialName& n = kSpecialNames[i];
        EXPECT_EQ(characters(n.caption), lengths[i]) << i;
        EXPECT_EQ(characters(n.written), lengths[i]) << i;
        const bool twoCharacters = lengths[i] == 2;
        // Two-character names pad bytes 4 and 5 with zeros; three-character names use all six.
        EXPECT_EQ(n.bytes[4] == 0 && n.bytes[5] == 0, twoCharacters) << i;
        // Each character needs a lead byte of at least 0xA1 and a trail byte other than 0x5C, the
        // ASCII backslash.
        for (std::size_t b = 0; b < 2 * lengths[i]; b += 2) {
            EXPECT_GE(n.bytes[b], 0xA1) << "row " << i << " byte " << b << " leads no Big5 character";
            EXPECT_NE(n.bytes[b + 1], 0x5C) << "row " << i;
        }
        EXPECT_TRUE(seenCaptions.insert(n.caption).second) << i;
        EXPECT_TRUE(seenBytes.insert(n.bytes).second) << i;
    }
}

class NameChange : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir.path() / "0.sav";

    // Writes the image, opens it, checks changeSpecialName's outcome and returns the bytes now on
    // disk.
    std::vector<std::uint8_t> run(const SaveBuilder& save, std::int32_t saveLength, int protagonist, int name,
                                  NameOutcome expected) {
        save.writeTo(path);
        auto file = SaveFile::open(path);
        EXPECT_TRUE(file);
        EXPECT_EQ(changeSpecialName(*file, saveLength, protagonist, name), expected);
        return readFileBytes(path);
    }

    // A copy of the image with b laid over it at at: the expected file after a successful write.
    static std::vector<std::uint8_t> with(const SaveBuilder& save, std::int64_t at, std::span<const std::uint8_t> b) {
        auto bytes = save.data();
        std::copy(b.begin(), b.end(), bytes.begin() + at);
        return bytes;
    }
};

// Signatures before 58800 or past saveLength - 2049 are not seen. 60849 - 2049 = 58800 leaves
// exactly one candidate, while 60848 and 0 leave none and give NothingToScan. With two signatures
// the lower start wins, and the name lands at block + 44, protagonist 2's slot.
TEST_F(NameChange, WritesOnlyTheChosenSlotOfTheFirstBlockInTheWindow) {
    struct Case {
        const char* name;
        std::int32_t saveLength;
        std::vector<std::int64_t> blocks;
        NameOutcome result;
        std::int64_t written;  // block whose slot changes
    };
    const Case cases[] = {
        {"first candidate", kLength, {58800}, PatchResult::Written, 58800},
        {"before the window", kLength, {58799}, NameRefusal::NotFound, 0},
        {"last candidate", kLength, {kLength - 2049}, PatchResult::Written, kLength - 2049},
        {"past the last", kLength, {kLength - 2048}, NameRefusal::NotFound, 0},
        {"lower of two", kLength, {59500, 58900}, PatchResult::Written, 58900},
        {"one candidate", 60849, {58800}, PatchResult::Written, 58800},
        {"empty window", 60848, {58800}, NameRefusal::NothingToScan, 0},
        {"no length recorded", 0, {58800}, NameRefusal::NothingToScan, 0},
    };
    for (const Case& c : cases) {
        SaveBuilder save(64000);
        save.noise(5);
        for (std::int64_t b : c.blocks) save.signature(b, kNameBlock);
        const auto after = run(save, c.saveLength, 2, 1, c.result);
        if (c.result == PatchResult::Written) {
            EXPECT_EQ(after, with(save, c.written + 44, kSpecialNames[1].bytes)) << c.name;
        } else {
            EXPECT_EQ(after, save.data()) << c.name;
        }
    }
}

// Protagonists 0 through 3 each get the 6 bytes at kBlock + 12 + 16k, and nothing else changes.
TEST_F(NameChange, EachProtagonistHasItsOwnSlot) {
    for (int k = 0; k < 4; ++k) {
        SaveBuilder save(kLength);
        save.noise(9).signature(kBlock, kNameBlock);
        const auto after = run(save, kLength, k, 12, PatchResult::Written);
        EXPECT_EQ(after, with(save, kBlock + 12 + 16 * k, kSpecialNames[12].bytes)) << k;
    }
}

// Name 13 has two characters, so it zeroes bytes 4 and 5 of slot 3 over the three-character name 2
// planted there. The 0x41 at slot + 6 stays.
TEST_F(NameChange, ATwoCharacterNameClearsTheThirdAndLeavesTheRestOfTheSlot) {
    SaveBuilder save(kLength);
    save.noise(2).signature(kBlock, kNameBlock);
    const std::int64_t slot = kBlock + 12 + 16 * 3;
    save.bytes(slot, kSpecialNames[2].bytes).bytes(slot + 6, {0x41, 0x42, 0x43});
    const auto after = run(save, kLength, 3, 13, PatchResult::Written);
    auto expected = with(save, slot, kSpecialNames[13].bytes);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after[slot + 4], 0);
    EXPECT_EQ(after[slot + 5], 0);
    EXPECT_EQ(after[slot + 6], 0x41);
}

TEST_F(NameChange, ASignatureNeedsAllThreeValues) {
    // Flipping one bit at offset 0, 4, 8 or 11 of the signature leaves the block unfound and the
    // file untouched. CheckPos accepts only the exact start.
    for (std::int64_t spoilt : {0, 4, 8, 11}) {
        SaveBuilder save(kLength);
        save.noise(4).signature(kBlock, kNameBlock);
        save.u8(kBlock + spoilt, save.data()[static_cast<std::size_t>(kBlock + spoilt)] ^ 0x01);
        EXPECT_EQ(run(save, kLength, 0, 0, NameRefusal::NotFound), save.data()) << spoilt;
    }
    SaveBuilder save(kLength);
    save.signature(kBlock, kNameBlock);
    EXPECT_TRUE(CheckPos(ByteWindow(0, save.data()), kBlock));
    EXPECT_FALSE(CheckPos(ByteWindow(0, save.data()), kBlock + 1));
    // A block cut off by the end of the bytes held is no block.
    EXPECT_FALSE(CheckPos(ByteWindow(0, std::vector(save.data().begin(), save.data().begin() + kBlock + 11)), kBlock));
}

// Protagonists -1 and 4 are refused with NoProtagonist, and an injected failure of the first value
// write leaves the file unchanged.
TEST_F(NameChange, NoProtagonistOrAFailedWriteChangesNothing) {
    SaveBuilder save(kLength);
    save.noise(6).signature(kBlock, kNameBlock);
    for (int k : {-1, 4}) EXPECT_EQ(run(save, kLength, k, 0, NameRefusal::NoProtagonist), save.data()) << k;
    // The name's two halves lie side by side and go in one write.
    files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
    EXPECT_EQ(run(save, kLength, 1, 3, PatchResult::WriteFailed), save.data());
}

// The file ends at slot 3 + 5, one byte short of the 6-byte name, so the change gives PlaceGone
// and writes nothing.
TEST_F(NameChange, ASlotPastTheFilesEndIsNotWritten) {
    // The slot was chosen at kLength bytes; the file now ends inside the last slot.
    SaveBuilder whole(kLength);
    whole.noise(8).signature(kBlock, kNameBlock);
    SaveBuilder cut(static_cast<std::size_t>(kBlock + 12 + 16 * 3 + 5));
    cut.bytes(0, std::span(whole.data().data(), cut.data().size()));
    EXPECT_EQ(run(cut, kLength, 3, 1, PatchResult::PlaceGone), cut.data());
}

// nameWrites splits a name into a 4-byte and a 2-byte little-endian write at the slot's start and
// start + 4. Row 0's bytes A4 70 AD C5 become 0xC5AD70A4, and its zero padding becomes a 2-byte 0.
// A file one byte short, a protagonist outside 0..3 or a name outside 0..13 gives no writes.
TEST(NameWrites, FillTheSlotInTwoWritesOrNotAtAll) {
    const std::int64_t slot3 = kBlock + 12 + 16 * 3;
    const std::vector<PlannedWrite> sunWukong = {{slot3, 4, 0xA9AE5DAE}, {slot3 + 4, 2, 0xC5AA}};
    struct Case {
        const char* name;
        int protagonist;
        int nameIndex;
        std::int64_t fileSize;
        std::vector<PlannedWrite> writes;
    };
    const Case cases[] = {
        {"the slot ends with the file", 3, 7, slot3 + 6, sunWukong},
        {"a byte short", 3, 7, slot3 + 5, {}},
        {"first slot, two characters", 0, 0, kLength, {{kBlock + 12, 4, 0xC5AD70A4}, {kBlock + 16, 2, 0}}},
        {"no protagonist below", -1, 0, kLength, {}},
        {"no protagonist above", 4, 0, kLength, {}},
        {"no name below", 0, -1, kLength, {}},
        {"no name above", 0, 14, kLength, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(nameWrites(kBlock, c.protagonist, c.nameIndex, c.fileSize), c.writes) << c.name;
}

// The plan on bytes in memory decides as the change on the file does, and
// holds the writes the change makes.
TEST_F(NameChange, ThePlanInMemoryDecidesAsTheChangeOnTheFile) {
    struct Case {
        const char* name;
        std::size_t size;
        std::int32_t saveLength;
        int protagonist;
        NameOutcome result;
    };
    const Case cases[] = {
        {"written", kLength, kLength, 1, PatchResult::Written},
        {"no protagonist", kLength, kLength, 4, NameRefusal::NoProtagonist},
        {"nothing to scan", kLength, 60848, 1, NameRefusal::NothingToScan},
        {"block past the window", kLength, 61000, 1, NameRefusal::NotFound},
        {"slot cut off", static_cast<std::size_t>(kBlock + 12 + 16 * 3 + 5), kLength, 3, PatchResult::PlaceGone},
    };
    for (const Case& c : cases) {
        SaveBuilder save(c.size);
        save.noise(12).signature(kBlock, kNameBlock);
        // planSpecialName runs on the bytes in memory; the same image is then changed on disk, and
        // the two outcomes must agree. With saveLength 61000 the window ends at 58951, so the
        // signature at 59000 gives NotFound.
        const NamePlan plan = planSpecialName(MemorySource(save.data()), c.saveLength, c.protagonist, 5);
        EXPECT_EQ(plan.result, c.result) << c.name;
        const auto after = run(save, c.saveLength, c.protagonist, 5, c.result);
        if (c.result == PatchResult::Written) {
            EXPECT_EQ(plan.writes, nameWrites(kBlock, c.protagonist, 5, static_cast<std::int64_t>(c.size))) << c.name;
            EXPECT_EQ(after, with(save, kBlock + 12 + 16 * c.protagonist, kSpecialNames[5].bytes)) << c.name;
        } else {
            EXPECT_TRUE(plan.writes.empty()) << c.name;
        }
    }
}

}  // namespace
