#pragma once
// The backup made when a slot is chosen, the history of the backups it
// replaces, and restore. The slot choice writes SaveSelection, as the folder
// check does (savefile/GameFolder.h).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "savefile/GameFolder.h"
#include "savefile/SaveSelection.h"

// Replaced backups kept per slot; the first of them is never removed.
inline constexpr int kHistoryPerSlot = 20;

// Whose copies a history name holds: a slot's saves, or the compendium's
// file, which belongs to no slot.
struct HistoryOwner {
    std::string stem;       // "3", "Fame"
    std::string extension;  // ".sav", ".dat"
    [[nodiscard]] static HistoryOwner slot(int slot);
    [[nodiscard]] static HistoryOwner compendium();
};

// The name a copy of `owner` takes in the history folder: the owner, the UTC
// date and time it was made and a number counting the copies within that
// second, so one owner's names sort by time: "3-20261216-223015-01.sav",
// "Fame-20261216-223015-01.dat". The owner's first copy alone has the number
// 00, which marks it.
[[nodiscard]] std::string historyName(const HistoryOwner& owner, std::chrono::system_clock::time_point when,
                                      int sequence);
[[nodiscard]] std::string historyName(int slot, std::chrono::system_clock::time_point when, int sequence);

// What a history name of `owner` carries; nullopt for a name historyName
// never writes for it. The one reading of history names.
struct HistoryStamp {
    std::chrono::sys_seconds when;  // UTC
    int sequence;
};
[[nodiscard]] std::optional<HistoryStamp> parseHistoryName(std::string_view name, const HistoryOwner& owner);

// Whether the file at `path` holds just the bytes `file` was opened with.
[[nodiscard]] bool holdsSameBytes(const files::Path& path, const files::File& file);

// Copies the first source.sizeAtOpen() bytes of `source` into the history
// under a new name of `owner`, named for `now`, creating the folders as
// needed; nullopt when no copy could be made.
[[nodiscard]] std::optional<files::Path> copyIntoHistory(
    const SaveSelection& selection, const HistoryOwner& owner, const files::File& source,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Keeps the owner's first copy (by its mark, whatever the clock said), the
// copy just `made` and the newest beside them, kHistoryPerSlot in all.
void pruneHistory(const SaveSelection& selection, const HistoryOwner& owner, const files::Path& made);

enum class SlotChoice {
    BackedUp,            // the save is recorded and its backup replaced, the old one kept in the history
    SaveMissing,         // no regular file to read: SaveLength is 0 and no backup was made
    BackupFailed,        // the save is recorded, but no backup was made, and there is none from before
    BackupFailedOldKept, // the save is recorded, but no backup was made; the older one is as it was
    Busy,                // the save is recorded, but another copy is writing it (or it may be half-written): no backup
};

// The backup it replaces moves into the history first, unless it holds the
// same bytes; a failure there never keeps the new backup from being made.
// `now` names the history copy.
[[nodiscard]] SlotChoice chooseSlot(SaveSelection& selection, int slot,
                                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// HeldOpen and Denied: failed, as the save is held open by another program
// (the game) or lies where the player may not write.
enum class RestoreResult { Restored, NoBackup, Failed, Busy, HeldOpen, Denied };

// Puts the chosen slot's backup back over its save. On failure the save is as
// it was before. Busy: another copy is writing the save, nothing was done.
[[nodiscard]] RestoreResult restoreSlot(const SaveSelection& selection);
