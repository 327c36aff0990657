#pragma once
// A protagonist's attribute record. Its layout is only partly known, so it is
// found by values the player reads off the game's screen: after the money
// block, the first place holding the typed experience is E, and the level and
// strength are looked for at short distances from E.
//
//   E      4 bytes  experience            E+8   2 bytes  current stamina
//   E+4    2 bytes  current life          E+10  2 bytes  maximum life (1 byte while life < 256)
//   E+6    2 bytes  current spirit        E+32..E+48     level, 1 byte
//   S = E+11..E+18: strength, S+2 endurance, S+4 wisdom, S+6 agility, 2 bytes each

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "savefile/SaveFile.h"
#include "savefile/SavePatch.h"
#include "savefile/modFunction.h"

// Starts later than the money editor's own scan of the same block.
inline constexpr ScanWindow kAttributeScan{57200, 4096};

// A number the user types, with the name the refusal gives it and its range.
struct NumberField {
    std::string_view name;
    std::int64_t min;
    std::int64_t max;
};

namespace fields {
inline constexpr std::int64_t kInt16Min = -32768, kInt16Max = 32767;
inline constexpr std::int64_t kInt32Min = -2147483648LL, kInt32Max = 2147483647;
// Asked while the window loads: what the game shows the player, never
// negative, so the refusal names the range a player can type.
inline constexpr NumberField kKnownExperience{"经验值", 0, kInt32Max};
inline constexpr NumberField kKnownLevel{"等级数", 0, 255};
inline constexpr NumberField kKnownMaxSpirit{"最大灵力值", 0, kInt16Max};
inline constexpr NumberField kKnownMaxStamina{"最大体力值", 0, kInt16Max};
inline constexpr NumberField kKnownStrength{"力量值", 0, kInt16Max};
// The window's controls; the boxes read from the save take whatever it holds.
inline constexpr NumberField kLevel{"等级", 0, 255};
inline constexpr NumberField kExperience{"经验值", 0, kInt32Max};
inline constexpr NumberField kLife{"生命", kInt16Min, kInt16Max};
inline constexpr NumberField kMaxLife{"最大生命", kInt16Min, kInt16Max};
inline constexpr NumberField kSpirit{"灵力", kInt16Min, kInt16Max};
inline constexpr NumberField kStamina{"体力", kInt16Min, kInt16Max};
inline constexpr NumberField kStrength{"力量", kInt16Min, kInt16Max};
inline constexpr NumberField kEndurance{"耐力", kInt16Min, kInt16Max};
inline constexpr NumberField kWisdom{"知慧", kInt16Min, kInt16Max};
inline constexpr NumberField kAgility{"敏捷", kInt16Min, kInt16Max};
}  // namespace fields

// What the user says the protagonist has at this moment in the game.
struct KnownValues {
    std::int32_t experience = 0;
    std::uint8_t level = 0;
    std::int16_t maxSpirit = 0;
    std::int16_t maxStamina = 0;
    std::int16_t strength = 0;
};

// Where the record's fields stand; 0 until found.
struct AttributeRecord {
    std::int32_t lExpPos = 0;    // the money block's offset until E is found
    std::int32_t lLevelPos = 0;
    std::int32_t lStrPos = 0;    // S
};

struct LifeAndEnergy {
    std::int16_t life = 0;
    std::int32_t maxLife = 0;  // 0..255 when read as one byte
    std::int16_t spirit = 0;
    std::int16_t stamina = 0;
};

struct Abilities {
    std::int16_t strength = 0;
    std::int16_t endurance = 0;
    std::int16_t wisdom = 0;
    std::int16_t agility = 0;
};

enum class SearchStatus {
    Complete,
    NothingToScan,  // the save is too short for the money block's window: silent
    NoMoneyBlock,
    NoExperience,
    NoLevel,
    NoStrength,
    Unreadable,     // the record's values lie past the file's current end
};

// How far the search got. Each step's values are present once it succeeded,
// so a search that stopped still shows what it found before.
struct AttributeSearch {
    SearchStatus status = SearchStatus::NothingToScan;
    AttributeRecord record;
    std::optional<LifeAndEnergy> lifeAndEnergy;
    std::optional<std::uint8_t> level;
    std::optional<Abilities> abilities;
    // Once complete: the money block's signature and the record's places as
    // read, to be found unchanged before the window writes.
    LoadedBytes loaded;
};

// The money block, scanned for `chunk` candidates at a time, then E, the
// level and S in the record's bytes read once after it.
[[nodiscard]] AttributeSearch findAttributes(const ByteSource& save, std::int32_t saveLength, const KnownValues& known,
                                             std::int64_t chunk = kScanChunk);

// A horizontal slider for a current value and the maximum the user typed. A
// stored value outside 1..maximum widens the range, so that leaving the
// slider alone writes back exactly what was read.
struct SliderSetting {
    int minimum = 1;
    int maximum = 1;
    int largeChange = 1;
    int tickSpacing = 1;
    int value = 1;
};
[[nodiscard]] SliderSetting sliderFor(std::int16_t enteredMaximum, std::int16_t stored);

// The level spinner counts 1 to 60, widened to a stored level outside that.
struct SpinnerRange {
    int minimum = 1;
    int maximum = 60;
};
[[nodiscard]] SpinnerRange levelRange(std::uint8_t stored);

// The window's ten values as they stand when the user confirms: the boxes'
// texts (full-width forms already folded) and the controls' values.
struct AttributeEntries {
    int level = 0;
    std::string experience;
    std::string life;
    std::string maxLife;
    int spirit = 0;
    int stamina = 0;
    std::string strength;
    std::string endurance;
    std::string wisdom;
    std::string agility;
};

// Every value is checked before the first is written, so a refused one never
// leaves the record half changed.
struct WritePlan {
    std::vector<PlannedWrite> writes;    // in the order they go to the file
    std::optional<NumberField> refused;  // the first value out of its range; then no writes
};

// The writes, in order: level, experience, life, spirit, stamina, maximum
// life (only when the new life is above 255; a one-byte maximum is left alone
// otherwise), strength, endurance, wisdom, agility.
[[nodiscard]] WritePlan planAttributeWrite(const AttributeRecord& record, const AttributeEntries& entries);

