/*
 * Turns a typed game folder into a SaveSelection's GameFolder and StoreFolder, and answers
 * questions about the folders beneath it. checkGameFolder fills the selection, confines all later
 * writes to the game folder and any counterpart, and registers where journals go. wouldPassCheck
 * makes the same finding on a scratch selection instead. listSlots and foldersLeadingOutside read
 * a selection so filled.
 */
#include "savefile/GameFolder.h"

#include "savefile/FileSystem.h"
#include "savefile/Journal.h"
#include "savefile/VirtualStore.h"

#include <optional>
#include <set>

std::string normaliseGameFolder(std::string_view typed) {
    std::string folder(typed);
    // An empty string becomes the separator alone; text already ending in the separator is
    // returned unchanged.
    if (folder.empty() || folder.back() != paths::kSeparator) folder += paths::kSeparator;
    return folder;
}

namespace {

// The game folder and its counterpart in use as the check finds them.
void findFolders(SaveSelection& selection, std::string_view typed) {
    selection.GameFolder = normaliseGameFolder(typed);
    const auto store = virtualstore::storeFor(paths::gameFolder(selection));
    // No counterpart leaves StoreFolder empty.
    selection.StoreFolder = store ? files::utf8FromPath(*store) : std::string();
}

}  // namespace

bool checkGameFolder(SaveSelection& selection, std::string_view typed) {
    findFolders(selection, typed);
    files::confineWritesBeneath(paths::gameFolder(selection));
    const auto store = paths::storeFolder(selection);
    if (store) files::confineWritesBeneath(*store);
    // With no counterpart, this drops any registration left from an earlier check of the same
    // folder.
    journalsGoUnder(paths::gameFolder(selection), store);
    // The outcome rests only on the save folder; GameFolder and the confinement are set either
    // way.
    return paths::saveFolder(selection).has_value();
}

bool wouldPassCheck(std::string_view typed) {
    SaveSelection there;
    findFolders(there, typed);
    return paths::saveFolder(there).has_value();
}

std::vector<int> listSlots(const SaveSelection& selection) {
    std::vector<int> slots;
    const auto folders = paths::saveFolders(selection);
    // One listing of each folder answers all 99 tests, whatever the names' letter case.
    std::vector<std::optional<std::set<std::string>>> present;
    // A folder that can't be listed yields nullopt, and the loop below then probes that folder's
    // names one by one.
    for (const files::Path& folder : folders) present.push_back(files::foldedChildNames(folder));
    for (int n = 0; n < kSlotCount; ++n) {
        const std::string name = slotFileName(n);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            // The break keeps a slot found in several folders to one entry, and the outer loop
            // keeps the list ascending.
            if (present[i] ? present[i]->contains(files::foldAsciiCase(name))
                           : files::exists(folders[i] / files::pathFromUtf8(name))) {
                slots.push_back(n);
                break;
            }
        }
    }
    return slots;
}

std::string slotFileName(int slot) { return std::to_string(slot) + ".sav"; }

std::vector<std::string> foldersLeadingOutside(const SaveSelection& selection) {
    const files::Path game = paths::gameFolder(selection);
    const files::Path work = paths::workFolder(selection);
    auto outside = [&game, &work](const std::optional<files::Path>& folder) {
        return folder && files::exists(*folder) && !files::liesBeneath(*folder, game) &&
               !files::liesBeneath(*folder, work);
    };
    std::vector<std::string> found;
    if (const auto save = paths::saveFolder(selection); outside(save)) found.push_back(files::utf8FromPath(save->filename()));
    const std::string backup(paths::kBackupFolder);
    if (outside(paths::backupFolder(selection)))
        found.push_back(backup);
    else if (outside(paths::historyFolder(selection)))
        found.push_back(backup + paths::kSeparator + std::string(paths::kHistoryFolder));
    return found;
}
