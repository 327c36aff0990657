#include "backup/History.h"

#include <algorithm>
#include <tuple>

#include "savefile/GameFolder.h"
#include "savefile/Journal.h"
#include "savefile/modFunction.h"

namespace {

using Clock = std::chrono::system_clock;

// The whole file, or nullopt when it cannot be read to its end.
std::optional<std::vector<std::uint8_t>> wholeFile(const files::Path& path) {
    const auto file = files::File::openForReading(path);
    if (!file) return std::nullopt;
    auto bytes = file->readUpTo(0, file->sizeAtOpen());
    if (static_cast<std::int64_t>(bytes.size()) != file->sizeAtOpen()) return std::nullopt;
    return bytes;
}

struct Listed {
    KeptCopy copy;
    // The time and number its name carries: a file's own time tells nothing
    // of when a copy was made where a copy keeps its source's time (Windows).
    std::tuple<std::chrono::sys_seconds, int> order;
};

Listed describe(files::Path path, std::string name, bool isBackup, std::optional<HistoryStamp> stamp,
                const std::optional<std::vector<std::uint8_t>>& now, bool scanMoney) {
    Listed listed;
    KeptCopy& copy = listed.copy;
    copy.when = stamp ? std::optional<Clock::time_point>(stamp->when) : files::lastWritten(path);
    if (stamp) listed.order = {stamp->when, stamp->sequence};
    if (const auto bytes = files::isRegularFile(path) ? wholeFile(path) : std::nullopt) {
        copy.readable = true;
        copy.size = static_cast<std::int64_t>(bytes->size());
        if (scanMoney) copy.money = moneyIn(*bytes);
        copy.sameAsNow = now && *now == *bytes;
    } else {
        copy.size = files::fileSize(path).value_or(0);
    }
    copy.path = std::move(path);
    copy.name = std::move(name);
    copy.isBackup = isBackup;
    return listed;
}

std::vector<KeptCopy> newestFirst(std::vector<Listed> listed) {
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.order > b.order; });
    std::vector<KeptCopy> copies;
    for (Listed& l : listed) copies.push_back(std::move(l.copy));
    return copies;
}

std::vector<Listed> historyOf(const SaveSelection& selection, const HistoryOwner& owner,
                              const std::optional<std::vector<std::uint8_t>>& now, bool scanMoney) {
    std::vector<Listed> listed;
    const files::Path history = paths::historyFolder(selection);
    for (const std::string& name : files::childNames(history).value_or(std::vector<std::string>{}))
        if (const auto stamp = parseHistoryName(name, owner))
            listed.push_back(describe(history / files::pathFromUtf8(name), name, false, stamp, now, scanMoney));
    return listed;
}

SaveSelection slotSelection(const SaveSelection& selection, int slot) {
    return {selection.GameFolder, slotFileName(slot), selection.SaveLength};
}

// Whether the history (or the slot's backup, `alsoAt`) already holds the bytes of `file`.
bool alreadyKept(const SaveSelection& selection, const HistoryOwner& owner, const files::File& file,
                 const std::optional<files::Path>& alsoAt) {
    if (alsoAt && holdsSameBytes(*alsoAt, file)) return true;
    const files::Path history = paths::historyFolder(selection);
    for (const std::string& name : files::childNames(history).value_or(std::vector<std::string>{}))
        if (parseHistoryName(name, owner) && holdsSameBytes(history / files::pathFromUtf8(name), file)) return true;
    return false;
}

// Replaces `target` with `copy` as restore does, after keeping what stands
// there in the history, so the restore can itself be undone.
CopyRestore bringBack(const SaveSelection& selection, const HistoryOwner& owner, const files::Path& copy,
                      const files::Path& target, const std::optional<files::Path>& backup) {
    const auto source = files::isRegularFile(copy) ? files::File::openForReading(copy) : std::nullopt;
    if (!source) return CopyRestore::CopyGone;
    // No other copy writes into the file while it is kept and replaced.
    SaveHold held = holdSave(target, HoldFor::Replacing);
    if (held.recovery == Recovery::Busy) return CopyRestore::Busy;
    std::optional<files::Path> kept;
    if (files::entryExists(target)) {
        const auto current = files::File::openForReading(target);
        if (!current) return CopyRestore::KeepFailed;
        if (!alreadyKept(selection, owner, *current, backup)) {
            kept = copyIntoHistory(selection, owner, *current);
            if (!kept) return CopyRestore::KeepFailed;
        }
    }
    if (!held.replaceWithCopy(*source, target)) {
        // The file still holds what the new copy would only repeat.
        if (kept) (void)files::removeFile(*kept);
        return CopyRestore::Failed;
    }
    // A journal that fitted the file replaced fits the copy even less.
    if (files::exists(journalPathFor(target))) (void)removeJournal(journalPathFor(target));
    if (kept) pruneHistory(selection, owner, *kept);
    return CopyRestore::Restored;
}

}  // namespace

std::vector<KeptCopy> listSlotCopies(const SaveSelection& selection, int slot) {
    const SaveSelection chosen = slotSelection(selection, slot);
    const auto now = wholeFile(paths::savePath(chosen));
    std::vector<KeptCopy> copies = newestFirst(historyOf(selection, HistoryOwner::slot(slot), now, true));
    // What 恢复 brings back heads the list.
    const files::Path backup = paths::backupPath(chosen);
    if (files::entryExists(backup))
        copies.insert(copies.begin(), describe(backup, chosen.SaveFileName, true, std::nullopt, now, true).copy);
    return copies;
}

std::vector<KeptCopy> listCompendiumCopies(const SaveSelection& selection) {
    const auto now = wholeFile(paths::compendiumPath(selection));
    return newestFirst(historyOf(selection, HistoryOwner::compendium(), now, false));
}

CopyRestore restoreSlotCopy(const SaveSelection& selection, int slot, const files::Path& copy) {
    const SaveSelection chosen = slotSelection(selection, slot);
    return bringBack(selection, HistoryOwner::slot(slot), copy, paths::savePath(chosen), paths::backupPath(chosen));
}

CopyRestore restoreCompendiumCopy(const SaveSelection& selection, const files::Path& copy) {
    return bringBack(selection, HistoryOwner::compendium(), copy, paths::compendiumPath(selection), std::nullopt);
}

CompendiumKept keepCompendium(const SaveSelection& selection) {
    const files::Path path = paths::compendiumPath(selection);
    // What is no file the command refuses to change, and says so itself.
    if (!files::isRegularFile(path)) return CompendiumKept::NothingToKeep;
    const auto current = files::File::openForReading(path);
    if (!current) return CompendiumKept::Failed;
    const HistoryOwner owner = HistoryOwner::compendium();
    if (alreadyKept(selection, owner, *current, std::nullopt)) return CompendiumKept::NothingToKeep;
    const auto kept = copyIntoHistory(selection, owner, *current);
    if (!kept) return CompendiumKept::Failed;
    pruneHistory(selection, owner, *kept);
    return CompendiumKept::Kept;
}
