#pragma once
// The party's money: a 32-bit value at money block + 53. The game is only
// known to accept a new amount that fits in the bytes the current money
// already occupies, so the editor never widens it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "savefile/SaveFile.h"
#include "savefile/SaveSelection.h"
#include "savefile/modFunction.h"

inline constexpr ScanWindow kMoneyScan{57000, 4096};
// Where the money stands in its block: 4 bytes, least significant first.
inline constexpr std::int64_t kMoneyAt = 53;

enum class MoneyResult {
    Written,
    CannotOpen,        // the save file is gone or unreadable
    NothingToScan,     // the save is too short for the window: silent
    NotFound,          // no money block in the window
    TooLargeFor255,    // current money 0..255, new amount above 255
    TooLargeFor65535,  // current money 256..65535, new amount above 65535
    TooMuch,           // current money 65536..16777215, new amount above 16777215
    MoneyBeyondRange,  // current money 16777216 or more: no range applies
    BadAmount,         // not a number, negative, or beyond the signed 32-bit range
    ReadFailed,        // the money bytes lie past the file's current end
    WriteFailed,       // nothing changed: the bytes written were put back
    // As the PatchResult of the same name (SavePatch.h): nothing was written,
    // except by RollbackFailed.
    Changed,
    Busy,
    NoJournal,
    Recovered,
    JournalKept,
    RollbackFailed,
    HeldOpen,
    ReadOnly,
    Denied,
};

// Reads the current money's range at money block `o` and writes `amountText`,
// a whole number from 0 to 2147483647 once rounded.
[[nodiscard]] MoneyResult ChangeMoney(SaveFile& save, std::int64_t o, std::string_view amountText);

// The whole money command: open, scan, change, close.
[[nodiscard]] MoneyResult runMoneyCommand(const SaveSelection& selection, std::string_view amountText);
