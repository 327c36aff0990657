#include "savefile/SaveSelection.h"

namespace paths {

fsl::Path gameFolder(const SaveSelection& selection) { return fsl::pathFromUtf8(selection.GameFolder); }

std::optional<fsl::Path> saveFolder(const SaveSelection& selection) {
    return fsl::findChild(gameFolder(selection), kSaveFolder);
}

fsl::Path savePath(const SaveSelection& selection) {
    const fsl::Path folder = fsl::childPath(gameFolder(selection), kSaveFolder);
    return fsl::childPath(folder, selection.SaveFileName);
}

fsl::Path backupFolder(const SaveSelection& selection) {
    return gameFolder(selection) / fsl::pathFromUtf8(kBackupFolder);
}

fsl::Path backupPath(const SaveSelection& selection) {
    return backupFolder(selection) / fsl::pathFromUtf8(selection.SaveFileName);
}

fsl::Path compendiumPath(const SaveSelection& selection) {
    return fsl::childPath(gameFolder(selection), kCompendium);
}

}  // namespace paths
