#pragma once
// The monster compendium lives in "Fame.dat" beside the save folder: 499
// 16-bit entries from offset 4, and an entry of 20 shows a monster's full data.

#include "savefile/SavePatch.h"
#include "savefile/SaveSelection.h"

// Why the compendium was not filled, with nothing changed.
enum class CompendiumRefusal {
    NotChecked,          // the game folder holds no save folder now: nothing was written
    CannotOpen,          // no regular file could be opened or created
    CreatedFileRemoved,  // the file this command was making failed to be written, and is gone again
};
using CompendiumOutcome = CommandOutcome<CompendiumRefusal>;

// Writes only into a folder whose save folder stands at this moment, so a
// failed folder check never leaves a compendium beside the wrong files.
// Sets every entry to 20, creating the file when it is missing, all or
// nothing. Bytes before offset 4 and from offset 1002 on are kept. A file
// long enough is patched in place; a missing or short one is replaced whole,
// which answers as a patch does (Written, WriteFailed, Busy).
[[nodiscard]] CompendiumOutcome fillCompendium(const SaveSelection& selection);
