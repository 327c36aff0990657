/*
 * Derives every path the editors use from the selection: the game folder, an optional counterpart,
 * and the save, backup, history and compendium paths under them. With a counterpart in use,
 * savePath and compendiumPath let virtualstore::whatTheGameReads choose between the real file and
 * the counterpart's copy, while the editor's own files go in the work folder.
 */
#include "savefile/SaveSelection.h"

#include "savefile/VirtualStore.h"

namespace paths {
namespace {

// Serves both the real and the counterpart save, depending on the folder passed.
files::Path saveIn(const files::Path& folder, const SaveSelection& selection) {
    return files::childPath(files::childPath(folder, kSaveFolder), selection.SaveFileName);
}

}  // namespace

files::Path gameFolder(const SaveSelection& selection) { return files::pathFromUtf8(selection.GameFolder); }

std::optional<files::Path> storeFolder(const SaveSelection& selection) {
    // An empty StoreFolder means the folder check found no counterpart.
    if (selection.StoreFolder.empty()) return std::nullopt;
    return files::pathFromUtf8(selection.StoreFolder);
}

files::Path workFolder(const SaveSelection& selection) {
    return storeFolder(selection).value_or(gameFolder(selection));
}

std::optional<files::Path> saveFolder(const SaveSelection& selection) {
    // The game folder's save folder wins; the counterpart's is tried only when that one is
    // missing.
    if (auto real = files::findChild(gameFolder(selection), kSaveFolder)) return real;
    if (const auto store = storeFolder(selection)) return files::findChild(*store, kSaveFolder);
    return std::nullopt;
}

// Game folder's first, then the counterpart's; either may be missing, so the list holds zero, one
// or two.
std::vector<files::Path> saveFolders(const SaveSelection& selection) {
    std::vector<files::Path> folders;
    if (auto real = files::findChild(gameFolder(selection), kSaveFolder)) folders.push_back(std::move(*real));
    if (const auto store = storeFolder(selection))
        if (auto copy = files::findChild(*store, kSaveFolder)) folders.push_back(std::move(*copy));
    return folders;
}

files::Path realSavePath(const SaveSelection& selection) { return saveIn(gameFolder(selection), selection); }

files::Path storeSavePath(const SaveSelection& selection) { return saveIn(workFolder(selection), selection); }

files::Path savePath(const SaveSelection& selection) {
    if (!storeFolder(selection)) return realSavePath(selection);
    return virtualstore::whatTheGameReads(realSavePath(selection), storeSavePath(selection));
}

files::Path backupFolder(const SaveSelection& selection) {
    // Joined with operator/ rather than found, so these names keep exactly their letters.
    return workFolder(selection) / files::pathFromUtf8(kBackupFolder);
}

files::Path backupPath(const SaveSelection& selection) {
    return backupFolder(selection) / files::pathFromUtf8(selection.SaveFileName);
}

files::Path historyFolder(const SaveSelection& selection) {
    return backupFolder(selection) / files::pathFromUtf8(kHistoryFolder);
}

files::Path compendiumPath(const SaveSelection& selection) {
    const files::Path real = files::childPath(gameFolder(selection), kCompendium);
    const auto store = storeFolder(selection);
    if (!store) return real;
    return virtualstore::whatTheGameReads(real, files::childPath(*store, kCompendium));
}

}  // namespace paths
