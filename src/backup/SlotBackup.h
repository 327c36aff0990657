#pragma once
// The backup made when a slot is chosen, the history of the backups it
// replaces, and restore. The slot choice writes SaveSelection, as the folder
// check does (savefile/GameFolder.h).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "savefile/GameFolder.h"
#include "savefile/SaveSelection.h"

// Replaced backups kept per slot; the first of them is never removed.
inline constexpr int kHistoryPerSlot = 20;

// The name a replaced backup of `slot` takes in the history folder: the slot,
// the UTC date and time of the move and a number counting the moves within
// that second, so one slot's names sort by time: "3-20261216-223015-01.sav".
// The slot's first copy alone has the number 00, which marks it.
[[nodiscard]] std::string historyName(int slot, std::chrono::system_clock::time_point when, int sequence);

enum class SlotChoice {
    BackedUp,            // the save is recorded and its backup replaced, the old one kept in the history
    SaveMissing,         // no regular file to read: SaveLength is 0 and no backup was made
    BackupFailed,        // the save is recorded, but no backup was made, and there is none from before
    BackupFailedOldKept, // the save is recorded, but no backup was made; the older one is as it was
    Busy,                // the save is recorded, but another copy is writing it (or it may be half-written): no backup
};

// The backup it replaces moves into the history first, unless it holds the
// same bytes; a failure there never keeps the new backup from being made.
// `now` names the history copy.
[[nodiscard]] SlotChoice chooseSlot(SaveSelection& selection, int slot,
                                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

enum class RestoreResult { Restored, NoBackup, Failed, Busy };

// Puts the chosen slot's backup back over its save. On failure the save is as
// it was before. Busy: another copy is writing the save, nothing was done.
[[nodiscard]] RestoreResult restoreSlot(const SaveSelection& selection);
