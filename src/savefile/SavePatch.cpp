#include "savefile/SavePatch.h"

#include <algorithm>

void LoadedBytes::keep(const ByteWindow& bytes, std::int64_t offset, std::int64_t length) {
    if (!bytes.holds(offset, length)) {
        incomplete_ = true;
        return;
    }
    const auto first = bytes.bytes().begin() + (offset - bytes.base());
    runs_.push_back({offset, bytes_.size(), static_cast<std::size_t>(length)});
    bytes_.insert(bytes_.end(), first, first + length);
}

bool LoadedBytes::standIn(const SaveFile& save) const {
    if (incomplete_) return false;
    return std::ranges::all_of(runs_, [this, &save](const Run& run) {
        const ByteWindow now = save.readWindow(run.offset, static_cast<std::int64_t>(run.length));
        return now.matches(run.offset, std::span(bytes_).subspan(run.at, run.length));
    });
}

PatchResult applyWrites(SaveFile& save, std::span<const PlannedWrite> writes) {
    const auto size = save.size();
    const bool allInside = size && std::ranges::all_of(writes, [&size](const PlannedWrite& w) {
                               return w.offset >= 0 && w.offset + w.width <= *size;
                           });
    if (!allInside) return PatchResult::PlaceGone;
    const bool written = std::ranges::all_of(writes, [&save](const PlannedWrite& w) {
        return save.write(w.offset, w.width, w.value);
    });
    return written ? PatchResult::Written : PatchResult::WriteFailed;
}

PatchResult patchSave(const files::Path& path, const LoadedBytes& loaded, std::span<const PlannedWrite> writes) {
    if (writes.empty()) return PatchResult::Written;
    auto save = SaveFile::open(path);
    if (!save) return PatchResult::CannotOpen;
    if (!loaded.standIn(*save)) return PatchResult::Changed;
    return applyWrites(*save, writes);
}
