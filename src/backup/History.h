#pragma once
// Every copy the program keeps of a slot's save or of the compendium's file,
// as the history window lists them, and bringing any one of them back. A
// restore keeps the file it replaces in the history first, so it can be undone.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/SlotBackup.h"
#include "savefile/SaveSelection.h"

struct KeptCopy {
    files::Path path;
    std::string name;              // its file name, UTF-8
    bool isBackup = false;         // Back-Up/<n>.sav, the copy 恢复 brings back
    // UTC: a history copy's from its name, the backup's its last write; nullopt when unknown.
    std::optional<std::chrono::system_clock::time_point> when;
    bool readable = false;         // false: listed, but it cannot be read or restored
    std::int64_t size = 0;
    std::optional<std::uint32_t> money;  // slot copies with a money block only
    bool sameAsNow = false;        // the same bytes as the file it would replace
};

// Back-Up/<slot>.sav, then the slot's copies in the history, newest first.
[[nodiscard]] std::vector<KeptCopy> listSlotCopies(const SaveSelection& selection, int slot);
// The compendium's copies in the history, newest first.
[[nodiscard]] std::vector<KeptCopy> listCompendiumCopies(const SaveSelection& selection);

enum class CopyRestore {
    Restored,      // the copy stands at the file's place; what stood there is in the history
    CopyGone,      // the copy cannot be read (any more): nothing was done
    Busy,          // another copy of the program is writing the file: nothing was done
    KeepFailed,    // the file as it is could not be kept in the history: nothing was replaced
    Failed,        // the replacement failed: the file is as it was
};

// Puts the copy at `copy` over Save/<slot>.sav, as restore does.
[[nodiscard]] CopyRestore restoreSlotCopy(const SaveSelection& selection, int slot, const files::Path& copy);
// Puts the copy at `copy` over Fame.dat.
[[nodiscard]] CopyRestore restoreCompendiumCopy(const SaveSelection& selection, const files::Path& copy);

enum class CompendiumKept { Kept, NothingToKeep, Failed };
// Keeps Fame.dat in the history before the compendium command changes it,
// unless the history already holds the same bytes; Failed: no copy could be made.
[[nodiscard]] CompendiumKept keepCompendium(const SaveSelection& selection);
