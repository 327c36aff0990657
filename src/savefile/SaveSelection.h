#pragma once
// Which save the editors work on, and where its files are. One instance lives
// for the whole program; only the folder check and the slot choice write it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "savefile/FileSystem.h"

struct SaveSelection {
    std::string GameFolder;    // as typed, UTF-8, always ending in the path separator
    std::string SaveFileName;  // slot number followed by ".sav"
    std::int32_t SaveLength = 0;  // bytes, recorded at the slot choice; 0 after a failed one
    // The game folder's VirtualStore counterpart (VirtualStore.h) when the
    // folder check found the game's files there, else empty. UTF-8.
    std::string StoreFolder = {};
};

namespace paths {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

inline constexpr std::string_view kSaveFolder = "Save";
inline constexpr std::string_view kBackupFolder = "Back-Up";
inline constexpr std::string_view kHistoryFolder = "history";  // inside the backup folder
inline constexpr std::string_view kCompendium = "Fame.dat";

[[nodiscard]] files::Path gameFolder(const SaveSelection& selection);
// The VirtualStore counterpart in use, if any.
[[nodiscard]] std::optional<files::Path> storeFolder(const SaveSelection& selection);
// Where the editor's own files go (the backups, their history, the journals):
// the counterpart in use, else the game folder.
[[nodiscard]] files::Path workFolder(const SaveSelection& selection);
// The save folder as it stands on disk, whatever its letter case: the game
// folder's, or the counterpart's where the game folder has none.
[[nodiscard]] std::optional<files::Path> saveFolder(const SaveSelection& selection);
// Every save folder that stands: the game folder's and the counterpart's.
[[nodiscard]] std::vector<files::Path> saveFolders(const SaveSelection& selection);
// The chosen save file: the existing entry whatever its letter case, else the
// name with exactly these letters inside the save folder. With a counterpart
// in use, its copy where one stands, else the game folder's file.
[[nodiscard]] files::Path savePath(const SaveSelection& selection);
// The chosen save in the game folder itself, and in the counterpart.
[[nodiscard]] files::Path realSavePath(const SaveSelection& selection);
[[nodiscard]] files::Path storeSavePath(const SaveSelection& selection);
// The backup folder and files take exactly these letters, found and created
// alike, in the work folder.
[[nodiscard]] files::Path backupFolder(const SaveSelection& selection);
[[nodiscard]] files::Path backupPath(const SaveSelection& selection);
// Where backups go that a newer one of their slot has replaced.
[[nodiscard]] files::Path historyFolder(const SaveSelection& selection);
[[nodiscard]] files::Path compendiumPath(const SaveSelection& selection);

}  // namespace paths
