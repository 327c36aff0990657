#pragma once
// The save's name block and the special names the game's makers provided for.
// The block opens with a 12-byte signature; the four protagonists' name slots
// follow it, 16 bytes apart, in the order of the protagonist lists. A slot
// holds the name in Big5, traditional characters, 2 bytes each; only its
// first 6 bytes are ever written.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "savefile/SaveFile.h"
#include "savefile/SavePatch.h"
#include "savefile/modFunction.h"

inline constexpr std::array<std::uint32_t, 3> kNameBlockValues{0x0B000B00, 0x00200000, 0x00001100};
inline constexpr Signature kNameBlock{kNameBlockValues};
inline constexpr ScanWindow kNameScan{58800, 2048};

inline constexpr std::int64_t kFirstNameSlot = 12;  // from the block's start
inline constexpr std::int64_t kNameSlotPitch = 16;
inline constexpr int kNameSlots = 4;
inline constexpr std::int64_t kNameLength = 6;  // the bytes of a slot a name is written into

struct SpecialName {
    std::string_view caption;  // simplified, as the option shows it
    std::string_view written;  // traditional, as the bytes spell it
    std::array<std::uint8_t, 6> bytes;  // a two-character name ends in 00 00
};

inline constexpr std::array<SpecialName, 14> kSpecialNames{{
    {"小倩", "小倩", {0xA4, 0x70, 0xAD, 0xC5, 0x00, 0x00}},
    {"燕赤霞", "燕赤霞", {0xBF, 0x50, 0xA8, 0xAA, 0xC1, 0xF8}},
    {"宁采臣", "寧采臣", {0xB9, 0xE7, 0xAA, 0xF6, 0xA6, 0xDA}},
    {"红珊瑚", "紅珊瑚", {0xAC, 0xF5, 0xAC, 0xC0, 0xB7, 0xE4}},
    {"真梦", "真夢", {0xAF, 0x75, 0xB9, 0xDA, 0x00, 0x00}},
    {"大米", "大米", {0xA4, 0x6A, 0xA6, 0xCC, 0x00, 0x00}},
    {"乐乐", "樂樂", {0xBC, 0xD6, 0xBC, 0xD6, 0x00, 0x00}},
    // Figures of the old tales and legends. None has 5C ("\") as a trail
    // byte, which some text routines take for a path separator.
    {"孙悟空", "孫悟空", {0xAE, 0x5D, 0xAE, 0xA9, 0xAA, 0xC5}},
    {"嫦娥", "嫦娥", {0xB9, 0xDF, 0xAE, 0x5A, 0x00, 0x00}},
    {"白素贞", "白素貞", {0xA5, 0xD5, 0xAF, 0xC0, 0xAD, 0x73}},
    {"祝英台", "祝英台", {0xAF, 0xAC, 0xAD, 0x5E, 0xA5, 0x78}},
    {"梁山伯", "梁山伯", {0xB1, 0xE7, 0xA4, 0x73, 0xA7, 0x42}},
    {"花木兰", "花木蘭", {0xAA, 0xE1, 0xA4, 0xEC, 0xC4, 0xF5}},
    {"织女", "織女", {0xC2, 0xB4, 0xA4, 0x6B, 0x00, 0x00}},
}};
static_assert(kSpecialNames.size() == 14);

// True when the name-block signature stands at lStart.
[[nodiscard]] bool CheckPos(const ByteWindow& bytes, std::int64_t lStart);

// The writes of special name `nameIndex` into protagonist `protagonist`'s slot
// of the block at lStart, in a file of `fileSize` bytes: its first 4 bytes,
// then its last 2. None when there is no such slot or name, or when the file's
// end cuts the slot off.
[[nodiscard]] std::vector<PlannedWrite> nameWrites(std::int64_t lStart, int protagonist, int nameIndex,
                                                   std::int64_t fileSize);

// Writes special name `nameIndex` into protagonist `protagonist`'s slot of the
// block at lStart: its first 4 bytes, then its last 2, both or neither, once
// `loaded` is confirmed.
[[nodiscard]] PatchResult ChangeName(SaveFile& save, std::int64_t lStart, int protagonist, int nameIndex,
                                     const LoadedBytes& loaded = {});

enum class NameResult {
    Written,
    NothingToScan,  // the save is too short for the window: silent
    NotFound,
    NoProtagonist,  // no protagonist (0 to 3) is chosen
    CannotOpen,     // no save at the path: nothing written
    Changed,        // the name block read at load is no longer there: nothing written
    PlaceGone,      // the save shrank below the name slot: nothing written
    WriteFailed,    // nothing changed: the bytes written were put back
    // As the PatchResult of the same name.
    Busy,
    NoJournal,
    Recovered,
    JournalKept,
    RollbackFailed,
    HeldOpen,
    ReadOnly,
    Denied,
};

// What the whole change would write into `save` as it stands: the writes when
// `result` is Written, else none and why (NoProtagonist, NothingToScan,
// NotFound or PlaceGone).
struct NamePlan {
    NameResult result = NameResult::Written;
    std::vector<PlannedWrite> writes;
};
[[nodiscard]] NamePlan planSpecialName(const ByteSource& save, std::int32_t saveLength, int protagonist,
                                       int nameIndex);

// The whole change: the first name block in the window, then its slot's writes.
[[nodiscard]] NameResult changeSpecialName(SaveFile& save, std::int32_t saveLength, int protagonist, int nameIndex,
                                           const LoadedBytes& loaded = {});
// The name block as the window finds it when it loads: its signature and
// the four name slots. Nothing when no block is found then.
[[nodiscard]] LoadedBytes readNameBlock(const SaveFile& save, std::int32_t saveLength);

// The same change in the file now at `save`, opened for it alone, once
// `loaded` is confirmed there: the block is found and written in one file,
// whatever stood at the path when the window loaded.
[[nodiscard]] NameResult changeSpecialName(const files::Path& save, const LoadedBytes& loaded, std::int32_t saveLength,
                                           int protagonist, int nameIndex);
