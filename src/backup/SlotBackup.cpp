#include "backup/SlotBackup.h"

#include "savefile/Journal.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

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

// The slot's first copy carries the number 00, which no later copy takes:
// it is kept by that mark, whatever the times in the names say.
constexpr int kFirstCopy = 0;
constexpr std::string_view kFirstMark = "-00.sav";

bool isFirstCopy(std::string_view name) { return name.ends_with(kFirstMark); }

std::vector<std::string> ownCopies(const std::vector<std::string>& names, int slot) {
    std::vector<std::string> own;
    for (const std::string& name : names)
        if (isHistoryNameOf(name, slot)) own.push_back(name);
    std::sort(own.begin(), own.end());
    return own;
}

// The marked copy; in a history from before the mark, the lowest name, which
// the pruning kept as the first until then.
std::optional<std::string> firstCopy(const std::vector<std::string>& own) {
    const auto marked = std::find_if(own.begin(), own.end(), [](const std::string& n) { return isFirstCopy(n); });
    if (marked != own.end()) return *marked;
    if (own.empty()) return std::nullopt;
    return own.front();
}

// Gives an unmarked history's first copy the mark before any copy is added
// that a clock set back would sort below it. Nothing is lost when it fails:
// the copy stays, only unmarked.
void markFirstCopy(const files::Path& history, const std::vector<std::string>& own) {
    const auto first = firstCopy(own);
    if (!first || isFirstCopy(*first)) return;
    const std::string marked = first->substr(0, first->size() - kFirstMark.size()) + std::string(kFirstMark);
    if (files::moveToNewName(history / files::pathFromUtf8(*first), history / files::pathFromUtf8(marked)) ==
        files::Move::Moved)
        (void)files::syncFolder(history);
}

// A new folder whose entry reaches the disk before anything is put in it:
// a power cut must not take the history folder, and the copy in it, while
// the backup it was made for is already replaced.
bool makeDurableFolder(const files::Path& folder) {
    if (!files::createFolder(folder)) return false;
    (void)files::syncFolder(folder.parent_path());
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
Kept keepInHistory(const SaveSelection& selection, int slot, const files::File& save, const files::Path& backup,
                   std::chrono::system_clock::time_point now) {
    if (!files::isRegularFile(backup) || holdsSameBytes(backup, save)) return {};
    const files::Path history = paths::historyFolder(selection);
    if (files::isFolder(history) || makeDurableFolder(history)) {
        const auto names = files::childNames(history);
        if (!names) return {std::nullopt, true};
        const std::vector<std::string> own = ownCopies(*names, slot);
        markFirstCopy(history, own);
        // Past every copy of this second, also those the pruning has left gaps between.
        const std::string stamp = historyName(slot, now, 0).substr(0, std::to_string(slot).size() + 17);
        int sequence = own.empty() ? kFirstCopy : kFirstCopy + 1;
        for (const std::string& name : own)
            if (name.starts_with(stamp))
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
// edit, the one just made, and the newest by their names beside them; a copy
// that cannot be removed just stays.
void pruneHistory(const SaveSelection& selection, int slot, const files::Path& made) {
    const files::Path history = paths::historyFolder(selection);
    const auto names = files::childNames(history);
    if (!names) return;
    const std::vector<std::string> own = ownCopies(*names, slot);
    if (own.size() <= static_cast<std::size_t>(kHistoryPerSlot)) return;
    const auto first = firstCopy(own);
    const std::string madeName = files::utf8FromPath(made.filename());
    std::size_t surplus = own.size() - static_cast<std::size_t>(kHistoryPerSlot);
    for (const std::string& name : own) {
        if (surplus == 0) break;
        if (name == first || name == madeName) continue;
        const files::Path path = history / files::pathFromUtf8(name);
        if (files::isRegularFile(path)) files::removeFile(path);
        --surplus;
    }
}

}  // namespace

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

SlotChoice chooseSlot(SaveSelection& selection, int slot, std::chrono::system_clock::time_point now) {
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
    if (source && haveBackupFolder) {
        const Kept kept = keepInHistory(selection, slot, *source, backup, now);
        // Without its history copy the old backup would be lost; the save it
        // would have been replaced with is still there, so the old one stays.
        if (kept.lost) return SlotChoice::BackupFailedOldKept;
        if (files::replaceWithCopy(*source, backup)) {
            if (kept.at) pruneHistory(selection, slot, *kept.at);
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
    if (!files::replaceWithCopy(backup, save)) return RestoreResult::Failed;
    // A journal that no longer fitted the save fits the backup even less.
    if (files::exists(journalPathFor(save))) (void)removeJournal(journalPathFor(save));
    return RestoreResult::Restored;
}
