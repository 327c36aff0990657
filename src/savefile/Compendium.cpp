#include "savefile/Compendium.h"

#include <algorithm>
#include <vector>

#include "savefile/SaveFile.h"
#include "savefile/SavePatch.h"

namespace {
constexpr std::int64_t kFirstEntry = 4;
constexpr int kEntries = 499;
constexpr std::int64_t kEnd = kFirstEntry + 2 * kEntries;
constexpr std::uint8_t kKnownEverything = 20;

std::vector<PlannedWrite> entryWrites() {
    std::vector<PlannedWrite> writes;
    for (int i = 0; i < kEntries; ++i) writes.push_back({kFirstEntry + 2 * i, 2, kKnownEverything});
    return writes;
}

// A file shorter than the entries gets zero bytes up to the first entry,
// written explicitly rather than left to how a platform fills a gap.
std::vector<std::uint8_t> filled(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < static_cast<std::size_t>(kEnd)) bytes.resize(static_cast<std::size_t>(kEnd), 0);
    for (const PlannedWrite& w : entryWrites()) {
        bytes[static_cast<std::size_t>(w.offset)] = static_cast<std::uint8_t>(w.value);
        bytes[static_cast<std::size_t>(w.offset) + 1] = 0;
    }
    return bytes;
}

CompendiumResult outcome(PatchResult result) {
    switch (result) {
        case PatchResult::Written: return CompendiumResult::Filled;
        case PatchResult::CannotOpen:
        case PatchResult::HeldOpen:
        case PatchResult::ReadOnly:
        case PatchResult::Denied:
        case PatchResult::Changed:
        case PatchResult::PlaceGone: return CompendiumResult::CannotOpen;
        case PatchResult::WriteFailed: return CompendiumResult::WriteFailed;
        case PatchResult::Busy: return CompendiumResult::Busy;
        case PatchResult::NoJournal: return CompendiumResult::NoJournal;
        case PatchResult::Recovered: return CompendiumResult::Recovered;
        case PatchResult::JournalKept: return CompendiumResult::JournalKept;
        case PatchResult::RollbackFailed: return CompendiumResult::RollbackFailed;
    }
    return CompendiumResult::WriteFailed;
}
}  // namespace

CompendiumResult fillCompendium(const SaveSelection& selection) {
    const files::Path path = paths::compendiumPath(selection);
    if (!files::entryExists(path)) {
        if (!files::exists(path.parent_path())) return CompendiumResult::CannotOpen;
        // Made whole beside it and renamed into place: a failure leaves no file at all.
        bool made = false;
        if (files::replaceWithBytes(filled({}), path, &made)) return CompendiumResult::Filled;
        return made ? CompendiumResult::CreatedFileRemoved : CompendiumResult::CannotOpen;
    }
    auto file = SaveFile::open(path);
    if (!file) return CompendiumResult::CannotOpen;
    const auto size = file->size();
    if (!size) return CompendiumResult::CannotOpen;
    if (*size >= kEnd) return outcome(applyWrites(*file, entryWrites()));
    // A short file grows, which a patch in place never does: the whole new
    // file replaces it, under the lock so that no other copy patches it meanwhile.
    if (!file->lockForWriting()) return CompendiumResult::Busy;
    const ByteWindow old = file->readWindow(0, *size);
    if (!old.holds(0, *size)) return CompendiumResult::CannotOpen;
    const std::vector<std::uint8_t> bytes(old.bytes().begin(), old.bytes().end());
    // Windows replaces no file that is open: the lock then covers all but the rename.
    if (!files::replacesOpenFiles()) file.reset();
    return files::replaceWithBytes(filled(bytes), path) ? CompendiumResult::Filled : CompendiumResult::WriteFailed;
}
