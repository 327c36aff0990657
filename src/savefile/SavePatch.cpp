#include "savefile/SavePatch.h"

#include <algorithm>

#include "savefile/Journal.h"

void LoadedBytes::keep(const ByteWindow& bytes, std::int64_t offset, std::int64_t length) {
    if (!bytes.holds(offset, length)) {
        incomplete_ = true;
        return;
    }
    const auto first = bytes.bytes().begin() + (offset - bytes.base());
    runs_.push_back({offset, bytes_.size(), static_cast<std::size_t>(length)});
    bytes_.insert(bytes_.end(), first, first + length);
}

void LoadedBytes::append(const LoadedBytes& more) {
    incomplete_ = incomplete_ || more.incomplete_;
    const std::size_t at = bytes_.size();
    for (const Run& run : more.runs_) runs_.push_back({run.offset, at + run.at, run.length});
    bytes_.insert(bytes_.end(), more.bytes_.begin(), more.bytes_.end());
}

template <class Read>
bool LoadedBytes::allStand(Read&& read) const {
    if (incomplete_) return false;
    return std::ranges::all_of(runs_, [this, &read](const Run& run) {
        const ByteWindow& now = read(run.offset, static_cast<std::int64_t>(run.length));
        return now.matches(run.offset, std::span(bytes_).subspan(run.at, run.length));
    });
}

bool LoadedBytes::standIn(const SaveFile& save) const {
    // Through readWindow, the save's reads that a test can make fail.
    ByteWindow now;
    return allStand([&](std::int64_t offset, std::int64_t length) -> const ByteWindow& {
        return now = save.readWindow(offset, length);
    });
}

bool LoadedBytes::standIn(const ByteSource& source) const {
    WindowReader reader(source);
    return allStand([&](std::int64_t offset, std::int64_t length) -> const ByteWindow& {
        return reader.read(offset, length);
    });
}

namespace {

std::vector<std::uint8_t> littleEndian(std::uint32_t value, int width) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// The journal of these writes with each place's bytes as they stand now;
// nothing when a place lies outside the file. Writes that follow on from the
// one before make one place, so the compendium's 499 entries are one write.
std::optional<Journal> journalOf(const SaveFile& save, std::span<const PlannedWrite> writes) {
    constexpr std::size_t kLongestPlace = 4096;
    const auto size = save.size();
    if (!size) return std::nullopt;
    Journal journal{files::utf8FromPath(save.path().filename()), *size, {}};
    for (const PlannedWrite& w : writes) {
        if (w.width != 1 && w.width != 2 && w.width != 4) return std::nullopt;
        const std::vector<std::uint8_t> bytes = littleEndian(w.value, w.width);
        JournalPlace* last = journal.places.empty() ? nullptr : &journal.places.back();
        // The distance without a sign: a place may lie anywhere, up to the
        // largest offset, where the end of the last one would overflow.
        if (last && w.offset >= last->offset &&
            static_cast<std::uint64_t>(w.offset) - static_cast<std::uint64_t>(last->offset) == last->after.size() &&
            last->after.size() + bytes.size() <= kLongestPlace)
            last->after.insert(last->after.end(), bytes.begin(), bytes.end());
        else
            journal.places.push_back({w.offset, {}, bytes});
    }
    for (JournalPlace& place : journal.places) {
        const auto length = static_cast<std::int64_t>(place.after.size());
        const ByteWindow now = save.readWindow(place.offset, length);
        if (!now.holds(place.offset, length)) return std::nullopt;
        place.before.assign(now.bytes().begin(), now.bytes().end());
    }
    return journal;
}

// Undoes the first `count` places, last first, so that places written twice end as they began.
PatchResult putBack(SaveFile& save, const Journal& journal, std::size_t count, const files::Path& journalPath) {
    bool restored = true;
    for (std::size_t i = count; i-- > 0;)
        restored = save.writeBytes(journal.places[i].offset, journal.places[i].before) && restored;
    if (!restored || !save.sync()) return PatchResult::RollbackFailed;
    // A journal that stays now holds the old bytes, which stand: the next check drops it.
    (void)removeJournal(journalPath);
    return PatchResult::WriteFailed;
}

}  // namespace

PatchResult applyWrites(SaveFile& save, std::span<const PlannedWrite> writes, const LoadedBytes& loaded) {
    if (writes.empty()) return PatchResult::Written;
    // Held until `save` closes: from the check to the journal's removal no
    // other copy of the program reads a half-written save or writes its own.
    if (!save.lockForWriting()) return PatchResult::Busy;
    if (!save.stillAtPath()) return PatchResult::Changed;
    switch (recoverJournal(save)) {
        case Recovery::None:
        case Recovery::Discarded: break;
        case Recovery::RolledBack: return PatchResult::Recovered;
        case Recovery::Busy:
        case Recovery::Kept:
        case Recovery::Failed: return PatchResult::JournalKept;
    }
    if (!loaded.standIn(save)) return PatchResult::Changed;
    const auto journal = journalOf(save, writes);
    if (!journal) return PatchResult::PlaceGone;
    const files::Path journalPath = journalPathFor(save.path());
    if (!writeJournal(journalPath, *journal)) return PatchResult::NoJournal;
    const auto& places = journal->places;
    for (std::size_t i = 0; i < places.size(); ++i) {
        // A refused write may have changed some of its bytes, so it is undone too.
        if (!save.writeBytes(places[i].offset, places[i].after)) return putBack(save, *journal, i + 1, journalPath);
    }
    if (!save.sync() || !removeJournal(journalPath)) return putBack(save, *journal, places.size(), journalPath);
    return PatchResult::Written;
}

PatchResult openRefusal(const files::Path& path) {
    switch (files::writeRefusal(path)) {
        case files::Refusal::HeldOpen: return PatchResult::HeldOpen;
        case files::Refusal::ReadOnly: return PatchResult::ReadOnly;
        case files::Refusal::Denied: return PatchResult::Denied;
        case files::Refusal::None:
        case files::Refusal::Missing:
        case files::Refusal::Other: break;
    }
    return PatchResult::CannotOpen;
}

PatchResult patchSave(const files::Path& path, const LoadedBytes& loaded, std::span<const PlannedWrite> writes) {
    if (writes.empty()) return PatchResult::Written;
    auto save = SaveFile::open(path);
    if (!save) return openRefusal(path);
    return applyWrites(*save, writes, loaded);
}
