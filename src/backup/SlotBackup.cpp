#include "backup/SlotBackup.h"

#include "savefile/Journal.h"
#include "savefile/VirtualStore.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

bool isHistoryNameOf(std::string_view name, const HistoryOwner& owner) {
    return parseHistoryName(name, owner).has_value();
}

// An owner's first copy carries the number 00, which no later copy takes:
// it is kept by that mark, whatever the times in the names say.
constexpr int kFirstCopy = 0;

bool isFirstCopy(std::string_view name, const HistoryOwner& owner) {
    const auto stamp = parseHistoryName(name, owner);
    return stamp && stamp->sequence == kFirstCopy;
}

std::vector<std::string> ownCopies(const std::vector<std::string>& names, const HistoryOwner& owner) {
    std::vector<std::string> own;
    for (const std::string& name : names)
        if (isHistoryNameOf(name, owner)) own.push_back(name);
    std::sort(own.begin(), own.end());
    return own;
}

// The marked copy; in a history from before the mark, the lowest name, which
// the pruning kept as the first until then.
std::optional<std::string> firstCopy(const std::vector<std::string>& own, const HistoryOwner& owner) {
    const auto marked =
        std::find_if(own.begin(), own.end(), [&](const std::string& n) { return isFirstCopy(n, owner); });
    if (marked != own.end()) return *marked;
    if (own.empty()) return std::nullopt;
    return own.front();
}

// Gives an unmarked history's first copy the mark before any copy is added
// that a clock set back would sort below it. Nothing is lost when it fails:
// the copy stays, only unmarked.
void markFirstCopy(const files::Path& history, const std::vector<std::string>& own, const HistoryOwner& owner) {
    const auto first = firstCopy(own, owner);
    if (!first || isFirstCopy(*first, owner)) return;
    const std::size_t numberAt = first->size() - owner.extension.size() - 2;
    const std::string marked = first->substr(0, numberAt) + "00" + owner.extension;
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
    const auto old = files::File::openForReading(backup);
    if (!old) return {std::nullopt, true};
    auto at = copyIntoHistory(selection, HistoryOwner::slot(slot), *old, now);
    return {at, !at};
}

}  // namespace

// Keeps the owner's first copy, which holds the file as it was before any
// edit, the one just made, and the newest by their names beside them; a copy
// that cannot be removed just stays.
void pruneHistory(const SaveSelection& selection, const HistoryOwner& owner, const files::Path& made) {
    const files::Path history = paths::historyFolder(selection);
    const auto names = files::childNames(history);
    if (!names) return;
    const std::vector<std::string> own = ownCopies(*names, owner);
    if (own.size() <= static_cast<std::size_t>(kHistoryPerSlot)) return;
    const auto first = firstCopy(own, owner);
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

HistoryOwner HistoryOwner::slot(int slot) { return {std::to_string(slot), ".sav"}; }

HistoryOwner HistoryOwner::compendium() { return {"Fame", ".dat"}; }

std::string historyName(const HistoryOwner& owner, std::chrono::system_clock::time_point when, int sequence) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(when - day)};
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "-%04d%02u%02u-%02d%02d%02d-%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), sequence);
    return owner.stem + stamp + owner.extension;
}

std::string historyName(int slot, std::chrono::system_clock::time_point when, int sequence) {
    return historyName(HistoryOwner::slot(slot), when, sequence);
}

// "<stem>-YYYYMMDD-HHMMSS-NN<extension>", exactly as historyName writes it.
std::optional<HistoryStamp> parseHistoryName(std::string_view name, const HistoryOwner& owner) {
    using namespace std::chrono;
    constexpr std::string_view shape = "-00000000-000000-00";
    if (name.size() != owner.stem.size() + shape.size() + owner.extension.size() || !name.starts_with(owner.stem) ||
        !name.ends_with(owner.extension))
        return std::nullopt;
    name = name.substr(owner.stem.size(), shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == '0' ? !digit : name[i] != shape[i]) return std::nullopt;
    }
    const auto number = [name](std::size_t at, std::size_t width) {
        int value = 0;
        for (std::size_t i = at; i < at + width; ++i) value = value * 10 + (name[i] - '0');
        return value;
    };
    const year_month_day date{year{number(1, 4)}, month{static_cast<unsigned>(number(5, 2))},
                              day{static_cast<unsigned>(number(7, 2))}};
    if (!date.ok() || number(10, 2) > 23 || number(12, 2) > 59 || number(14, 2) > 60) return std::nullopt;
    const sys_seconds when =
        sys_days{date} + hours{number(10, 2)} + minutes{number(12, 2)} + seconds{number(14, 2)};
    return HistoryStamp{when, number(17, 2)};
}

// Compared piece by piece so a large file costs no more memory than a small one.
bool holdsSameBytes(const files::Path& path, const files::File& file) {
    const auto other = files::File::openForReading(path);
    if (!other || other->sizeAtOpen() != file.sizeAtOpen()) return false;
    constexpr std::int64_t kPiece = 1 << 16;
    for (std::int64_t at = 0; at < file.sizeAtOpen(); at += kPiece) {
        const std::int64_t length = std::min(kPiece, file.sizeAtOpen() - at);
        const auto mine = file.readUpTo(at, length);
        if (static_cast<std::int64_t>(mine.size()) != length || mine != other->readUpTo(at, length)) return false;
    }
    return true;
}

std::optional<files::Path> copyIntoHistory(const SaveSelection& selection, const HistoryOwner& owner,
                                           const files::File& source, std::chrono::system_clock::time_point now) {
    const files::Path backups = paths::backupFolder(selection);
    const files::Path history = paths::historyFolder(selection);
    if (!files::isFolder(backups) && !makeDurableFolder(backups)) return std::nullopt;
    if (!files::isFolder(history) && !makeDurableFolder(history)) return std::nullopt;
    const auto names = files::childNames(history);
    if (!names) return std::nullopt;
    const std::vector<std::string> own = ownCopies(*names, owner);
    markFirstCopy(history, own, owner);
    const auto second = std::chrono::floor<std::chrono::seconds>(now);
    // Past every copy of this second, also those the pruning has left gaps between.
    int sequence = own.empty() ? kFirstCopy : kFirstCopy + 1;
    for (const std::string& name : own)
        if (const auto stamp = parseHistoryName(name, owner); stamp && stamp->when == second)
            sequence = std::max(sequence, stamp->sequence + 1);
    for (; sequence <= 99; ++sequence) {
        files::Path to = history / files::pathFromUtf8(historyName(owner, now, sequence));
        if (files::exists(to)) continue;
        if (files::replaceWithCopy(source, to)) return to;
        break;
    }
    return std::nullopt;
}

SlotChoice chooseSlot(SaveSelection& selection, int slot, std::chrono::system_clock::time_point now) {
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
        const Kept kept = keepInHistory(selection, slot, *source, backup, now);
        // Without its history copy the old backup would be lost; the save it
        // would have been replaced with is still there, so the old one stays.
        if (kept.lost) return SlotChoice::BackupFailedOldKept;
        if (files::replaceWithCopy(*source, backup)) {
            if (kept.at) pruneHistory(selection, HistoryOwner::slot(slot), *kept.at);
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
    const auto source = files::File::openForReading(backup);
    if (!source || !held.replaceWithCopy(*source, save)) {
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
