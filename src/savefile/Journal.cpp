#include "savefile/Journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'S', 'A', 'V', 'E', 'J', 'R', 'N', 'L'};
// 2 binds the journal to its file; a journal of 1 cannot be checked against
// the file, so it is refused like any that is not ours.
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kMaxName = 1 << 10;
constexpr std::int64_t kMaxJournal = 1 << 24;
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kStaleSuffix = ".stale";
constexpr int kSlots = 99;  // slots 0 to 98, as the slot list has them

// FNV-1a, 64 bits: it only has to tell a torn or foreign file from a whole one.
std::uint64_t checksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Byte by byte: g++ 12 at -O3 takes a range insert here for an overflow.
void put(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) out.push_back(b);
}

// Reads little-endian fields and runs; once one is missing every later read fails too.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::uint64_t> number(int width) {
        const auto run = bytes(static_cast<std::size_t>(width));
        if (!run) return std::nullopt;
        std::uint64_t v = 0;
        for (int i = width; i-- > 0;) v = (v << 8) | (*run)[static_cast<std::size_t>(i)];
        return v;
    }
    std::optional<std::span<const std::uint8_t>> bytes(std::size_t length) {
        if (bytes_.size() - at_ < length) return std::nullopt;
        const auto run = bytes_.subspan(at_, length);
        at_ += length;
        return run;
    }
    [[nodiscard]] bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::vector<std::uint8_t> toVector(std::span<const std::uint8_t> run) { return {run.begin(), run.end()}; }

// Ascending, apart, inside the size, and no more than an edit here writes.
bool wellFormed(const Journal& journal) {
    if (!journalledFileName(journal.target) || journal.size < 0 || journal.places.size() > kJournalMostPlaces)
        return false;
    std::int64_t end = 0;
    std::size_t total = 0;
    for (const JournalPlace& place : journal.places) {
        const auto length = static_cast<std::int64_t>(place.before.size());
        if (length == 0 || place.offset < end || place.offset > journal.size - length) return false;
        end = place.offset + length;
        total += place.before.size();
    }
    return total <= kJournalMostBytes;
}

std::optional<Journal> decodeBody(Reader& in) {
    const auto magic = in.bytes(kMagic.size());
    if (!magic || !std::ranges::equal(*magic, kMagic) || in.number(4) != kVersion) return std::nullopt;
    const auto nameLength = in.number(4);
    if (!nameLength || *nameLength > kMaxName) return std::nullopt;
    const auto name = in.bytes(static_cast<std::size_t>(*nameLength));
    const auto size = in.number(8);
    const auto digest = in.bytes(Sha256::Digest{}.size());
    const auto count = in.number(4);
    if (!name || !size || !digest || !count || *count > kJournalMostPlaces) return std::nullopt;
    Journal journal{std::string(name->begin(), name->end()), static_cast<std::int64_t>(*size), {}, {}};
    std::ranges::copy(*digest, journal.outside.begin());
    std::size_t total = 0;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto offset = in.number(8);
        const auto length = in.number(4);
        if (!offset || !length || *length > kJournalMostBytes - total) return std::nullopt;
        total += static_cast<std::size_t>(*length);
        const auto before = in.bytes(static_cast<std::size_t>(*length));
        const auto after = in.bytes(static_cast<std::size_t>(*length));
        if (!before || !after) return std::nullopt;
        journal.places.push_back({static_cast<std::int64_t>(*offset), toVector(*before), toVector(*after)});
    }
    if (!wellFormed(journal)) return std::nullopt;
    return journal;
}

std::optional<std::vector<std::uint8_t>> readWhole(const files::Path& path) {
    const auto file = files::File::openForReading(path);
    if (!file) return std::nullopt;
    const auto size = file->size();
    if (!size) return std::nullopt;
    // Too large to be ours: read as torn, so it is removed.
    if (*size > kMaxJournal) return std::vector<std::uint8_t>{};
    auto bytes = file->readUpTo(0, *size);
    if (static_cast<std::int64_t>(bytes.size()) != *size) return std::nullopt;
    return bytes;
}

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() > end.size() && s.substr(s.size() - end.size()) == end;
}

// "<target>.<16 hex digits>.partial": a copy a run was killed while writing
// (FileSystem's temporary names), folded.
std::optional<std::string> strayCopyTarget(const std::string& name) {
    constexpr std::string_view kPartial = ".partial";
    constexpr std::size_t kDigits = 16;
    if (!endsWith(name, kPartial) || name.size() < kPartial.size() + kDigits + 2) return std::nullopt;
    const std::size_t dot = name.size() - kPartial.size() - kDigits - 1;
    const std::string digits = name.substr(dot + 1, kDigits);
    if (name[dot] != '.' || digits.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    return name.substr(0, dot);
}

// Stray copies of `target` in `folder`, removed while the save is held, so
// that no other run is writing one of them now.
void removeStrayCopies(const files::Path& folder, const std::string& target) {
    const auto names = files::foldedChildNames(folder);
    if (!names) return;
    for (const std::string& name : *names) {
        if (strayCopyTarget(name) != target) continue;
        if (const auto found = files::findChild(folder, name); found && files::isRegularFile(*found))
            files::removeFile(*found);
    }
}

enum class Fit {
    OldBytes,    // every place holds its old bytes: nothing was written
    Unfinished,  // some new bytes stand: the edit is to be undone
    Other,       // not the file the journal was written for, or not as it was
};

// The file's size and its bytes outside the places as recorded, and each
// byte of each place its old or its new value: a write cut short may have
// reached the disk in part.
Fit fitOf(const SaveFile& target, const Journal& journal) {
    if (target.size() != journal.size) return Fit::Other;
    bool unfinished = false;
    for (const JournalPlace& place : journal.places) {
        const auto length = static_cast<std::int64_t>(place.before.size());
        const ByteWindow now = target.readWindow(place.offset, length);
        if (!now.holds(place.offset, length)) return Fit::Other;
        for (std::size_t i = 0; i < place.before.size(); ++i) {
            const std::uint8_t b = now.bytes()[i];
            if (b == place.before[i]) continue;
            if (b != place.after[i]) return Fit::Other;
            unfinished = true;
        }
    }
    if (outsideDigest(target, journal.size, journal.places) != journal.outside) return Fit::Other;
    return unfinished ? Fit::Unfinished : Fit::OldBytes;
}

bool isDecimal(std::string_view digits) {
    return !digits.empty() && digits.size() <= 2 && (digits.size() == 1 || digits[0] != '0') &&
           std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

// Renamed beside itself, over an older stale one if need be.
bool setAside(const files::Path& journal) {
    const files::Path aside = staleJournalPath(journal);
    files::Move moved = files::moveToNewName(journal, aside);
    if (moved == files::Move::Taken && files::isRegularFile(aside) && files::removeFile(aside))
        moved = files::moveToNewName(journal, aside);
    if (moved != files::Move::Moved) return false;
    (void)files::syncFolder(journal.parent_path());
    return true;
}

}  // namespace

bool journalledFileName(std::string_view name) {
    const std::string folded = files::foldAsciiCase(name);
    if (folded == files::foldAsciiCase(paths::kCompendium)) return true;
    constexpr std::string_view kSave = ".sav";
    if (!endsWith(folded, kSave)) return false;
    const std::string_view digits = std::string_view(folded).substr(0, folded.size() - kSave.size());
    return isDecimal(digits) && std::stoi(std::string(digits)) < kSlots;
}

// The bytes outside the places, taken as one run, go in pieces of 64 KiB, and
// the digest is the SHA-256 of the pieces' own digests: a piece of zeros (a
// sparse save's holes) then costs a comparison rather than a hash, and a
// save of gigabytes is bound in seconds.
std::optional<Sha256::Digest> outsideDigest(const ByteSource& file, std::int64_t size,
                                            std::span<const JournalPlace> places) {
    constexpr std::size_t kPiece = 1 << 16;
    static const std::vector<std::uint8_t> zeros(kPiece, 0);
    static const Sha256::Digest zeroPiece = [] {
        Sha256 h;
        h.add(zeros);
        return h.finish();
    }();
    std::vector<std::uint8_t> piece(kPiece);
    std::size_t held = 0;
    Sha256 pieces;
    const auto flush = [&] {
        if (held == kPiece && std::memcmp(piece.data(), zeros.data(), kPiece) == 0) {
            pieces.add(zeroPiece);
        } else {
            Sha256 h;
            h.add(std::span(piece).first(held));
            pieces.add(h.finish());
        }
        held = 0;
    };
    std::int64_t at = 0;
    const auto hashUpTo = [&](std::int64_t end) {
        while (at < end) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(end - at, static_cast<std::int64_t>(kPiece - held)));
            if (file.readInto(at, std::span(piece).subspan(held, n)) != n) return false;
            held += n;
            at += static_cast<std::int64_t>(n);
            if (held == kPiece) flush();
        }
        return true;
    };
    for (const JournalPlace& place : places) {
        if (place.offset < at || place.offset > size || !hashUpTo(place.offset)) return std::nullopt;
        at = place.offset + static_cast<std::int64_t>(place.before.size());
    }
    if (!hashUpTo(size)) return std::nullopt;
    if (held > 0) flush();
    return pieces.finish();
}

std::vector<std::uint8_t> encodeJournal(const Journal& journal) {
    std::vector<std::uint8_t> out;
    put(out, kMagic);
    put(out, kVersion, 4);
    put(out, journal.target.size(), 4);
    put(out, std::span(reinterpret_cast<const std::uint8_t*>(journal.target.data()), journal.target.size()));
    put(out, static_cast<std::uint64_t>(journal.size), 8);
    put(out, journal.outside);
    put(out, journal.places.size(), 4);
    for (const JournalPlace& place : journal.places) {
        put(out, static_cast<std::uint64_t>(place.offset), 8);
        put(out, place.before.size(), 4);
        put(out, place.before);
        put(out, place.after);
    }
    put(out, checksum(out), 8);
    return out;
}

std::optional<Journal> decodeJournal(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return std::nullopt;
    const auto body = bytes.first(bytes.size() - 8);
    Reader sum(bytes.last(8));
    if (sum.number(8) != checksum(body)) return std::nullopt;
    Reader in(body);
    auto journal = decodeBody(in);
    if (!journal || !in.atEnd()) return std::nullopt;
    return journal;
}

namespace {

// A game folder as a key: its path's parts as written, letter case aside.
std::string folderKey(const files::Path& folder) {
    files::Path plain = folder.lexically_normal();
    if (!plain.has_filename() && plain.has_relative_path()) plain = plain.parent_path();
    return files::foldAsciiCase(files::utf8FromPath(plain));
}

// The counterparts the folder checks found, by game folder.
std::mutex g_workFoldersMutex;
std::map<std::string, files::Path> g_workFolders;

// The game folder of a save in Save/, or of Fame.dat beside it.
files::Path folderOf(const files::Path& target) {
    files::Path folder = target.parent_path();
    if (files::foldAsciiCase(files::utf8FromPath(folder.filename())) == files::foldAsciiCase(paths::kSaveFolder))
        folder = folder.parent_path();
    return folder;
}

files::Path journalIn(const files::Path& folder, const files::Path& target) {
    return folder / files::pathFromUtf8(paths::kBackupFolder) /
           files::pathFromUtf8(files::utf8FromPath(target.filename()) + std::string(kSuffix));
}

}  // namespace

void journalsGoUnder(const files::Path& gameFolder, const std::optional<files::Path>& store) {
    const std::lock_guard lock(g_workFoldersMutex);
    if (store) g_workFolders[folderKey(gameFolder)] = *store;
    else g_workFolders.erase(folderKey(gameFolder));
}

files::Path journalPathFor(const files::Path& target) {
    files::Path folder = folderOf(target);
    {
        const std::lock_guard lock(g_workFoldersMutex);
        if (const auto store = g_workFolders.find(folderKey(folder)); store != g_workFolders.end())
            folder = store->second;
    }
    return journalIn(folder, target);
}

files::Path staleJournalPath(const files::Path& journal) {
    return journal.parent_path() / files::pathFromUtf8(files::utf8FromPath(journal.filename()) + std::string(kStaleSuffix));
}

bool writeJournal(const files::Path& path, const Journal& journal) {
    const files::Path folder = path.parent_path();
    // The folder's own entry too, or a power cut may take it with the journal.
    if (!files::exists(folder) && !(files::createFolder(folder) && files::syncFolder(folder.parent_path()))) return false;
    const std::vector<std::uint8_t> bytes = encodeJournal(journal);
    bool written = false;
    if (auto file = files::File::createNew(path)) written = file->write(0, bytes) && file->sync();
    else return false;
    if (written && files::syncFolder(folder)) return true;
    files::removeFile(path);
    return false;
}

bool removeJournal(const files::Path& path) {
    if (!files::removeFile(path)) return false;
    // The journal is gone for this run; a folder that can't be flushed may at
    // worst bring it back after a crash, and then its old bytes simply stand.
    (void)files::syncFolder(path.parent_path());
    return true;
}

Recovery recoverJournal(SaveFile& target, const files::Path& path) {
    if (!files::exists(path)) return Recovery::None;
    const auto bytes = readWhole(path);
    if (!bytes) return files::isRegularFile(path) ? Recovery::Failed : Recovery::Kept;
    const auto journal = decodeJournal(*bytes);
    const bool ours = journal && files::foldAsciiCase(journal->target) ==
                                     files::foldAsciiCase(files::utf8FromPath(target.path().filename()));
    // Torn while it was written, so no value had been written yet; or not
    // one of ours, which is never played back.
    if (!ours) return removeJournal(path) ? Recovery::Discarded : Recovery::Failed;

    switch (fitOf(target, *journal)) {
        case Fit::Other: return Recovery::Stale;
        case Fit::OldBytes: return removeJournal(path) ? Recovery::Discarded : Recovery::Failed;
        case Fit::Unfinished: break;
    }
    if (!target.soleName()) return Recovery::Linked;
    const SaveFile::WriteKey key{};
    const bool putBack = std::ranges::all_of(journal->places, [&target, key](const JournalPlace& place) {
        return target.writeBytes(key, place.offset, place.before);
    });
    if (!putBack || !target.sync()) return Recovery::Failed;
    (void)removeJournal(path);
    return Recovery::RolledBack;
}

namespace {

// The save opened, locked for writing, and the journal at `journal` applied.
SaveHold holdWithJournal(const files::Path& path, const files::Path& journal) {
    SaveHold hold{SaveFile::open(path), Recovery::None};
    if (!hold.file) return hold;
    if (!hold.file->lockForWriting()) {
        hold.recovery = Recovery::Busy;
        return hold;
    }
    hold.recovery = recoverJournal(*hold.file, journal);
    return hold;
}

}  // namespace

Recovery recoverJournal(SaveFile& target) { return recoverJournal(target, journalPathFor(target.path())); }

namespace {

// A copy's hold only reads: a handle that may write would keep out the copy's
// own opening, which lets no writer in. Only a journal to apply needs the
// save alone, and writable, for a moment.
SaveHold holdForCopying(const files::Path& path) {
    SaveHold hold{SaveFile::openForReading(path), Recovery::None};
    if (!hold.file) return hold;
    if (hold.file->lockForCopying() && !files::entryExists(journalPathFor(path))) return hold;
    hold.file.reset();
    SaveHold writing = holdSave(path, HoldFor::Replacing);
    if (!writing.file) return writing;
    if (writing.refused()) return {std::nullopt, writing.recovery};
    const Recovery recovery = writing.recovery;
    writing.file.reset();
    hold = {SaveFile::openForReading(path), recovery};
    if (hold.file && !hold.file->lockForCopying()) hold.recovery = Recovery::Busy;
    return hold;
}

}  // namespace

SaveHold holdSave(const files::Path& path, HoldFor purpose) {
    if (purpose == HoldFor::Copying) return holdForCopying(path);
    return holdWithJournal(path, journalPathFor(path));
}

namespace {

// Plays back each journal in `backups` onto the file that `targetOf` names
// for its file name (folded), noting what did or left something.
template <class TargetOf>
void recoverJournalsIn(const files::Path& backups, std::vector<RecoveryNote>& notes, TargetOf targetOf) {
    const auto names = files::foldedChildNames(backups);
    if (!names) return;
    for (const std::string& name : *names) {
        if (!endsWith(name, kSuffix)) continue;
        const std::string targetName = name.substr(0, name.size() - kSuffix.size());
        // Only the files the editor edits have journals; any other is not read.
        if (!journalledFileName(targetName)) continue;
        const std::optional<files::Path> target = targetOf(targetName);
        const files::Path journal = target ? journalIn(backups.parent_path(), *target) : files::Path();
        const SaveHold hold = target ? holdWithJournal(*target, journal) : SaveHold{};
        Recovery outcome = hold.file ? hold.recovery : Recovery::Kept;
        if (outcome == Recovery::None || outcome == Recovery::Discarded) continue;
        if (outcome == Recovery::Stale && setAside(journal)) outcome = Recovery::SetAside;
        notes.push_back({target ? files::utf8FromPath(target->filename()) : targetName, outcome});
    }
}

}  // namespace

std::vector<RecoveryNote> recoverUnfinishedEdits(const SaveSelection& selection) {
    std::vector<RecoveryNote> notes;
    const files::Path backups = paths::backupFolder(selection);
    const auto saves = paths::saveFolder(selection);
    // Copies cut short: a backup's in Back-Up, a restore's in Save (the
    // counterpart's too, where the copy the game reads is restored), a new
    // compendium's beside Fame.dat. Each goes once its save is held.
    const std::vector<files::Path> saveFolders = paths::saveFolders(selection);
    std::vector<files::Path> compendiumFolders{paths::gameFolder(selection)};
    if (const auto store = paths::storeFolder(selection)) compendiumFolders.push_back(*store);
    std::set<std::string> strays;
    std::vector<files::Path> swept{backups};
    swept.insert(swept.end(), saveFolders.begin(), saveFolders.end());
    swept.insert(swept.end(), compendiumFolders.begin(), compendiumFolders.end());
    for (const files::Path& folder : swept) {
        for (const std::string& name : files::foldedChildNames(folder).value_or(std::set<std::string>{}))
            if (auto target = strayCopyTarget(name)) strays.insert(*target);
    }
    for (const std::string& target : strays) {
        const bool compendium = target == files::foldAsciiCase(paths::kCompendium);
        if (!compendium && !saves) continue;
        SaveSelection slot = selection;
        slot.SaveFileName = target;
        const SaveHold hold = compendium ? SaveHold{} : holdSave(paths::savePath(slot), HoldFor::Replacing);
        if (hold.recovery == Recovery::Busy) continue;
        removeStrayCopies(backups, target);
        for (const files::Path& folder : compendium ? compendiumFolders : saveFolders) removeStrayCopies(folder, target);
    }
    // A history copy cut short, "<slot>-<time>.sav.<hex>.partial", goes once
    // that slot's save is held.
    const files::Path history = paths::historyFolder(selection);
    for (const std::string& name : files::foldedChildNames(history).value_or(std::set<std::string>{})) {
        const auto target = strayCopyTarget(name);
        const std::size_t dash = target ? target->find('-') : std::string::npos;
        if (!saves || dash == std::string::npos || dash == 0) continue;
        const SaveHold hold = holdSave(files::childPath(*saves, target->substr(0, dash) + ".sav"), HoldFor::Replacing);
        if (hold.recovery == Recovery::Busy) continue;
        removeStrayCopies(history, *target);
    }
    // The journals of the files the game reads, in the backup folder in use.
    recoverJournalsIn(backups, notes, [&](const std::string& name) -> std::optional<files::Path> {
        if (name == files::foldAsciiCase(paths::kCompendium)) return paths::compendiumPath(selection);
        if (!saves) return std::nullopt;
        SaveSelection slot = selection;
        slot.SaveFileName = name;
        return paths::savePath(slot);
    });
    // With a counterpart in use, a journal may still lie in the game folder's
    // own Back-Up, written before the counterpart came (and a power cut
    // between): it belongs to the game folder's own file.
    if (!paths::storeFolder(selection)) return notes;
    const files::Path game = paths::gameFolder(selection);
    recoverJournalsIn(game / files::pathFromUtf8(paths::kBackupFolder), notes, [&](const std::string& name) {
        if (name == files::foldAsciiCase(paths::kCompendium)) return files::childPath(game, paths::kCompendium);
        SaveSelection slot = selection;
        slot.SaveFileName = name;
        return paths::realSavePath(slot);
    });
    return notes;
}
