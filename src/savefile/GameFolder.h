#pragma once
// The folder check and the slot list: what the game folder holds and where
// the check leaves GameFolder. Beside the slot choice (backup/SlotBackup.h),
// the only writer of SaveSelection.

#include <string>
#include <string_view>
#include <vector>

#include "savefile/SaveSelection.h"

inline constexpr int kSlotCount = 99;  // slots 0 to 98

// The typed folder with the path separator added unless it already ends in one.
[[nodiscard]] std::string normaliseGameFolder(std::string_view typed);

// Sets GameFolder from the typed text, whatever the outcome, and tells whether
// the folder holds a save folder (a file of that name counts too, as on the
// game's platform). From then on nothing is written outside that folder.
[[nodiscard]] bool checkGameFolder(SaveSelection& selection, std::string_view typed);
// Whether the check would pass for `typed`, with none of its side effects
// (no SaveSelection changed, no confinement of writes): for folders only offered.
[[nodiscard]] bool wouldPassCheck(std::string_view typed);

// The slot numbers whose save file exists, ascending. A save folder that may
// be searched but not listed is asked for each of the names in turn.
[[nodiscard]] std::vector<int> listSlots(const SaveSelection& selection);

[[nodiscard]] std::string slotFileName(int slot);

// Save, Back-Up and Back-Up/history as the player names them, those of them
// that stand but lead outside the game folder: nothing is written there.
[[nodiscard]] std::vector<std::string> foldersLeadingOutside(const SaveSelection& selection);
