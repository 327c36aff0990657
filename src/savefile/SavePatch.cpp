#include "savefile/SavePatch.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include "savefile/Journal.h"

void LoadedBytes::keep(const ByteWindow& bytes, std::int64_t offset, std::int64_t length) {
    if (offset < bytes.base() || offset > bytes.end() || length < 0) {
        incomplete_ = true;
        return;
    }
    const auto held = std::min(length, bytes.end() - offset);
    keep(offset, bytes.bytes().subspan(static_cast<std::size_t>(offset - bytes.base()), static_cast<std::size_t>(held)),
         length);
}

void LoadedBytes::keep(std::int64_t offset, std::span<const std::uint8_t> held, std::int64_t length) {
    runs_.push_back({offset, bytes_.size(), held.size()});
    bytes_.insert(bytes_.end(), held.begin(), held.end());
    if (static_cast<std::int64_t>(held.size()) < length) {
        const std::int64_t end = offset + static_cast<std::int64_t>(held.size());
        end_ = ended() ? std::min(end_, end) : end;
    }
}

bool LoadedBytes::covers(std::span<const PlannedWrite> writes) const {
    // The runs by offset, each with the furthest end of the runs up to it, so
    // that one search tells whether any run holds a byte.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    runs.reserve(runs_.size());
    for (const Run& run : runs_) runs.emplace_back(run.offset, run.offset + static_cast<std::int64_t>(run.length));
    std::ranges::sort(runs);
    for (std::size_t i = 1; i < runs.size(); ++i) runs[i].second = std::max(runs[i].second, runs[i - 1].second);
    const auto kept = [&](std::int64_t at) {
        if (ended() && at >= end_) return true;
        const auto after = std::ranges::upper_bound(runs, at, {}, &std::pair<std::int64_t, std::int64_t>::first);
        return after != runs.begin() && std::prev(after)->second > at;
    };
    return std::ranges::all_of(writes, [&](const PlannedWrite& w) {
        for (int i = 0; i < w.width; ++i)
            if (w.offset > std::numeric_limits<std::int64_t>::max() - i || !kept(w.offset + i)) return false;
        return true;
    });
}

void LoadedBytes::append(const LoadedBytes& more) {
    incomplete_ = incomplete_ || more.incomplete_;
    if (more.ended()) end_ = ended() ? std::min(end_, more.end_) : more.end_;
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
    if (!sizeStands(ended() ? save.size() : std::nullopt)) return false;
    ByteWindow now;
    return allStand([&](std::int64_t offset, std::int64_t length) -> const ByteWindow& {
        return now = save.readWindow(offset, length);
    });
}

bool LoadedBytes::standIn(const ByteSource& source) const {
    if (!sizeStands(ended() ? source.size() : std::nullopt)) return false;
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
// nothing when a place lies outside the file, and nothing with `tooLarge`
// set when the journal would be larger than any of ours. Bytes that follow on from each other make one place, so
// the compendium's 499 entries are one; a byte written twice takes the later
// value, as the writes in order would leave it.
std::optional<Journal> journalOf(const SaveFile& save, std::span<const PlannedWrite> writes, bool& tooLarge) {
    const auto size = save.size();
    if (!size) return std::nullopt;
    std::map<std::int64_t, std::uint8_t> after;
    for (const PlannedWrite& w : writes) {
        if (w.width != 1 && w.width != 2 && w.width != 4) return std::nullopt;
        if (w.offset < 0 || w.offset > *size - w.width) return std::nullopt;
        const std::vector<std::uint8_t> bytes = littleEndian(w.value, w.width);
        for (int i = 0; i < w.width; ++i) after[w.offset + i] = bytes[static_cast<std::size_t>(i)];
    }
    tooLarge = after.size() > kJournalMostBytes;
    if (tooLarge) return std::nullopt;
    Journal journal{files::utf8FromPath(save.path().filename()), *size, {}, {}};
    for (const auto& [offset, byte] : after) {
        JournalPlace* last = journal.places.empty() ? nullptr : &journal.places.back();
        if (last && offset == last->offset + static_cast<std::int64_t>(last->after.size())) last->after.push_back(byte);
        else journal.places.push_back({offset, {}, {byte}});
    }
    tooLarge = journal.places.size() > kJournalMostPlaces;
    if (tooLarge) return std::nullopt;
    for (JournalPlace& place : journal.places) {
        const auto length = static_cast<std::int64_t>(place.after.size());
        const ByteWindow now = save.readWindow(place.offset, length);
        if (!now.holds(place.offset, length)) return std::nullopt;
        place.before.assign(now.bytes().begin(), now.bytes().end());
    }
    const auto outside = outsideDigest(save, *size, journal.places);
    if (!outside) return std::nullopt;
    journal.outside = *outside;
    return journal;
}

// Undoes the first `count` places; no two overlap.
PatchResult putBack(SaveFile& save, SaveFile::WriteKey key, const Journal& journal, std::size_t count,
                    const files::Path& journalPath) {
    bool restored = true;
    for (std::size_t i = count; i-- > 0;)
        restored = save.writeBytes(key, journal.places[i].offset, journal.places[i].before) && restored;
    if (!restored || !save.sync()) return PatchResult::RollbackFailed;
    // A journal that stays now holds the old bytes, which stand: the next check drops it.
    (void)removeJournal(journalPath);
    return PatchResult::WriteFailed;
}

}  // namespace

PatchResult applyWrites(SaveFile& save, std::span<const PlannedWrite> writes, const LoadedBytes& loaded) {
    if (writes.empty()) return PatchResult::Written;
    if (!loaded.empty() && !loaded.covers(writes)) return PatchResult::Unread;
    // Held until `save` closes: from the check to the journal's removal no
    // other copy of the program reads a half-written save or writes its own.
    if (!save.lockForWriting()) return PatchResult::Busy;
    if (!save.stillAtPath()) return PatchResult::Changed;
    if (!save.soleName()) return PatchResult::Linked;
    switch (recoverJournal(save)) {
        case Recovery::None:
        case Recovery::Discarded: break;
        case Recovery::RolledBack: return PatchResult::Recovered;
        case Recovery::Busy:
        case Recovery::Kept:
        case Recovery::Stale:
        case Recovery::SetAside:
        case Recovery::Linked:
        case Recovery::Failed: return PatchResult::JournalKept;
    }
    if (!loaded.standIn(save)) return PatchResult::Changed;
    bool tooLarge = false;
    const auto journal = journalOf(save, writes, tooLarge);
    if (!journal) return tooLarge ? PatchResult::NoJournal : PatchResult::PlaceGone;
    const files::Path journalPath = journalPathFor(save.path());
    if (!writeJournal(journalPath, *journal)) return PatchResult::NoJournal;
    const SaveFile::WriteKey key{};
    const auto& places = journal->places;
    for (std::size_t i = 0; i < places.size(); ++i) {
        // A refused write may have changed some of its bytes, so it is undone too.
        if (!save.writeBytes(key, places[i].offset, places[i].after))
            return putBack(save, key, *journal, i + 1, journalPath);
    }
    if (!save.sync() || !removeJournal(journalPath)) return putBack(save, key, *journal, places.size(), journalPath);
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
    if (!loaded.empty() && !loaded.covers(writes)) return PatchResult::Unread;
    auto save = SaveFile::open(path);
    if (!save) return openRefusal(path);
    return applyWrites(*save, writes, loaded);
}
