#include "savefile/Journal.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'S', 'A', 'V', 'E', 'J', 'R', 'N', 'L'};
constexpr std::uint32_t kVersion = 1;
// Far more than any edit here writes (the compendium's 499 entries are the
// most); anything larger is no journal of ours.
constexpr std::uint32_t kMaxPlaces = 1 << 12;
constexpr std::uint32_t kMaxPlaceLength = 1 << 12;
constexpr std::uint32_t kMaxName = 1 << 10;
constexpr std::int64_t kMaxJournal = 1 << 24;
constexpr std::string_view kSuffix = ".journal";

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

std::optional<Journal> decodeBody(Reader& in) {
    const auto magic = in.bytes(kMagic.size());
    if (!magic || !std::ranges::equal(*magic, kMagic) || in.number(4) != kVersion) return std::nullopt;
    const auto nameLength = in.number(4);
    if (!nameLength || *nameLength > kMaxName) return std::nullopt;
    const auto name = in.bytes(static_cast<std::size_t>(*nameLength));
    const auto size = in.number(8);
    const auto count = in.number(4);
    if (!name || !size || !count || *count > kMaxPlaces) return std::nullopt;
    Journal journal{std::string(name->begin(), name->end()), static_cast<std::int64_t>(*size), {}};
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto offset = in.number(8);
        const auto length = in.number(4);
        if (!offset || !length || *length > kMaxPlaceLength) return std::nullopt;
        const auto before = in.bytes(static_cast<std::size_t>(*length));
        const auto after = in.bytes(static_cast<std::size_t>(*length));
        if (!before || !after) return std::nullopt;
        journal.places.push_back({static_cast<std::int64_t>(*offset), toVector(*before), toVector(*after)});
    }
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

}  // namespace

std::vector<std::uint8_t> encodeJournal(const Journal& journal) {
    std::vector<std::uint8_t> out;
    put(out, kMagic);
    put(out, kVersion, 4);
    put(out, journal.target.size(), 4);
    put(out, std::span(reinterpret_cast<const std::uint8_t*>(journal.target.data()), journal.target.size()));
    put(out, static_cast<std::uint64_t>(journal.size), 8);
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

files::Path journalPathFor(const files::Path& target) {
    files::Path folder = target.parent_path();
    if (files::foldAsciiCase(files::utf8FromPath(folder.filename())) == files::foldAsciiCase(paths::kSaveFolder))
        folder = folder.parent_path();
    return folder / files::pathFromUtf8(paths::kBackupFolder) /
           files::pathFromUtf8(files::utf8FromPath(target.filename()) + std::string(kSuffix));
}

bool writeJournal(const files::Path& path, const Journal& journal) {
    const files::Path folder = path.parent_path();
    if (!files::exists(folder) && !files::createFolder(folder)) return false;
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

Recovery recoverJournal(SaveFile& target) {
    const files::Path path = journalPathFor(target.path());
    if (!files::exists(path)) return Recovery::None;
    const auto bytes = readWhole(path);
    if (!bytes) return files::isRegularFile(path) ? Recovery::Failed : Recovery::Kept;
    const auto journal = decodeJournal(*bytes);
    const bool ours = journal && files::foldAsciiCase(journal->target) ==
                                     files::foldAsciiCase(files::utf8FromPath(target.path().filename()));
    // Torn while it was written, so no value had been written yet.
    if (!ours) return removeJournal(path) ? Recovery::Discarded : Recovery::Failed;

    if (target.size() != journal->size) return Recovery::Kept;
    std::vector<const JournalPlace*> changed;
    for (const JournalPlace& place : journal->places) {
        const auto length = static_cast<std::int64_t>(place.before.size());
        const ByteWindow now = target.readWindow(place.offset, length);
        if (now.matches(place.offset, place.before)) continue;
        if (!now.matches(place.offset, place.after)) return Recovery::Kept;
        changed.push_back(&place);
    }
    if (changed.empty()) return removeJournal(path) ? Recovery::Discarded : Recovery::Failed;
    const bool putBack = std::ranges::all_of(changed, [&target](const JournalPlace* place) {
        return target.writeBytes(place->offset, place->before);
    });
    if (!putBack || !target.sync()) return Recovery::Failed;
    (void)removeJournal(path);
    return Recovery::RolledBack;
}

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
    SaveHold hold{SaveFile::open(path), Recovery::None};
    if (!hold.file) return hold;
    if (!hold.file->lockForWriting()) {
        hold.recovery = Recovery::Busy;
        return hold;
    }
    hold.recovery = recoverJournal(*hold.file);
    return hold;
}

std::vector<RecoveryNote> recoverUnfinishedEdits(const SaveSelection& selection) {
    std::vector<RecoveryNote> notes;
    const files::Path backups = paths::backupFolder(selection);
    const auto saves = paths::saveFolder(selection);
    // Copies cut short: a backup's in Back-Up, a restore's in Save, a new
    // compendium's in the game folder. Each goes once its save is held.
    std::set<std::string> strays;
    for (const auto& folder : {std::optional(backups), saves, std::optional(paths::gameFolder(selection))}) {
        if (!folder) continue;
        for (const std::string& name : files::foldedChildNames(*folder).value_or(std::set<std::string>{}))
            if (auto target = strayCopyTarget(name)) strays.insert(*target);
    }
    for (const std::string& target : strays) {
        const bool compendium = target == files::foldAsciiCase(paths::kCompendium);
        if (!compendium && !saves) continue;
        const SaveHold hold = compendium ? SaveHold{} : holdSave(files::childPath(*saves, target), HoldFor::Replacing);
        if (hold.recovery == Recovery::Busy) continue;
        removeStrayCopies(backups, target);
        removeStrayCopies(compendium ? paths::gameFolder(selection) : *saves, target);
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
    const auto names = files::foldedChildNames(backups);
    if (!names) return notes;
    for (const std::string& name : *names) {
        if (!endsWith(name, kSuffix)) continue;
        const std::string targetName = name.substr(0, name.size() - kSuffix.size());
        std::optional<files::Path> target;
        if (targetName == files::foldAsciiCase(paths::kCompendium)) target = paths::compendiumPath(selection);
        else if (saves) target = files::childPath(*saves, targetName);
        const SaveHold hold = target ? holdSave(*target, HoldFor::Replacing) : SaveHold{};
        const Recovery outcome = hold.file ? hold.recovery : Recovery::Kept;
        if (outcome == Recovery::None || outcome == Recovery::Discarded) continue;
        notes.push_back({target ? files::utf8FromPath(target->filename()) : targetName, outcome});
    }
    return notes;
}
