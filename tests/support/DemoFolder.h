#pragma once
// The demo game folder (tools/make_demo_folder.cpp writes it): where each
// record stands in its saves and what each editor finds there. The demo
// tool, the screenshot tool and the tests take these facts from here; the
// scripts take them from the manifest the demo tool prints.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "InventorySave.h"
#include "items/Inventory.h"
#include "catalogue/ItemCatalogue.h"
#include "protagonist/Attributes.h"
#include "protagonist/SpecialNames.h"
#include "money/Money.h"

namespace demo {

inline constexpr std::size_t kSaveLength = 65536;

// Every save has its money block here; the slots differ in their money.
inline constexpr std::int64_t kMoneyBlockAt = 57344;
inline constexpr std::int64_t kMoneyOffset = kMoneyBlockAt + kMoneyAt;

struct Slot {
    int slot;
    std::uint32_t money;
    std::string_view about;
};

inline constexpr std::array<Slot, 4> kSlots{{
    {0, 200, "money 200: amounts up to 255"},
    {1, 3000, "money 3000: amounts up to 65535"},
    {2, 70000, "money 70000: amounts up to 16777215"},
    {3, 20000000, "money 20000000: beyond what the editor changes"},
}};

// The slot that takes the widest amounts: the pictures show it and the Windows
// smoke session edits it.
inline constexpr int kEditedSlot = 2;
static_assert(kSlots[kEditedSlot].slot == kEditedSlot && kSlots[kEditedSlot].money > 65535 &&
              kSlots[kEditedSlot].money <= 16777215);

// The treasure records near the end of every save: zeros from kTreasuresFrom,
// the stop value, then entries of code and experience (吸魔壶 twice, so the
// list shows it once).
inline constexpr std::int64_t kTreasuresFrom = 65000;
inline constexpr std::int64_t kTreasureStop = 65020;
inline constexpr std::int64_t kFirstTreasureEntry = kTreasureStop + 40;
inline constexpr std::int64_t kTreasureEntryPitch = 24;
inline constexpr std::array<std::int16_t, 8> kTreasureCodes{954, 929, 937, 950, 944, 957, 954, 930};

constexpr std::int64_t treasureEntryAt(std::size_t k) {
    return kFirstTreasureEntry + kTreasureEntryPitch * static_cast<std::int64_t>(k);
}
// Each treasure's experience in that slot's save.
constexpr std::uint16_t treasureExperience(int slot) { return static_cast<std::uint16_t>(100 * slot + 50); }

// The rows the treasure window lists: each treasure once, at its lowest
// entry, in ascending order of entry.
struct TreasureRow {
    std::int16_t code;
    std::int64_t entry;
};
inline constexpr std::array<TreasureRow, 7> kTreasureRows{{
    {954, treasureEntryAt(0)},
    {929, treasureEntryAt(1)},
    {937, treasureEntryAt(2)},
    {950, treasureEntryAt(3)},
    {944, treasureEntryAt(4)},
    {957, treasureEntryAt(5)},
    {930, treasureEntryAt(7)},
}};

// The inventory that follows the money block: recovery items the item window
// lists, and a weapon and a treasure that it leaves alone.
inline constexpr std::int64_t kFirstEntry = kMoneyBlockAt + kEntriesFrom;
inline constexpr std::int64_t kInventoryEnd = kFirstEntry + 400;
inline constexpr std::array<EntryBytes, 10> kInventory{{
    {kFirstEntry, 621, 20},      {kFirstEntry + 4, 628, 5},   {kFirstEntry + 8, 518, 1},
    {kFirstEntry + 12, 644, 3},  {kFirstEntry + 16, 632, 9},  {kFirstEntry + 20, 929, 1},
    {kFirstEntry + 24, 646, 1},  {kFirstEntry + 28, 633, 2},  {kFirstEntry + 32, 621, 7},
    {kFirstEntry + 36, 664, 12},
}};

constexpr bool isRecovery(const EntryBytes& e) {
    return static_cast<std::int16_t>(e.code) >= ItemCatalogue::kFirstRecoveryCode &&
           static_cast<std::int16_t>(e.code) <= ItemCatalogue::kLastRecoveryCode;
}

// The rows the item window lists: the recovery entries, in order.
inline constexpr auto kItemRows = [] {
    std::array<EntryBytes, 8> rows{};
    std::size_t n = 0;
    for (const EntryBytes& e : kInventory)
        if (isRecovery(e)) rows[n++] = e;
    return rows;
}();
static_assert([] {
    std::size_t n = 0;
    for (const EntryBytes& e : kInventory) n += isRecovery(e);
    return n;
}() == kItemRows.size());

// The protagonist's attribute record, found by typing kKnown's five values at
// the attribute editor's prompts.
inline constexpr std::int64_t kExperienceAt = kMoneyBlockAt + 54 + 20;
inline constexpr std::int64_t kLevelAt = kExperienceAt + 40;
inline constexpr std::int64_t kStrengthAt = kExperienceAt + 12;
inline constexpr KnownValues kKnown{56789, 23, 120, 100, 66};
// The prompts' answers, in the order they are asked.
inline constexpr std::array<std::int64_t, 5> kAnswers{kKnown.experience, kKnown.level, kKnown.maxSpirit,
                                                      kKnown.maxStamina, kKnown.strength};
// The record's other values, as the window shows them.
struct RecordValues {
    std::uint16_t life, spirit, stamina, maxLife, endurance, wisdom, agility;
};
inline constexpr RecordValues kRecord{380, 90, 75, 420, 54, 71, 48};

// The name block, with the protagonists' own names in Big5.
inline constexpr std::int64_t kNameBlockAt = 59200;
inline constexpr std::array<std::array<std::uint8_t, 6>, kNameSlots> kNames{{
    {0xC1, 0xC9, 0xAF, 0x53, 0, 0},  // 賽特
    {0xA9, 0x67, 0xA5, 0x69, 0, 0},  // 妮可
    {0xA5, 0x64, 0xBA, 0xBF, 0, 0},  // 卡瑪
    {0xA7, 0xF5, 0xB9, 0x74, 0, 0},  // 李靖
}};

constexpr std::int64_t nameSlotAt(int protagonist) {
    return kNameBlockAt + kFirstNameSlot + kNameSlotPitch * protagonist;
}

}  // namespace demo
