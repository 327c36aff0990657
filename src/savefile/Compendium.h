#pragma once
// The monster compendium lives in "Fame.dat" beside the save folder: 499
// 16-bit entries from offset 4, and an entry of 20 shows a monster's full data.

#include "savefile/SaveSelection.h"

enum class CompendiumResult { Filled, CannotOpen, WriteFailed };

// Sets every entry to 20, creating the file when it is missing. Bytes before
// offset 4 and from offset 1002 on are kept.
[[nodiscard]] CompendiumResult fillCompendium(const SaveSelection& selection);
