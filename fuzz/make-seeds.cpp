// Writes the fuzz targets' starting inputs, one folder per target, built with
// the tests' save builder: records where the editors look first and last,
// just outside their windows, and cut short. A fuzzer left to find a 12-byte
// signature by itself spends most of a run short of every record.
//
//   make-seeds FOLDER   writes FOLDER/<target>/<case> for every target
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "InventorySave.h"
#include "SaveBuilder.h"
#include "items/Inventory.h"
#include "catalogue/ItemCatalogue.h"
#include "protagonist/Attributes.h"
#include "protagonist/SpecialNames.h"
#include "savefile/Journal.h"
#include "treasure/Treasures.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

fs::path g_out;

void seed(const std::string& target, const std::string& name, const Bytes& header, const Bytes& body) {
    Bytes input = header;
    input.insert(input.end(), body.begin(), body.end());
    const fs::path folder = g_out / target;
    fs::create_directories(folder);
    writeFileBytes(folder / name, input);
}

// The save's bytes from `from` on: the fuzz targets put their own prefix below.
Bytes tail(const SaveBuilder& save, std::int64_t from) {
    return {save.data().begin() + from, save.data().end()};
}

void le(Bytes& b, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// scan_fuzz: 6 header bytes (window base, first, span, signature, splice); the rest is the window's bytes.
void scanSeeds() {
    const Signature* const signatures[] = {&kMoneyBlock, &kItemEnd, &kNameBlock};
    constexpr std::int64_t kBase = 4, kSpan = 200;
    for (std::uint8_t s = 0; s < 3; ++s) {
        const auto width = signatures[s]->size();
        struct Place {
            const char* name;
            std::int64_t at;  // in the body; -1 for none
            std::int64_t length;
        };
        const std::int64_t full = kSpan + width + 8;
        for (const Place& p : {Place{"first", 0, full}, Place{"last", kSpan, full}, Place{"past-last", kSpan + 1, full},
                               Place{"cut-short", kSpan, kSpan + width - 1}, Place{"none", -1, full}}) {
            SaveBuilder body(static_cast<std::size_t>(p.length));
            body.noise(s + 1u);
            if (p.at >= 0 && p.at + width <= p.length) body.signature(p.at, *signatures[s]);
            if (p.at >= 0 && p.at + width > p.length) {
                const Bytes image = signatureBytes(*signatures[s]);
                body.bytes(p.at, std::span(image.data(), static_cast<std::size_t>(p.length - p.at)));
            }
            const Bytes header{kBase, 0, kSpan & 0xFF, kSpan >> 8, static_cast<std::uint8_t>(s << 1), 0};
            seed("scan_fuzz", "sig" + std::to_string(s) + "-" + p.name, header, body.data());
        }
    }
}

// number_fuzz: a byte choosing the range, then the text.
void numberSeeds() {
    const char* const texts[] = {"0", "255", "256", "-1", "32767", "-32768", "2147483647", "2147483648", "-2147483648",
                                 "99999999999999999999", " 12 ", "+7", "-0", "3.5", "2.4999", "1e3", "0x10", "abc",
                                 "", " ", "１２３", "－５", "1,000", "07", "1\t", "\xe3\x80\x80\x35"};
    int n = 0;
    for (const char* text : texts) {
        for (std::uint8_t range = 0; range < 4; ++range) {
            Bytes body(text, text + std::char_traits<char>::length(text));
            seed("number_fuzz", "text" + std::to_string(n) + "-range" + std::to_string(range), {range}, body);
        }
        ++n;
    }
}

// treasure_fuzz: 12 header bytes (recorded length, rows to write, planted
// values); the rest is the whole save.
void treasureSeeds() {
    constexpr std::size_t kLength = 1200;
    constexpr std::int64_t kFirst = kLength - kTreasureScanBelowEnd;  // where the walk down starts
    struct Case {
        const char* name;
        std::int64_t stop;  // -1 for none
        std::vector<std::pair<std::int64_t, std::uint16_t>> entries;
        std::uint8_t mode;  // 0: the file's length, 1: beyond it, 2: short of it
    };
    const Case cases[] = {
        {"listed", 100, {{400, 929}, {600, 930}, {800, 931}}, 0},
        {"repeated", 100, {{300, 933}, {500, 933}, {700, 934}}, 0},
        {"stop-first", kFirst, {}, 0},
        {"entry-first", 100, {{kFirst, 935}}, 0},
        {"no-stop", -1, {{400, 929}}, 0},
        {"stop-at-zero", 0, {{200, 937}}, 0},
        {"length-beyond", 100, {{400, 940}}, 1},
        {"length-short", 100, {{400, 941}, {kFirst - 3, 943}}, 2},
        {"not-treasures", 100, {{400, 942}, {500, 951}, {600, 958}}, 0},
    };
    for (const Case& c : cases) {
        SaveBuilder save(kLength);
        save.noise(7);
        for (const auto& [at, code] : c.entries) save.u16(at, code).u16(at + kExperienceAt, 1);
        if (c.stop >= 0) save.u16(c.stop, kTreasureScanStop);
        // Every row chosen; the planted treasures go where the case has its own.
        Bytes header{c.mode, 40, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
        seed("treasure_fuzz", c.name, header, save.data());
    }
}

// inventory_fuzz: 6 header bytes (recorded length, picks); the body starts at 56990.
void inventorySeeds() {
    constexpr std::int64_t kBodyAt = 56990;
    constexpr std::int32_t kLength = 61000;
    constexpr std::int64_t kLast = kLength - 3073;  // the last candidate of both searches
    const std::int64_t entries = kInventoryScan.start + kEntriesFrom;
    struct Case {
        const char* name;
        std::int64_t money;  // -1 for none
        std::int64_t end;    // -1 for none
        std::vector<EntryBytes> entries;
        std::uint8_t mode;
    };
    const std::int16_t first = ItemCatalogue::kFirstRecoveryCode, last = ItemCatalogue::kLastRecoveryCode;
    const Case cases[] = {
        {"entries", kInventoryScan.start, entries + 40,
         {{entries, static_cast<std::uint16_t>(first), 3},
          {entries + 4, static_cast<std::uint16_t>(last), 99},
          {entries + 9, 640, 1},
          {entries + 12, 669, 5},
          {entries + 16, 630, 100},
          {entries + 20, 631, 2, 1}},
         0},
        {"money-last", kLast - 400, kLast, {{kLast - 400 + kEntriesFrom, 650, 9}}, 0},
        {"end-right-after", kInventoryScan.start, entries, {{entries, 621, 1}}, 0},
        {"no-end", kInventoryScan.start, -1, {{entries, 622, 1}}, 0},
        {"no-money", -1, entries + 8, {}, 0},
        {"length-beyond", kInventoryScan.start, entries + 8, {{entries, 623, 4}}, 1},
        {"length-short", kInventoryScan.start, kLast - 8, {{kLast - 12, 624, 4}}, 2},
    };
    for (const Case& c : cases) {
        SaveBuilder save(kLength, 0x5A);
        if (c.money >= 0 && c.end >= 0) {
            putInventory(save, c.money, c.end, c.entries);
        } else {
            if (c.money >= 0) save.moneyBlock(c.money, 500);
            if (c.end >= 0) save.signature(c.end, kItemEnd);
            for (const EntryBytes& e : c.entries) putEntry(save, e);
        }
        seed("inventory_fuzz", c.name, {c.mode, 4, 0, 0, 7, 3}, tail(save, kBodyAt));
    }
}

// attribute_fuzz: 28 header bytes (recorded length, the five known values,
// typed entries); the body starts at the attribute scan's first candidate.
void attributeSeeds() {
    constexpr std::int32_t kLength = 62000;
    constexpr std::int64_t kLast = kLength - kAttributeScan.margin - 1;
    struct Case {
        const char* name;
        std::int64_t block;
        std::int32_t experience;
        std::int16_t life;
        bool typed;
    };
    const Case cases[] = {
        {"first", kAttributeScan.start, 40000, 300, false},
        {"last", kLast, 40000, 300, false},
        {"one-byte-exp", 57300, 200, 300, false},
        {"two-byte-exp", 57300, 3000, 100, false},
        {"negative-exp", 57300, -5, 300, false},
        {"typed", 57300, 40000, 300, true},
    };
    for (const Case& c : cases) {
        const KnownValues known{c.experience, 17, 120, 90, 33};
        SaveBuilder save(kLength, 0xEE);
        save.signature(c.block, kMoneyBlock);
        const std::int64_t e = c.block + 54 + 30;
        if (e + 64 <= kLength) {
            save.u32(e, static_cast<std::uint32_t>(known.experience))
                .u16(e + 4, static_cast<std::uint16_t>(c.life))
                .u16(e + 6, 45)
                .u16(e + 8, 60)
                .u16(e + 10, 612)
                .u8(e + 36, known.level)
                .u16(e + 13, static_cast<std::uint16_t>(known.strength))
                .u16(e + 15, 44)
                .u16(e + 17, 55)
                .u16(e + 19, 66);
        }
        Bytes header(28, 0);
        header[2] = c.typed ? 2 : 0;
        le(header, 5, static_cast<std::uint32_t>(known.experience), 4);
        header[9] = known.level;
        le(header, 10, static_cast<std::uint16_t>(known.maxSpirit), 2);
        le(header, 12, static_cast<std::uint16_t>(known.maxStamina), 2);
        le(header, 14, static_cast<std::uint16_t>(known.strength), 2);
        for (std::size_t i = 16; i < header.size(); ++i) header[i] = static_cast<std::uint8_t>(i * 37);
        seed("attribute_fuzz", c.name, header, tail(save, kAttributeScan.start));
    }
}

// name_fuzz: 6 header bytes (recorded length, protagonist, name); the body
// starts at the name scan's first candidate.
void nameSeeds() {
    constexpr std::int32_t kLength = 61000;
    constexpr std::int64_t kLast = kLength - kNameScan.margin - 1;
    struct Case {
        const char* name;
        std::int64_t block;  // -1 for none
        std::uint8_t protagonist;
        std::uint16_t lengthDelta = 0;  // the recorded length beyond the file's
    };
    const Case cases[] = {
        {"first", kNameScan.start, 0},
        {"last", kLast, 3},
        {"past-last", kLast + 1, 2},
        {"slot-past-end", kLength - 20, 3, 2100},
        {"none", -1, 1},
        {"no-protagonist", kNameScan.start, 4},
    };
    for (const Case& c : cases) {
        SaveBuilder save(kLength);
        save.noise(3);
        if (c.block >= 0) save.signature(c.block, kNameBlock);
        const Bytes header{static_cast<std::uint8_t>(c.lengthDelta), static_cast<std::uint8_t>(c.lengthDelta >> 8),
                           static_cast<std::uint8_t>((c.protagonist + 1) << 1), 0, 0, 5};
        seed("name_fuzz", c.name, header, tail(save, kNameScan.start));
    }
}

// patch_fuzz: 3 header bytes (patchSave or applyWrites, the counts of write
// and run records), 8 bytes per write record (where, width, value), 5 per
// kept run (where, which bytes, length); the rest is the whole save.
void patchSeeds() {
    struct Write {
        std::uint8_t mode;  // see addWrites in patch_fuzz
        std::uint16_t n;
        std::uint8_t width;  // 0, 1, 2: 1, 2, 4 bytes; from 0x80 on: (b & 0x7F) - 8
        std::uint32_t value = 0x12345678;
    };
    struct Run {
        std::uint8_t mode;  // offset: % 3; bytes kept: / 3 % 3 (as they stand, changed, not held)
        std::uint16_t n;
        std::int8_t length;
    };
    struct Case {
        const char* name;
        std::uint8_t flags;
        std::vector<Write> writes;
        std::vector<Run> runs;
        std::size_t size = 256;
    };
    const Case cases[] = {
        {"one-write", 0, {{0, 10, 1}}, {}},
        {"through-the-path", 1, {{0, 10, 2}}, {{0, 8, 12}}},
        {"following-on", 0, {{0, 5, 2}, {5, 0, 1}, {5, 0, 0}}, {}},
        {"overlapping", 0, {{0, 8, 2}, {0, 10, 1}}, {}},
        {"across-the-end", 0, {{0, 3, 0}, {1, 1, 2}}, {}},
        {"before-the-start", 1, {{2, 0, 0}}, {}},
        {"far-away", 0, {{4, 1, 2}, {5, 0, 2}, {12, 3, 1}}, {}},
        {"no-width", 0, {{0, 4, 0x80}, {0, 4, 0x88}, {0, 4, 0x8B}}, {}},
        {"long-run", 0, {{6, 1099, 2}}, {}, 8192},
        {"kept-stands", 0, {{0, 20, 2}}, {{0, 16, 8}, {2, 0, 0}}},
        {"kept-changed", 1, {{0, 20, 2}}, {{3, 16, 8}}},
        {"kept-not-held", 0, {{0, 20, 2}}, {{6, 16, 4}}},
        {"kept-past-the-end", 0, {{0, 20, 2}}, {{1, 2, 8}}},
        {"nothing-to-write", 1, {}, {{3, 16, 8}}},
    };
    for (const Case& c : cases) {
        Bytes header{c.flags, static_cast<std::uint8_t>(c.writes.size()), static_cast<std::uint8_t>(c.runs.size())};
        for (const Write& w : c.writes) {
            const Bytes record{w.mode,
                               static_cast<std::uint8_t>(w.n),
                               static_cast<std::uint8_t>(w.n >> 8),
                               w.width,
                               static_cast<std::uint8_t>(w.value),
                               static_cast<std::uint8_t>(w.value >> 8),
                               static_cast<std::uint8_t>(w.value >> 16),
                               static_cast<std::uint8_t>(w.value >> 24)};
            header.insert(header.end(), record.begin(), record.end());
        }
        for (const Run& r : c.runs) {
            const Bytes record{r.mode, static_cast<std::uint8_t>(r.n), static_cast<std::uint8_t>(r.n >> 8),
                               static_cast<std::uint8_t>(r.length), 5};
            header.insert(header.end(), record.begin(), record.end());
        }
        SaveBuilder save(c.size);
        save.noise(11);
        seed("patch_fuzz", c.name, header, save.data());
    }
}

// journal_fuzz: 0x00 and a whole journal (raw), or 6 header bytes (mode,
// place count, name, size change, changed byte) and 5 per place (offset,
// length, new value, which bytes were written) before the save.
void journalSeeds() {
    const Journal journals[] = {
        {"0.sav", 300, {{200, {1, 2}, {3, 4}}, {210, {5}, {6}}}, {}},
        {"Fame.dat", 1002, {{4, Bytes(998, 0), Bytes(998, 20)}}, {}},
        {"98.SAV", 10, {}, {}},
    };
    int n = 0;
    for (const Journal& j : journals) seed("journal_fuzz", "raw-" + std::to_string(n++), {0}, encodeJournal(j));
    const Bytes save = SaveBuilder(300, 0x21).data();
    seed("journal_fuzz", "half-written", {1, 2, 0, 0, 0, 0, 100, 0, 4, 9, 0x05, 200, 0, 2, 7, 0xFF}, save);
    seed("journal_fuzz", "changed-since", {5, 1, 0, 0, 50, 0, 100, 0, 4, 9, 0xFF}, save);
    seed("journal_fuzz", "overlapping", {1, 2, 0, 0, 0, 0, 100, 0, 4, 9, 0xFF, 102, 0, 4, 9, 0xFF}, save);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-seeds FOLDER\n");
        return 2;
    }
    g_out = argv[1];
    scanSeeds();
    numberSeeds();
    treasureSeeds();
    inventorySeeds();
    attributeSeeds();
    nameSeeds();
    patchSeeds();
    journalSeeds();
    return 0;
}
