#include "app/SaveSlots.h"

#include "savefile/Journal.h"
#include "savefile/VirtualStore.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>

namespace {

// Whether the file at `path` holds just the bytes the save was opened with,
// compared piece by piece so a large file costs no more memory than a small one.
bool holdsSameBytes(const files::Path& path, const files::File& save) {
    const auto other = files::File::openForReading(path);
    if (!other || other->sizeAtOpen() != save.sizeAtOpen()) return false;
    constexpr std::int64_t kPiece = 1 << 16;
    for (std::int64_t at = 0; at < save.sizeAtOpen(); at += kPiece) {
        const std::int64_t length = std::min(kPiece, save.sizeAtOpen() - at);
        const auto mine = save.readUpTo(at, length);
        if (static_cast<std::int64_t>(mine.size()) != length || mine != other->readUpTo(at, length)) return false;
    }
    return true;
}

// "<slot>-YYYYMMDD-HHMMSS-NN.sav", exactly as historyName writes it.
bool isHistoryNameOf(std::string_view name, int slot) {
    const std::string prefix = std::to_string(slot) + "-";
    constexpr std::string_view shape = "00000000-000000-00.sav";
    if (name.size() != prefix.size() + shape.size() || !name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == '0' ? !digit : name[i] != shape[i]) return false;
    }
    return true;
}

struct Kept {
    std::optional<files::Path> at;  // the history copy of the old backup
    bool lost = false;              // there was one, and no copy of it could be made
};

// Copies the backup about to be replaced into the history, unless it already
// holds what the new one will. A copy, not a move: until the new backup is
// renamed over it the old one stays where restore looks, even if the program
// is stopped between the two steps.
Kept keepInHistory(const SaveSelection& selection, int slot, const files::File& save, const files::Path& backup) {
    if (!files::isRegularFile(backup) || holdsSameBytes(backup, save)) return {};
    const files::Path history = paths::historyFolder(selection);
    if (files::isFolder(history) || files::createFolder(history)) {
        const auto now = std::chrono::system_clock::now();
        // Past every copy of this second, also those the pruning has left gaps between.
        const std::string stamp = historyName(slot, now, 0).substr(0, std::to_string(slot).size() + 17);
        int sequence = 1;
        for (const std::string& name : files::childNames(history).value_or(std::vector<std::string>{}))
            if (isHistoryNameOf(name, slot) && name.starts_with(stamp))
                sequence = std::max(sequence, (name[stamp.size()] - '0') * 10 + (name[stamp.size() + 1] - '0') + 1);
        for (; sequence <= 99; ++sequence) {
            files::Path to = history / files::pathFromUtf8(historyName(slot, now, sequence));
            if (files::exists(to)) continue;
            if (files::replaceWithCopy(backup, to)) return {std::move(to), false};
            break;
        }
    }
    return {std::nullopt, true};
}

// Keeps the slot's first copy, which holds the save as it was before any
// edit, and the newest beside it; a copy that cannot be removed just stays.
void pruneHistory(const SaveSelection& selection, int slot) {
    const files::Path history = paths::historyFolder(selection);
    const auto names = files::childNames(history);
    if (!names) return;
    std::vector<std::string> own;
    for (const std::string& name : *names)
        if (isHistoryNameOf(name, slot)) own.push_back(name);
    if (own.size() <= static_cast<std::size_t>(kHistoryPerSlot)) return;
    std::sort(own.begin(), own.end());
    const std::size_t surplus = own.size() - static_cast<std::size_t>(kHistoryPerSlot);
    for (std::size_t i = 1; i <= surplus; ++i) {
        const files::Path path = history / files::pathFromUtf8(own[i]);
        if (files::isRegularFile(path)) files::removeFile(path);
    }
}

}  // namespace

std::string normaliseGameFolder(std::string_view typed) {
    std::string folder(typed);
    if (folder.empty() || folder.back() != paths::kSeparator) folder += paths::kSeparator;
    return folder;
}

bool checkGameFolder(SaveSelection& selection, std::string_view typed) {
    selection.GameFolder = normaliseGameFolder(typed);
    files::confineWritesBeneath(paths::gameFolder(selection));
    const auto store = virtualstore::storeFor(paths::gameFolder(selection));
    selection.StoreFolder = store ? files::utf8FromPath(*store) : std::string();
    if (store) files::confineWritesBeneath(*store);
    return paths::saveFolder(selection).has_value();
}

std::vector<int> listSlots(const SaveSelection& selection) {
    std::vector<int> slots;
    const auto folders = paths::saveFolders(selection);
    // One listing of each folder answers all 99 tests, whatever the names' letter case.
    std::vector<std::optional<std::set<std::string>>> present;
    for (const files::Path& folder : folders) present.push_back(files::foldedChildNames(folder));
    for (int n = 0; n < kSlotCount; ++n) {
        const std::string name = slotFileName(n);
        for (std::size_t i = 0; i < folders.size(); ++i) {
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

std::string historyName(int slot, std::chrono::system_clock::time_point when, int sequence) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(when - day)};
    char name[64];
    std::snprintf(name, sizeof name, "%d-%04d%02u%02u-%02d%02d%02d-%02d.sav", slot, static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), sequence);
    return name;
}

SlotChoice chooseSlot(SaveSelection& selection, int slot) {
    SaveSelection chosen = selection;
    chosen.SaveFileName = slotFileName(slot);
    // A failed copy leaves the real save chosen; its writes are then refused in words.
    (void)virtualstore::takeIntoStore(chosen);
    // Held through the copy, so the backup is never of a half-written save.
    const SaveHold held = holdSave(paths::savePath(chosen), HoldFor::Copying);
    const files::Path backups = paths::backupFolder(selection);
    const bool haveBackupFolder = files::exists(backups) || files::createFolder(backups);

    selection.SaveFileName = slotFileName(slot);
    const files::Path save = paths::savePath(selection);
    // The length recorded and the bytes copied come from one opening, so they
    // agree; an opening that lets no other program write while it copies.
    bool heldElsewhere = false;
    const auto source = files::File::openForCopying(save, &heldElsewhere);
    if (!source && !files::isRegularFile(save)) {
        selection.SaveLength = 0;
        return SlotChoice::SaveMissing;
    }
    // A save can't reach 2 GiB; the clamp only keeps the 32-bit field defined.
    const std::int64_t size = source ? source->sizeAtOpen() : files::fileSize(save).value_or(0);
    selection.SaveLength = static_cast<std::int32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));

    const files::Path backup = paths::backupPath(selection);
    if (held.refused() || heldElsewhere) return SlotChoice::Busy;
    if (source && haveBackupFolder) {
        const Kept kept = keepInHistory(selection, slot, *source, backup);
        // Without its history copy the old backup would be lost; the save it
        // would have been replaced with is still there, so the old one stays.
        if (kept.lost) return SlotChoice::BackupFailedOldKept;
        if (files::replaceWithCopy(*source, backup)) {
            if (kept.at) pruneHistory(selection, slot);
            return SlotChoice::BackedUp;
        }
        // The old backup still stands; its history copy would only repeat it.
        if (kept.at) (void)files::removeFile(*kept.at);
    }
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
    if (!files::replaceWithCopy(backup, save)) {
        switch (files::writeRefusal(save)) {
            case files::Refusal::HeldOpen: return RestoreResult::HeldOpen;
            case files::Refusal::Denied: return RestoreResult::Denied;
            default: return RestoreResult::Failed;
        }
    }
    // A journal that no longer fitted the save fits the backup even less.
    if (files::exists(journalPathFor(save))) (void)removeJournal(journalPathFor(save));
    return RestoreResult::Restored;
}
