#include "app/SaveSlots.h"

#include "savefile/Journal.h"

#include <algorithm>
#include <limits>

std::string normaliseGameFolder(std::string_view typed) {
    std::string folder(typed);
    if (folder.empty() || folder.back() != paths::kSeparator) folder += paths::kSeparator;
    return folder;
}

bool checkGameFolder(SaveSelection& selection, std::string_view typed) {
    selection.GameFolder = normaliseGameFolder(typed);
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

SlotChoice chooseSlot(SaveSelection& selection, int slot) {
    // Held through the copy, so the backup is never of a half-written save.
    const SaveHold held = holdSave(paths::savePath({selection.GameFolder, slotFileName(slot), 0}), HoldFor::Copying);
    const files::Path backups = paths::backupFolder(selection);
    const bool haveBackupFolder = files::exists(backups) || files::createFolder(backups);

    selection.SaveFileName = slotFileName(slot);
    const files::Path save = paths::savePath(selection);
    // The length recorded and the bytes copied come from one opening, so they agree.
    const auto source = files::File::openForReading(save);
    if (!source && !files::isRegularFile(save)) {
        selection.SaveLength = 0;
        return SlotChoice::SaveMissing;
    }
    // A save can't reach 2 GiB; the clamp only keeps the 32-bit field defined.
    const std::int64_t size = source ? source->sizeAtOpen() : files::fileSize(save).value_or(0);
    selection.SaveLength = static_cast<std::int32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));

    const files::Path backup = paths::backupPath(selection);
    if (held.refused()) return SlotChoice::Busy;
    if (source && haveBackupFolder && files::replaceWithCopy(*source, backup)) return SlotChoice::BackedUp;
    // A failed replacement leaves whatever stood there before.
    return files::isRegularFile(backup) ? SlotChoice::BackupFailedOldKept : SlotChoice::BackupFailed;
}

RestoreResult restoreSlot(const SaveSelection& selection) {
    const files::Path backup = paths::backupPath(selection);
    if (!files::exists(backup)) return RestoreResult::NoBackup;
    const files::Path save = paths::savePath(selection);
    // No other copy writes into the save while it is replaced.
    SaveHold held = holdSave(save, HoldFor::Replacing);
    if (held.recovery == Recovery::Busy) return RestoreResult::Busy;
    held.releaseBeforeReplacing();
    if (!files::replaceWithCopy(backup, save)) return RestoreResult::Failed;
    // A journal that no longer fitted the save fits the backup even less.
    if (files::exists(journalPathFor(save))) (void)removeJournal(journalPathFor(save));
    return RestoreResult::Restored;
}
