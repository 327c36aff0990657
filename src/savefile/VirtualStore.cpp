#include "savefile/VirtualStore.h"

#include "savefile/SaveSelection.h"

namespace virtualstore {

// "C:\Program Files (x86)\Game" keeps "Program Files (x86)\Game": the drive
// goes, the rest of the path stays as it is.
files::Path counterpart(const files::Path& folder, const files::Path& root) {
    files::Path rest = folder.relative_path();
    if (!rest.has_filename() && rest.has_parent_path()) rest = rest.parent_path();
    return root / files::pathFromUtf8(kFolder) / rest;
}

std::optional<files::Path> storeFor(const files::Path& gameFolder) {
    const auto root = files::localAppData();
    if (!root || gameFolder.empty() || !gameFolder.is_absolute()) return std::nullopt;
    files::Path store = counterpart(gameFolder, *root);
    const bool holdsGameFiles = files::findChild(store, paths::kSaveFolder).has_value() ||
                                files::findChild(store, paths::kCompendium).has_value();
    if (!holdsGameFiles) return std::nullopt;
    return store;
}

files::Path whatTheGameReads(const files::Path& real, const files::Path& copy) {
    return files::entryExists(copy) || !files::entryExists(real) ? copy : real;
}

bool takeIntoStore(const SaveSelection& selection) {
    if (selection.StoreFolder.empty()) return true;
    const files::Path copy = paths::storeSavePath(selection);
    const files::Path real = paths::realSavePath(selection);
    if (files::entryExists(copy) || !files::isRegularFile(real)) return true;
    // Windows redirects only a write the folder refuses.
    if (files::writeRefusal(real) != files::Refusal::Denied) return true;
    const files::Path folder = copy.parent_path();
    if (!files::isFolder(folder) && !files::createFolder(folder)) return false;
    // The bytes alone: the copy is the player's to write, whatever the
    // protected file's mode.
    const auto source = files::File::openForReading(real);
    if (!source) return false;
    const auto bytes = source->readUpTo(0, source->sizeAtOpen());
    if (static_cast<std::int64_t>(bytes.size()) != source->sizeAtOpen()) return false;
    return files::replaceWithBytes(bytes, copy);
}

}  // namespace virtualstore
