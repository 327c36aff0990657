#include "savefile/Compendium.h"

#include <algorithm>
#include <vector>

namespace {
constexpr std::int64_t kFirstEntry = 4;
constexpr int kEntries = 499;
constexpr std::uint8_t kKnownEverything = 20;

bool fillEntries(files::File& file) {
    const auto size = file.size();
    if (!size) return false;
    // A file shorter than the header gets zero bytes up to the first entry,
    // written explicitly rather than left to how a platform fills a gap.
    const std::int64_t from = std::min(*size, kFirstEntry);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kFirstEntry - from), 0);
    for (int i = 0; i < kEntries; ++i) {
        bytes.push_back(kKnownEverything);
        bytes.push_back(0);
    }
    return file.write(from, bytes);
}
}  // namespace

CompendiumResult fillCompendium(const SaveSelection& selection) {
    const files::Path path = paths::compendiumPath(selection);
    auto file = files::File::openOrCreate(path);
    if (!file) return CompendiumResult::CannotOpen;
    if (fillEntries(*file)) return CompendiumResult::Filled;
    if (!file->created()) return CompendiumResult::WriteFailed;
    // The game had no compendium file before; leave none rather than a broken one.
    file.reset();
    return files::removeFile(path) ? CompendiumResult::CreatedFileRemoved : CompendiumResult::WriteFailed;
}
