#pragma once
// The folder check, the slot list, the backup made when a slot is chosen, and
// restore. These are the only writers of SaveSelection.

#include <string>
#include <string_view>
#include <vector>

#include "savefile/SaveSelection.h"

inline constexpr int kSlotCount = 99;  // slots 0 to 98

// The typed folder with the path separator added unless it already ends in one.
[[nodiscard]] std::string normaliseGameFolder(std::string_view typed);

// Sets GameFolder from the typed text, whatever the outcome, and tells whether
// the folder holds a save folder (a file of that name counts too, as on the
// game's platform).
[[nodiscard]] bool checkGameFolder(SaveSelection& selection, std::string_view typed);

// The slot numbers whose save file exists, ascending. A save folder that may
// be searched but not listed is asked for each of the names in turn.
[[nodiscard]] std::vector<int> listSlots(const SaveSelection& selection);

[[nodiscard]] std::string slotFileName(int slot);

enum class SlotChoice {
    BackedUp,            // the save is recorded and its backup replaced
    SaveMissing,         // no regular file to read: SaveLength is 0 and no backup was made
    BackupFailed,        // the save is recorded, but no backup was made, and there is none from before
    BackupFailedOldKept, // the save is recorded, but no backup was made; the older one is as it was
    Busy,                // the save is recorded, but another copy is writing it (or it may be half-written): no backup
};

[[nodiscard]] SlotChoice chooseSlot(SaveSelection& selection, int slot);

enum class RestoreResult { Restored, NoBackup, Failed, Busy };

// Puts the chosen slot's backup back over its save. On failure the save is as
// it was before. Busy: another copy is writing the save, nothing was done.
[[nodiscard]] RestoreResult restoreSlot(const SaveSelection& selection);
