// The file step of every editor's write on its own: arbitrary planned writes
// (before, inside, across and past the end of the save, any width, any value,
// long runs of writes that follow on from each other) and bytes kept at load
// that stand in the save, differ from it, lie past its end or were never held
// whole, through applyWrites on a save opened for the input or patchSave on
// its path. The outcome must be the one the plan and the kept bytes call for
// (a write outside the kept bytes is the program's fault, never a change);
// the save then holds exactly the writes applied in order (FuzzImage.h's rule,
// which the editors' targets check their plans by) or is as it was, never of
// another size; and no journal is left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "FuzzImage.h"
#include "FuzzSave.h"
#include "savefile/Journal.h"
#include "savefile/SavePatch.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeader = 3, kWriteRecord = 8, kRunRecord = 5;
constexpr std::size_t kMaxFile = 1 << 16;
// Past the end of the save, the bytes a kept run may be taken from.
constexpr std::size_t kBeyond = 8;

// A game folder of its own, so that the journal goes to its Back-Up folder.
struct Folder {
    fs::path root = fuzzsave::scratchFolder() / fuzzsave::freshName("patch-fuzz");
    fs::path save = root / "Save" / "0.sav";
    files::Path journal;
    Folder() {
        fs::create_directories(save.parent_path());
        journal = journalPathFor(save);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

int widthOf(std::uint8_t b) { return b & 0x80 ? (b & 0x7F) - 8 : 1 << (b % 3); }

// One record: a write, or a run of writes of one width, each following the
// one before, long enough to pass the journal's longest place.
void addWrites(const std::uint8_t* r, std::int64_t size, std::vector<PlannedWrite>& writes) {
    const std::int64_t n = r[1] | r[2] << 8;
    const int width = widthOf(r[3]);
    const std::uint32_t value = fuzzimage::le(r + 4, 4);
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Where the last write ends; far away it may not be counted past.
    const std::int64_t next = writes.empty()                       ? 0
                              : writes.back().offset > kMax - 256 ? writes.back().offset
                                                                    : writes.back().offset + std::max(writes.back().width, 0);
    switch (r[0] % 7) {
        case 0: writes.push_back({n % (size + 8), width, value}); break;
        case 1: writes.push_back({size - 1 - n % 8, width, value}); break;  // across the end
        case 2: writes.push_back({-1 - n % 16, width, value}); break;
        case 3: writes.push_back({n, width, value}); break;
        case 4: writes.push_back({r[0] & 8 ? kMax - n % 8 : kMin + n % 8, width, value}); break;
        case 5: writes.push_back({next, width, value}); break;
        default:
            for (std::int64_t i = 0, at = n % (size + 1); i <= n % 1100; ++i, at += std::max(width, 0))
                writes.push_back({at, width, value + static_cast<std::uint32_t>(i)});
    }
}

struct Kept {
    LoadedBytes loaded;
    bool stands = true;  // whether the check before the write passes
    // What the runs held, and where the bytes they were kept from ended inside one.
    std::vector<std::pair<std::int64_t, std::int64_t>> held;
    // None while every run was held whole: the far end of the offsets is a place like any other.
    std::optional<std::int64_t> end;
};

// Whether every byte the writes change was kept or lay past the end a run met.
FUZZ_REFERENCE bool covered(const Kept& kept, const std::vector<PlannedWrite>& writes) {
    for (const PlannedWrite& w : writes) {
        for (int i = 0; i < w.width; ++i) {
            if (w.offset > std::numeric_limits<std::int64_t>::max() - i) return false;
            const std::int64_t at = w.offset + i;
            if (kept.end && at >= *kept.end) continue;
            if (std::none_of(kept.held.begin(), kept.held.end(), [at](auto& r) { return at >= r.first && at < r.second; }))
                return false;
        }
    }
    return true;
}

// One run kept: from the save's bytes as they are, from them with one byte
// changed, or from bytes that do not hold the run whole.
void keepRun(const std::uint8_t* r, const std::vector<std::uint8_t>& file, Kept& kept) {
    const auto size = static_cast<std::int64_t>(file.size());
    const std::int64_t n = r[1] | r[2] << 8;
    const std::int64_t offsets[] = {n % (size + static_cast<std::int64_t>(kBeyond)), size - n % 8, -(n % 8)};
    const std::int64_t offset = offsets[r[0] % 3];
    const std::int64_t length = static_cast<std::int8_t>(r[3]) % 24;
    std::vector<std::uint8_t> view = file;
    view.resize(file.size() + kBeyond, 0);
    std::int64_t base = 0;
    const int kind = r[0] / 3 % 3;
    if (kind == 1 && length > 0) {
        const std::int64_t at = offset + r[4] % length;
        if (at >= 0 && at < static_cast<std::int64_t>(view.size()))
            view[static_cast<std::size_t>(at)] ^= static_cast<std::uint8_t>(1 + r[4] % 255);
    }
    if (kind == 2) base = offset + 1;
    const auto held = static_cast<std::int64_t>(view.size());
    const bool whole = length >= 0 && offset >= base && offset <= base + held - length;
    // A run the bytes end inside keeps what they hold, and the save ended there.
    if (length >= 0 && offset >= base && offset <= base + held) {
        kept.held.emplace_back(offset, std::min(offset + length, base + held));
        if (!whole) kept.end = std::min(kept.end.value_or(base + held), base + held);
    }
    bool stands = whole;
    if (whole && length > 0) {
        stands = offset >= 0 && offset + length <= size &&
                 std::equal(file.begin() + offset, file.begin() + offset + length, view.begin() + (offset - base));
    }
    kept.loaded.keep(ByteWindow(base, std::move(view)), offset, length);
    kept.stands = kept.stands && stands;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const std::size_t writeRecords = data[1] % 9, runRecords = data[2] % 5;
    const std::size_t records = kHeader + writeRecords * kWriteRecord + runRecords * kRunRecord;
    if (size < records || size - records > kMaxFile) return 0;
    static Folder folder;
    static fuzzsave::Scratch save(folder.save);
    static std::vector<std::uint8_t> file, expected;
    file.assign(data + records, data + size);
    const auto fileSize = static_cast<std::int64_t>(file.size());

    std::vector<PlannedWrite> writes;
    for (std::size_t i = 0; i < writeRecords; ++i) addWrites(data + kHeader + i * kWriteRecord, fileSize, writes);
    Kept kept;
    const std::uint8_t* runs = data + kHeader + writeRecords * kWriteRecord;
    for (std::size_t i = 0; i < runRecords; ++i) keepRun(runs + i * kRunRecord, file, kept);

    expected = file;
    const PatchResult want = writes.empty()                          ? PatchResult::Written
                             : runRecords > 0 && !covered(kept, writes) ? PatchResult::Unread
                             : !kept.stands                          ? PatchResult::Changed
                             : fuzzimage::apply(expected, writes) ? PatchResult::Written
                                                                     : PatchResult::PlaceGone;
    if (want != PatchResult::Written) expected = file;

    save.write(file);
    PatchResult got;
    if (data[0] & 1) {
        got = patchSave(folder.save, kept.loaded, writes);
    } else {
        auto opened = SaveFile::open(folder.save);
        if (!opened) std::abort();
        got = applyWrites(*opened, writes, kept.loaded);
    }
    if (got != want) std::abort();
    if (save.read() != expected) std::abort();  // also never of another size
    if (files::exists(folder.journal)) std::abort();
    return 0;
}
