#pragma once
// Windows gives a 32-bit program without a manifest that writes in a
// protected folder (under Program Files) a copy of each file it writes, in
// the user's local application data: VirtualStore, then the folder's path
// without its drive. From its first write on, that program reads its copy
// first. The game is such a program, so where those copies stand they are
// the saves it plays; the editor, never redirected itself, looks for them.

#include <optional>

#include "savefile/FileSystem.h"

struct SaveSelection;

namespace virtualstore {

inline constexpr std::string_view kFolder = "VirtualStore";

// Where Windows keeps the copies of what was written in `folder`, under the
// local application data folder `root`.
[[nodiscard]] files::Path counterpart(const files::Path& folder, const files::Path& root);

// The counterpart of the game folder when it holds the game's files (the
// save folder or the compendium), under the system's local application data
// folder; nullopt when there is none.
[[nodiscard]] std::optional<files::Path> storeFor(const files::Path& gameFolder);

// For one file of the game folder: the copy where one stands, else the real file.
[[nodiscard]] files::Path whatTheGameReads(const files::Path& real, const files::Path& copy);

// Before the first write to the chosen save: a save found only in the real
// folder, which refuses the player's writes, is copied into the counterpart,
// as Windows does at the game's first write, so the editor works on what the
// game will read. True when the save is where it may be written (or there is
// nothing to do); false when the copy failed.
[[nodiscard]] bool takeIntoStore(const SaveSelection& selection);

}  // namespace virtualstore
