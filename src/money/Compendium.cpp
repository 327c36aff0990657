#include "money/Compendium.h"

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

}  // namespace

CompendiumOutcome fillCompendium(const SaveSelection& selection) {
    if (!paths::saveFolder(selection)) return CompendiumRefusal::NotChecked;
    const files::Path path = paths::compendiumPath(selection);
    if (!files::entryExists(path)) {
        if (!files::exists(path.parent_path())) return CompendiumRefusal::CannotOpen;
        // Made whole beside it and renamed into place: a failure leaves no file at all.
        bool made = false;
        if (files::replaceWithBytes(filled({}), path, &made)) return PatchResult::Written;
        if (made) return CompendiumRefusal::CreatedFileRemoved;
        return CompendiumRefusal::CannotOpen;
    }
    auto file = SaveFile::open(path);
    if (!file) return CompendiumRefusal::CannotOpen;
    const auto size = file->size();
    if (!size) return CompendiumRefusal::CannotOpen;
    if (*size >= kEnd) return applyWrites(*file, entryWrites());
    // A short file grows, which a patch in place never does: the whole new
    // file replaces it, under the lock so that no other copy patches it meanwhile.
    if (!file->lockForWriting()) return PatchResult::Busy;
    const ByteWindow old = file->readWindow(0, *size);
    if (!old.holds(0, *size)) return CompendiumRefusal::CannotOpen;
    const std::vector<std::uint8_t> bytes(old.bytes().begin(), old.bytes().end());
    return file->replaceWithBytes(filled(bytes)) ? PatchResult::Written : PatchResult::WriteFailed;
}
