#pragma once
// The monster compendium lives in "Fame.dat" beside the save folder: 499
// 16-bit entries from offset 4, and an entry of 20 shows a monster's full data.

#include "savefile/SaveSelection.h"

enum class CompendiumResult {
    Filled,
    NotChecked,          // the game folder holds no save folder now: nothing was written
    CannotOpen,          // nothing was changed: no regular file could be opened or created
    CreatedFileRemoved,  // the write failed on a file this command had made, which is gone again
    WriteFailed,         // the write failed; the file is as it was
    // As the PatchResult of the same name (SavePatch.h).
    Busy,
    NoJournal,
    Recovered,
    JournalKept,
    RollbackFailed,
};

// Writes only into a folder whose save folder stands at this moment, so a
// failed folder check never leaves a compendium beside the wrong files.
// Sets every entry to 20, creating the file when it is missing, all or
// nothing. Bytes before offset 4 and from offset 1002 on are kept.
[[nodiscard]] CompendiumResult fillCompendium(const SaveSelection& selection);
