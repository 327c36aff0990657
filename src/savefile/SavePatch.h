#pragma once
// How every editor writes into a save. The save may have been replaced since
// the window read it (restore, the game saving, a second copy of the editor),
// so a write never goes through a handle kept from the load: it opens the
// file now at the save path, checks that the bytes read at load still stand
// in every place it will write and where the signature was found, and only
// then writes.
//
// A write of several values is all or nothing (savefile/Journal.h): the save
// is locked against other copies of the program, a leftover journal is
// applied first, the old bytes reach the disk in a journal before the first
// value is written, and a failure puts them back at once.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "savefile/ByteSource.h"
#include "savefile/ByteWindow.h"
#include "savefile/FileSystem.h"
#include "savefile/SaveFile.h"

// How a patch of a few values went. Only Written and RollbackFailed leave
// anything changed.
enum class PatchResult {
    Written,
    CannotOpen,      // no regular file can be opened at the save path
    Changed,         // the bytes read at load no longer stand there: the save was replaced or changed
    PlaceGone,       // a place lies past the file's end, or its size is unknown
    WriteFailed,     // the file refused a write or a flush; the old bytes are back
    Busy,            // another copy of the program is writing the save
    Linked,          // the file has another name (a hard link), maybe outside the game folder: nothing written
    NoJournal,       // the journal could not be made durable, or would pass any edit's: nothing was written
    Recovered,       // an edit left unfinished earlier was undone; this one wrote nothing
    JournalKept,     // an unfinished edit's journal no longer fits the save: nothing written
    RollbackFailed,  // a write failed and the old bytes could not all be put back; the journal stays
    Unread,          // the program's fault: a planned write lies outside the bytes its load kept; nothing written
    // The save could not be opened for writing, for a reason the player can
    // act on (files::Refusal); nothing was written.
    HeldOpen,        // another program (the game) has it open
    ReadOnly,        // it is marked read-only
    Denied,          // the player may not write in its folder
};

// What a command that writes answers: its own refusal, from before any byte
// was written, or the patch's outcome itself.
template <class Refusal>
class CommandOutcome {
public:
    CommandOutcome(Refusal refusal) : value_(refusal) {}
    CommandOutcome(PatchResult patched) : value_(patched) {}
    bool operator==(const CommandOutcome&) const = default;

    // The refusal, or nullptr when the command went as far as the patch.
    [[nodiscard]] const Refusal* refusal() const { return std::get_if<Refusal>(&value_); }
    // The patch's outcome, or nullptr when the command refused first.
    [[nodiscard]] const PatchResult* patched() const { return std::get_if<PatchResult>(&value_); }

private:
    std::variant<Refusal, PatchResult> value_;
};

// Why the save at `path` cannot be opened for writing: one of the three
// above, or CannotOpen.
[[nodiscard]] PatchResult openRefusal(const files::Path& path);

struct PlannedWrite {
    std::int64_t offset;
    int width;  // 1, 2 or 4
    std::uint32_t value;
    bool operator==(const PlannedWrite&) const = default;
};

// Runs of a save's bytes as a window read them at load, and where the save
// ended if it ended inside one.
class LoadedBytes {
public:
    // Keeps [offset, offset + length) as `bytes` holds it. Where the bytes end
    // inside the run, the save ended there. A run that starts outside the
    // bytes can never be confirmed, so the check then always fails.
    void keep(const ByteWindow& bytes, std::int64_t offset, std::int64_t length);
    // Keeps `held` as read from `offset` on, of a run of `length` bytes: where
    // `held` is shorter, the save ended there.
    void keep(std::int64_t offset, std::span<const std::uint8_t> held, std::int64_t length);
    // Keeps what `more` kept as well, after what this keeps.
    void append(const LoadedBytes& more);
    // Room for `runs` runs of `bytes` bytes in all, so that keeping them allocates once.
    void reserve(std::size_t runs, std::size_t bytes) {
        runs_.reserve(runs);
        bytes_.reserve(bytes);
    }
    // Whether nothing was kept.
    [[nodiscard]] bool empty() const { return runs_.empty() && !incomplete_ && !ended(); }
    // Whether every byte the writes change was kept, or lay past the save's
    // end as it was read (the patch then finds the place gone).
    [[nodiscard]] bool covers(std::span<const PlannedWrite> writes) const;
    // True when every run kept stands unchanged in `save`, which still ends
    // where it ended when read.
    [[nodiscard]] bool standIn(const SaveFile& save) const;
    // The same check on bytes from anywhere, read through one reused buffer.
    [[nodiscard]] bool standIn(const ByteSource& source) const;

private:
    // Whether every run stands in what read(offset, length) gives.
    template <class Read>
    [[nodiscard]] bool allStand(Read&& read) const;

    // All runs' bytes sit end to end in one buffer: an inventory can list a
    // run per row, and one allocation per row made its load slow.
    struct Run {
        std::int64_t offset;
        std::size_t at;
        std::size_t length;
    };
    [[nodiscard]] bool ended() const { return end_ != kNoEnd; }
    [[nodiscard]] bool sizeStands(std::optional<std::int64_t> size) const { return !ended() || size == end_; }

    static constexpr std::int64_t kNoEnd = -1;
    std::vector<Run> runs_;
    std::vector<std::uint8_t> bytes_;
    std::int64_t end_ = kNoEnd;
    bool incomplete_ = false;
};

// Writes all or nothing into `save` (at the path it was opened at), once
// `loaded` is confirmed there under the lock; writes nothing when any place
// lies past the file's current end (or its size cannot be learnt). An empty
// list writes nothing and counts as written. Every write must lie inside what
// `loaded` kept: a window writes only what it read. An empty `loaded` (the
// compendium, which no window reads) asks nothing.
[[nodiscard]] PatchResult applyWrites(SaveFile& save, std::span<const PlannedWrite> writes,
                                      const LoadedBytes& loaded = {});

// Opens the save now at `path`, confirms `loaded` there, then applyWrites.
// An empty list of writes opens nothing and counts as written.
[[nodiscard]] PatchResult patchSave(const files::Path& path, const LoadedBytes& loaded,
                                    std::span<const PlannedWrite> writes);
