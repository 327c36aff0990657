#pragma once
// The party's money: a 32-bit value at money block + 53. The game is only
// known to accept a new amount that fits in the bytes the current money
// already occupies, so the editor never widens it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "savefile/SaveFile.h"
#include "savefile/SavePatch.h"
#include "savefile/SaveSelection.h"
#include "savefile/modFunction.h"

// The block as far as money needs it: the signature up to the money's last byte.
inline constexpr std::int64_t kMoneyBlockLength = kMoneyAt + 4;

// Why the money command wrote nothing, before any write.
enum class MoneyRefusal {
    CannotOpen,        // the save file is gone or unreadable
    NothingToScan,     // the save is too short for the window
    NotFound,          // no money block in the window
    Unreadable,        // the money bytes lie past the file's current end
    BeyondRange,       // current money 16777216 or more: no range applies
    BadAmount,         // not a number, negative, or beyond the signed 32-bit range
    TooLargeFor255,    // current money 0..255, new amount above 255
    TooLargeFor65535,  // current money 256..65535, new amount above 65535
    TooMuch,           // current money 65536..16777215, new amount above 16777215
};
using MoneyOutcome = CommandOutcome<MoneyRefusal>;

// The money block as the scan read it: where it stands and its bytes up to the money's last.
struct MoneyBlock {
    std::int64_t offset = 0;
    LoadedBytes loaded;
    std::uint8_t byte2 = 0, byte3 = 0, byte4 = 0;  // the money's upper bytes, which decide its range
};

// The writes that set the money of `block` to `amount` (none when the text
// was no whole number from 0 to 2147483647), or why there are none.
struct MoneyPlan {
    std::optional<MoneyRefusal> refused;
    std::vector<PlannedWrite> writes;
};
[[nodiscard]] MoneyPlan planMoney(const MoneyBlock& block, std::optional<std::int64_t> amount);

// Plans the amount for `block` and patches `save` there, the block's bytes
// confirmed first.
[[nodiscard]] MoneyOutcome ChangeMoney(SaveFile& save, const MoneyBlock& block, std::optional<std::int64_t> amount);

// The whole money command: read the amount, open, scan, plan, patch, close.
[[nodiscard]] MoneyOutcome runMoneyCommand(const SaveSelection& selection, std::string_view amountText);

// The money the chosen save holds, found as the money command finds it;
// nothing when the save cannot be read or holds no money block.
[[nodiscard]] std::optional<std::int64_t> currentMoney(const SaveSelection& selection);
