#include "savefile/SaveSelection.h"

namespace paths {

files::Path gameFolder(const SaveSelection& selection) { return files::pathFromUtf8(selection.GameFolder); }

std::optional<files::Path> saveFolder(const SaveSelection& selection) {
    return files::findChild(gameFolder(selection), kSaveFolder);
}

files::Path savePath(const SaveSelection& selection) {
    const files::Path folder = files::childPath(gameFolder(selection), kSaveFolder);
    return files::childPath(folder, selection.SaveFileName);
}

files::Path backupFolder(const SaveSelection& selection) {
    return gameFolder(selection) / files::pathFromUtf8(kBackupFolder);
}

files::Path backupPath(const SaveSelection& selection) {
    return backupFolder(selection) / files::pathFromUtf8(selection.SaveFileName);
}

files::Path historyFolder(const SaveSelection& selection) {
    return backupFolder(selection) / files::pathFromUtf8(kHistoryFolder);
}

files::Path compendiumPath(const SaveSelection& selection) {
    return files::childPath(gameFolder(selection), kCompendium);
}

}  // namespace paths
