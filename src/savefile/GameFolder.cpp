#include "savefile/GameFolder.h"

#include "savefile/FileSystem.h"

std::string normaliseGameFolder(std::string_view typed) {
    std::string folder(typed);
    if (folder.empty() || folder.back() != paths::kSeparator) folder += paths::kSeparator;
    return folder;
}

bool checkGameFolder(SaveSelection& selection, std::string_view typed) {
    selection.GameFolder = normaliseGameFolder(typed);
    files::confineWritesBeneath(paths::gameFolder(selection));
    return paths::saveFolder(selection).has_value();
}

std::vector<int> listSlots(const SaveSelection& selection) {
    std::vector<int> slots;
    const auto folder = paths::saveFolder(selection);
    if (!folder) return slots;
    // One listing of the folder answers all 99 tests, whatever the names' letter case.
    const auto present = files::foldedChildNames(*folder);
    for (int n = 0; n < kSlotCount; ++n) {
        const std::string name = slotFileName(n);
        if (present ? present->contains(files::foldAsciiCase(name)) : files::exists(*folder / files::pathFromUtf8(name)))
            slots.push_back(n);
    }
    return slots;
}

std::string slotFileName(int slot) { return std::to_string(slot) + ".sav"; }

std::vector<std::string> foldersLeadingOutside(const SaveSelection& selection) {
    const files::Path game = paths::gameFolder(selection);
    auto outside = [&game](const std::optional<files::Path>& folder) {
        return folder && files::exists(*folder) && !files::liesBeneath(*folder, game);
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
