#pragma once
// Which save the editors work on, and where its files are. One instance lives
// for the whole program; only the folder check and the slot choice write it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "savefile/FileSystem.h"

struct SaveSelection {
    std::string GameFolder;    // as typed, UTF-8, always ending in the path separator
    std::string SaveFileName;  // slot number followed by ".sav"
    std::int32_t SaveLength = 0;  // bytes, recorded at the slot choice; 0 after a failed one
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
// The save folder as it stands on disk, whatever its letter case.
[[nodiscard]] std::optional<files::Path> saveFolder(const SaveSelection& selection);
// The chosen save file: the existing entry whatever its letter case, else the
// name with exactly these letters inside the save folder.
[[nodiscard]] files::Path savePath(const SaveSelection& selection);
// The backup folder and files take exactly these letters, found and created alike.
[[nodiscard]] files::Path backupFolder(const SaveSelection& selection);
[[nodiscard]] files::Path backupPath(const SaveSelection& selection);
// Where backups go that a newer one of their slot has replaced.
[[nodiscard]] files::Path historyFolder(const SaveSelection& selection);
[[nodiscard]] files::Path compendiumPath(const SaveSelection& selection);

}  // namespace paths
