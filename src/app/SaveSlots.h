#pragma once
// The folder check, the slot list, the backup made when a slot is chosen, and
// restore. These are the only writers of SaveSelection.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "savefile/SaveSelection.h"

inline constexpr int kSlotCount = 99;  // slots 0 to 98
// Replaced backups kept per slot; the oldest of them is never removed.
inline constexpr int kHistoryPerSlot = 20;

// The typed folder with the path separator added unless it already ends in one.
[[nodiscard]] std::string normaliseGameFolder(std::string_view typed);

// Sets GameFolder from the typed text, whatever the outcome, and tells whether
// the folder holds a save folder (a file of that name counts too, as on the
// game's platform). From then on nothing is written outside that folder.
[[nodiscard]] bool checkGameFolder(SaveSelection& selection, std::string_view typed);

// The slot numbers whose save file exists, ascending. A save folder that may
// be searched but not listed is asked for each of the names in turn.
[[nodiscard]] std::vector<int> listSlots(const SaveSelection& selection);

[[nodiscard]] std::string slotFileName(int slot);

// Save, Back-Up and Back-Up/history as the player names them, those of them
// that stand but lead outside the game folder: nothing is written there.
[[nodiscard]] std::vector<std::string> foldersLeadingOutside(const SaveSelection& selection);

// The name a replaced backup of `slot` takes in the history folder: the slot,
// the UTC date and time of the move and a number counting the moves within
// that second, so one slot's names sort by time: "3-20261216-223015-01.sav".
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
[[nodiscard]] SlotChoice chooseSlot(SaveSelection& selection, int slot);

// HeldOpen and Denied: failed, as the save is held open by another program
// (the game) or lies where the player may not write.
enum class RestoreResult { Restored, NoBackup, Failed, Busy, HeldOpen, Denied };

// Puts the chosen slot's backup back over its save. On failure the save is as
// it was before. Busy: another copy is writing the save, nothing was done.
[[nodiscard]] RestoreResult restoreSlot(const SaveSelection& selection);
