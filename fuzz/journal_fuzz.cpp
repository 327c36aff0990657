// The journal as the next check finds it. Raw inputs: any bytes that decode
// must be a journal an edit here could write (places ascending and apart,
// inside the size, no more than the largest edit writes, a file the editor
// edits) and encode back to the same bytes. Built inputs: a save, places
// chosen anyhow (overlapping, out of order, past the end, empty, long), the
// journal an edit would leave for them, some of its new values on the save,
// the save's size or one byte changed since; the check must put the old bytes
// back exactly when the journal is well formed, names this save and the save
// still matches it byte for byte (compared here directly, not by its digest),
// and otherwise write nothing; and no journal it kept may be played back later.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzImage.h"
#include "FuzzSave.h"
#include "savefile/Journal.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeader = 6, kPlaceRecord = 5;
constexpr std::size_t kMaxSave = 1 << 13;

struct Folder {
    fs::path root = fuzzsave::scratchFolder() / fuzzsave::freshName("journal-fuzz");
    fs::path save = root / "Save" / "0.sav";
    fs::path journal = root / "Back-Up" / "0.sav.journal";
    SaveSelection selection;
    Folder() {
        fs::create_directories(save.parent_path());
        fs::create_directories(journal.parent_path());
        selection.GameFolder = files::utf8FromPath(root) + std::string(1, paths::kSeparator);
        selection.SaveFileName = "0.sav";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// A slot's save "<n>.sav", n from 0 to 98, or Fame.dat, letter case aside.
bool editedName(const std::string& name) {
    const std::string folded = files::foldAsciiCase(name);
    if (folded == "fame.dat") return true;
    for (int n = 0; n < 99; ++n)
        if (folded == std::to_string(n) + ".sav") return true;
    return false;
}

// The rules, written out again apart from the decoder.
bool wellFormed(const Journal& j) {
    if (!editedName(j.target) || j.size < 0 || j.places.size() > kJournalMostPlaces) return false;
    std::int64_t end = 0;
    std::size_t total = 0;
    for (const JournalPlace& p : j.places) {
        const auto length = static_cast<std::int64_t>(p.before.size());
        if (length < 1 || p.after.size() != p.before.size() || p.offset < end || p.offset > j.size - length) return false;
        end = p.offset + length;
        total += p.before.size();
    }
    return total <= kJournalMostBytes;
}

void raw(const std::uint8_t* data, std::size_t size) {
    const auto decoded = decodeJournal(std::span(data, size));
    if (!decoded) return;
    if (!wellFormed(*decoded)) std::abort();
    if (encodeJournal(*decoded) != std::vector<std::uint8_t>(data, data + size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    if ((data[0] & 1) == 0) {
        raw(data + 1, size - 1);
        return 0;
    }
    static Folder folder;
    static fuzzsave::Scratch save(folder.save);
    const std::size_t places = data[1] % 9;
    const std::size_t records = kHeader + places * kPlaceRecord;
    if (size < records) return 0;
    std::vector<std::uint8_t> original(data + records, data + size);
    if (original.size() > kMaxSave) return 0;
    const auto fileSize = static_cast<std::int64_t>(original.size());

    static const std::array<std::string, 5> names{"0.sav", "0.SAV", "evil.sav", "99.sav", "Fame.dat"};
    Journal j{names[data[2] % names.size()], fileSize + (data[0] & 2 ? static_cast<std::int8_t>(data[3]) % 3 : 0), {}, {}};
    std::vector<std::uint8_t> now = original;
    for (std::size_t i = 0; i < places; ++i) {
        const std::uint8_t* r = data + kHeader + i * kPlaceRecord;
        const std::int64_t offset = static_cast<std::int16_t>(fuzzimage::le(r, 2));
        const std::size_t length = r[2] == 0xFF ? kJournalMostBytes + 1 : r[2] % 40;
        JournalPlace p{offset, std::vector<std::uint8_t>(length), std::vector<std::uint8_t>(length)};
        for (std::size_t k = 0; k < length; ++k) {
            const std::int64_t at = offset + static_cast<std::int64_t>(k);
            const bool inside = at >= 0 && at < fileSize;
            p.before[k] = inside ? original[static_cast<std::size_t>(at)] : r[3];
            p.after[k] = static_cast<std::uint8_t>(r[3] + k);
            // The new value written, wholly or in part as a power cut may leave it.
            if (inside && (r[4] >> (k % 8) & 1)) now[static_cast<std::size_t>(at)] = p.after[k];
        }
        j.places.push_back(std::move(p));
    }
    if (const auto digest = outsideDigest(MemorySource(original), std::min(j.size, fileSize), j.places)) j.outside = *digest;
    if ((data[0] & 4) && !now.empty()) now[fuzzimage::le(data + 4, 2) % now.size()] ^= static_cast<std::uint8_t>(data[0] | 1);
    if ((data[0] & 8) && !now.empty()) now.pop_back();

    // Whether the save is still the one the journal was written for, with
    // every byte of every place old or new.
    bool matches = wellFormed(j) && files::foldAsciiCase(j.target) == "0.sav" && j.size == fileSize &&
                   static_cast<std::int64_t>(now.size()) == fileSize;
    std::vector<bool> inPlace(original.size(), false);
    for (const JournalPlace& p : j.places)
        for (std::size_t k = 0; matches && k < p.before.size(); ++k) {
            const auto at = static_cast<std::size_t>(p.offset) + k;
            inPlace[at] = true;
            matches = now[at] == p.before[k] || now[at] == p.after[k];
        }
    for (std::size_t at = 0; matches && at < original.size(); ++at) matches = inPlace[at] || now[at] == original[at];

    save.write(now);
    {
        auto file = files::File::createNew(folder.journal);
        if (!file || !file->write(0, encodeJournal(j))) std::abort();
    }
    folder.selection.SaveLength = static_cast<std::int32_t>(now.size());
    (void)recoverUnfinishedEdits(folder.selection);
    if (save.read() != (matches ? original : now)) std::abort();
    // Whatever journal stays is never played back onto this save.
    if (files::exists(folder.journal)) {
        (void)recoverUnfinishedEdits(folder.selection);
        if (save.read() != (matches ? original : now)) std::abort();
    }
    std::error_code ec;
    fs::remove(folder.journal, ec);
    fs::remove(staleJournalPath(folder.journal), ec);
    return 0;
}
