#pragma once
// The rollback journal of an edit. Before the first value of an edit is
// written, every place's old and new bytes go to Back-Up/<file name>.journal
// and reach the disk; the journal goes once the values are on disk. A journal
// found later means a run stopped between the two (killed, or the machine
// went down), and its old bytes put the file back as it was.
//
// A journal rather than a patched copy renamed over the save: its cost is the
// bytes changed, not the save's size, and the save stays the same file (the
// game's open handle, hard links, its attributes and sparse extents, and the
// editor windows that hold it open all keep seeing it).
//
// A journal is bound to the file as it was before the edit: its size and a
// SHA-256 digest of every byte outside the journal's places (outsideDigest). It is played back only
// onto a file that still matches, with each place holding its old or its new
// bytes; a file the game has written anew since is left alone.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "savefile/FileSystem.h"
#include "savefile/SaveFile.h"
#include "savefile/SaveSelection.h"
#include "savefile/Sha256.h"

struct JournalPlace {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;  // as long as before
    bool operator==(const JournalPlace&) const = default;
};

// Places ascending, none overlapping another, all inside `size`.
struct Journal {
    std::string target;      // the file's name, UTF-8, without its folder
    std::int64_t size = 0;   // the file's size, which an edit never changes
    std::vector<JournalPlace> places;
    Sha256::Digest outside{};  // outsideDigest of the file before the edit
    bool operator==(const Journal&) const = default;
};

// The most an edit writes: the item window's picks, three bytes each, are
// the most places, and the compendium's 998 bytes the longest. A journal
// beyond either is no journal of ours.
inline constexpr std::size_t kJournalMostPlaces = 4096;
inline constexpr std::size_t kJournalMostBytes = 16 << 10;

// Whether `name` is a file the editor edits, under its own name: a slot's
// save "<n>.sav" (n from 0 to 98, as the slot list names it) or "Fame.dat",
// letter case aside.
[[nodiscard]] bool journalledFileName(std::string_view name);

// The binding digest of the `size` first bytes of `file`, less the places; nothing
// when the file holds fewer.
[[nodiscard]] std::optional<Sha256::Digest> outsideDigest(const ByteSource& file, std::int64_t size,
                                                          std::span<const JournalPlace> places);

[[nodiscard]] std::vector<std::uint8_t> encodeJournal(const Journal& journal);
// Nothing for bytes that are not a whole journal (one cut short by a crash
// while it was written, before any value was) or not one an edit here would
// write: places out of order, overlapping or past the size, too many or too
// long, a file the editor does not edit.
[[nodiscard]] std::optional<Journal> decodeJournal(std::span<const std::uint8_t> bytes);

// Back-Up/<name>.journal in the game folder, for a save in Save/ and for
// Fame.dat beside it alike; in the game folder's VirtualStore counterpart
// while the folder check has it in use (journalsGoUnder).
[[nodiscard]] files::Path journalPathFor(const files::Path& target);
// The folder check tells where the journals of a game folder's files go: its
// counterpart `store`, or (nullopt) the game folder itself.
void journalsGoUnder(const files::Path& gameFolder, const std::optional<files::Path>& store);
// Where a stale journal is set aside: "<journal>.stale" beside it.
[[nodiscard]] files::Path staleJournalPath(const files::Path& journal);

// Creates the backup folder when missing, writes the journal as a new file and
// makes it and its folder entry durable; on failure nothing is left.
[[nodiscard]] bool writeJournal(const files::Path& path, const Journal& journal);
[[nodiscard]] bool removeJournal(const files::Path& path);

enum class Recovery {
    None,        // no journal
    Discarded,   // a torn journal, or one whose old bytes all stand: removed, nothing to put back
    RolledBack,  // the old bytes are back and the journal is gone
    Kept,        // the file is gone: nothing written, the journal stays
    Stale,       // the file is not the one the journal was written for (written anew, changed, another
                 // slot's): nothing written, the journal stays
    SetAside,    // as Stale, and the journal was renamed to <name>.journal.stale, which no check reads
    Linked,      // the file has another name (a hard link): nothing written through it, the journal stays
    Failed,      // putting the old bytes back failed: the journal stays for the next try
    Busy,        // another copy of the program holds the file
};

// Applies the journal left for `target`, which the caller has open and locked.
[[nodiscard]] Recovery recoverJournal(SaveFile& target);
// The same with the journal at `journal` (one in another backup folder).
[[nodiscard]] Recovery recoverJournal(SaveFile& target, const files::Path& journal);

// A save taken for a copy of it (the slot choice's backup) or for its
// replacement (restore): locked, shared for a copy and exclusive for a
// replacement, with a leftover journal applied first. No file when there is
// none to open.
struct SaveHold {
    std::optional<SaveFile> file;
    Recovery recovery = Recovery::None;
    // Another copy holds it, or it may be half-written: copy nothing.
    [[nodiscard]] bool refused() const { return recovery == Recovery::Busy || recovery == Recovery::Failed; }
    // Replaces the save at `path` (where it was held) with a copy of `from`,
    // the lock held through the rename, so that no other copy of the program
    // writes in between.
    [[nodiscard]] bool replaceWithCopy(const files::File& from, const files::Path& path) {
        return file ? file->replaceWithCopyOf(from) : files::replaceWithCopy(from, path);
    }
};
enum class HoldFor { Copying, Replacing };
[[nodiscard]] SaveHold holdSave(const files::Path& path, HoldFor purpose);

// What the folder check found for one file.
struct RecoveryNote {
    std::string file;  // "3.sav", "Fame.dat"
    Recovery outcome;
    bool operator==(const RecoveryNote&) const = default;
};
// Every journal in the backup folder for a file the editor edits, applied;
// only those that did or left something are listed. A stale journal is set
// aside, so the player hears of it once.
[[nodiscard]] std::vector<RecoveryNote> recoverUnfinishedEdits(const SaveSelection& selection);
