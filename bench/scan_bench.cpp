// How long each editor's scan takes against reading the save: PageCacheFloor
// reads it as cat does, through one reused buffer, which is the real floor;
// ReadOnce reads it whole into a fresh buffer, as the scans once did. Each
// benchmark also counts the heap it takes: ExtraPeak is the most allocated
// at once during one scan above what was allocated before it, Kept what its
// result still holds at the end.
#include <benchmark/benchmark.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <map>
#include <new>
#include <random>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <span>

#include "InventorySave.h"
#include "SaveBuilder.h"
#include "items/Inventory.h"
#include "protagonist/Attributes.h"
#include "protagonist/SpecialNames.h"
#include "savefile/ByteSource.h"
#include "savefile/FileSystem.h"
#include "money/Money.h"
#include "savefile/SaveFile.h"
#include "savefile/modFunction.h"
#include "treasure/Treasures.h"

namespace fs = std::filesystem;

// Every allocation of the benchmark binary is counted: a size header ahead of
// each block, so the count needs nothing of the platform's allocator. Shared
// by all threads: a long scan's second half runs on a helper, and a block
// may be freed on another thread than took it.
namespace heap {
std::atomic<std::int64_t> current{0};
std::atomic<std::int64_t> peak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* take(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::int64_t now = current.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
                             static_cast<std::int64_t>(size);
    for (std::int64_t high = peak.load(std::memory_order_relaxed);
         now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed);) {
    }
    return block + kHeader;
}

void give(void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    current.fetch_sub(static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block)), std::memory_order_relaxed);
    std::free(block);
}
}  // namespace heap

void* operator new(std::size_t size) { return heap::take(size); }
void* operator new[](std::size_t size) { return heap::take(size); }
void operator delete(void* p) noexcept { heap::give(p); }
void operator delete[](void* p) noexcept { heap::give(p); }
void operator delete(void* p, std::size_t) noexcept { heap::give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::give(p); }

namespace {

// The heap one iteration takes above what stood before it, the largest over
// the run; call begin() first in the loop and end() last, with the results alive.
class HeapMeter {
public:
    explicit HeapMeter(benchmark::State& state) : state_(state) {}
    ~HeapMeter() {
        state_.counters["ExtraPeak"] = benchmark::Counter(static_cast<double>(extra_), benchmark::Counter::kDefaults,
                                                          benchmark::Counter::kIs1024);
        state_.counters["Kept"] =
            benchmark::Counter(static_cast<double>(kept_), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
        // The scans' buffers kept for the next scan, outside ExtraPeak once
        // the first scan has made them.
        state_.counters["Pool"] = benchmark::Counter(static_cast<double>(scan_buffers::keptBytes()),
                                                     benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    }
    void begin() {
        base_ = heap::current;
        heap::peak = base_;
    }
    void end() {
        extra_ = std::max(extra_, heap::peak - base_);
        kept_ = std::max(kept_, heap::current - base_);
    }

private:
    benchmark::State& state_;
    std::int64_t base_ = 0, extra_ = 0, kept_ = 0;
};

// Runs `scan` on the save at `path`, opened afresh each time as a window
// opens it, with its heap counted and its bytes per second.
template <class Scan>
void eachOpening(benchmark::State& state, const fs::path& path, Scan scan) {
    HeapMeter meter(state);
    for (auto _ : state) {
        meter.begin();
        auto save = SaveFile::open(path);
        if (!save) {
            state.SkipWithError("cannot open the save");
            break;
        }
        scan(*save);
        meter.end();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The benchmark's game folder, with its Save and Back-Up folders, made once.
// Writes are confined beneath it as after the program's folder check, so
// every opening for writing pays for the check of where its path leads.
const fs::path& gameFolder() {
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / "scan-bench 剑三";
        fs::create_directories(f / "Save");
        fs::create_directories(f / "Back-Up");
        files::confineWritesBeneath(f);
        return f;
    }();
    return folder;
}
fs::path savesFolder() { return gameFolder() / "Save"; }
fs::path backupFolder() { return gameFolder() / "Back-Up"; }

// One save per size, with noise and its only money block at the end of the
// window, so the scan walks every candidate.
const fs::path& saveOf(std::int64_t size) {
    static std::map<std::int64_t, fs::path> made;
    auto& path = made[size];
    if (path.empty()) {
        path = savesFolder() / ("scan-bench-" + std::to_string(size) + ".sav");
        SaveBuilder save(static_cast<std::size_t>(size));
        save.noise(11).moneyBlock(kMoneyScan.last(static_cast<std::int32_t>(size)), 200);
        save.writeTo(path);
    }
    return path;
}

// The floors' 1 MiB buffer, page-aligned as cat aligns its own: at the
// allocator's address, 16 bytes past a page, the system's copy into it took
// a quarter to a third longer.
std::span<char> pageAlignedBuffer() {
    constexpr std::size_t kSize = std::size_t{1} << 20, kPage = 4096;
    static std::vector<char> room(kSize + kPage);
    return {room.data() + (-reinterpret_cast<std::uintptr_t>(room.data()) & (kPage - 1)), kSize};
}

// Reads the save as cat does, passing each chunk read to touch(bytes, n).
template <class Touch>
void readAsCatDoes(benchmark::State& state, Touch touch) {
    const auto& path = saveOf(state.range(0));
    const std::span<char> buffer = pageAlignedBuffer();
    HeapMeter meter(state);
    for (auto _ : state) {
        meter.begin();
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("cannot open the save");
            break;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);  // straight into our buffer, as read(2) would
        std::size_t total = 0;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
            touch(buffer.data(), n);
            total += n;
        }
        std::fclose(file);
        if (total != static_cast<std::size_t>(state.range(0))) state.SkipWithError("short read");
        benchmark::DoNotOptimize(total);
        meter.end();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PageCacheFloor(benchmark::State& state) {
    readAsCatDoes(state, [](const char*, std::size_t) {});
}

// The least a scan that looks at every byte can cost: the same reads, and
// every byte read loaded once and or-ed, untested. The system's copy leaves
// the bytes where a first load is dear: at 64 MiB this alone took a third to
// two thirds more than the read.
void TouchFloor(benchmark::State& state) {
    readAsCatDoes(state, [](const char* bytes, std::size_t n) {
        std::size_t i = 0;
        unsigned seen = 0;
#if defined(__SSE2__)
        __m128i any = _mm_setzero_si128();
        for (; i + 64 <= n; i += 64) {
            const auto* at = reinterpret_cast<const __m128i*>(bytes + i);
            any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                                 _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3))));
        }
        seen = static_cast<unsigned>(_mm_movemask_epi8(any));
#endif
        for (; i < n; ++i) seen |= static_cast<unsigned char>(bytes[i]);
        benchmark::DoNotOptimize(seen);
    });
}

void ReadOnce(benchmark::State& state) {
    eachOpening(state, saveOf(state.range(0)), [&](const SaveFile& save) {
        ByteWindow all = save.readWindow(0, state.range(0));
        benchmark::DoNotOptimize(all.bytes().data());
    });
}

void MoneyScan(benchmark::State& state) {
    const auto length = static_cast<std::int32_t>(state.range(0));
    eachOpening(state, saveOf(state.range(0)), [&](const SaveFile& save) {
        const ScanResult r = forwardScan(save, length, kMoneyScan, kMoneyBlock);
        if (!r.found()) state.SkipWithError("no money block");
        benchmark::DoNotOptimize(r.offset);
    });
}

// The same candidates tested one by one, as the format describes the scan.
void MoneyScanEveryCandidate(benchmark::State& state) {
    const auto length = static_cast<std::int32_t>(state.range(0));
    eachOpening(state, saveOf(state.range(0)), [&](const SaveFile& save) {
        const std::int64_t last = kMoneyScan.last(length);
        const ByteWindow bytes = readCandidates(save, kMoneyScan.start, last, kMoneyBlock.size());
        std::int64_t found = -1;
        for (std::int64_t o = kMoneyScan.start; o <= last && found < 0; ++o)
            if (CheckMoneyPos(bytes, o)) found = o;
        benchmark::DoNotOptimize(found);
    });
}

// One save per size whose only stop value stands near offset 0, so the walk
// down covers the whole file; the noise's own stop values are scrubbed.
const fs::path& treasureSaveOf(std::int64_t size) {
    static std::map<std::int64_t, fs::path> made;
    auto& path = made[size];
    if (path.empty()) {
        path = savesFolder() / ("treasure-bench-" + std::to_string(size) + ".sav");
        SaveBuilder save(static_cast<std::size_t>(size));
        save.noise(13);
        for (std::int64_t p = 0; p + 1 < size; ++p)
            if (save.data()[p] == 0xF4 && save.data()[p + 1] == 0x2B) save.u8(p, 0xF5);
        save.u16(64, kTreasureScanStop).u16(size - 400, 954).u16(size - 300, 929);
        save.writeTo(path);
    }
    return path;
}

// The item window's load at its worst: the money block at the first
// candidate and the end marker at the last, so every byte between them is
// tested as an entry. `spacing` bytes apart stands one recovery entry: every
// 64 bytes lists about a million rows at 64 MiB, which shows the cost of a
// row; a spacing of a 64th of the window lists the few dozen a game holds.
const fs::path& inventorySaveOf(std::int64_t size, bool dense) {
    static std::map<std::pair<std::int64_t, bool>, fs::path> made;
    auto& path = made[{size, dense}];
    if (path.empty()) {
        path = savesFolder() /
               ("inventory-bench-" + std::to_string(size) + (dense ? "-dense" : "") + ".sav");
        const std::int64_t last = kInventoryScan.last(static_cast<std::int32_t>(size));
        const std::int64_t first = kInventoryScan.start + kEntriesFrom;
        const std::int64_t spacing = dense ? 64 : std::max<std::int64_t>(64, (last - first) / 64);
        SaveBuilder save(static_cast<std::size_t>(size));
        save.noise(12);
        putInventory(save, kInventoryScan.start, last, {});
        for (std::int64_t at = first; at + 4 <= last; at += spacing)
            putEntry(save, {at, static_cast<std::uint16_t>(621 + at % 48), static_cast<std::uint8_t>(at % 100)});
        save.writeTo(path);
    }
    return path;
}

void TreasureWalk(benchmark::State& state) {
    const auto length = static_cast<std::int32_t>(state.range(0));
    eachOpening(state, treasureSaveOf(state.range(0)), [&](const SaveFile& save) {
        const auto scan = scanTreasures(save, length);
        if (scan.status != TreasureScanStatus::Listed) state.SkipWithError("no stop value");
        benchmark::DoNotOptimize(scan.rows.size());
    });
}

// The load as the window runs it: open, both searches, every entry.
void itemLoad(benchmark::State& state, bool dense) {
    const auto length = static_cast<std::int32_t>(state.range(0));
    eachOpening(state, inventorySaveOf(state.range(0), dense), [&](const SaveFile& save) {
        const InventoryList list = scanInventory(save, length);
        if (list.rows.empty()) state.SkipWithError("no entries listed");
        benchmark::DoNotOptimize(list.rows.data());
    });
}

void ItemLoad(benchmark::State& state) { itemLoad(state, false); }
void ItemLoadDense(benchmark::State& state) { itemLoad(state, true); }

// The protagonist editors' save: the money block at the attribute window's
// last candidate with the record at its farthest places, and the name block
// at the name window's last candidate, so both searches walk everything.
const KnownValues kBenchKnown{0x12345678, 42, 100, 100, 0x2345};

const fs::path& protagonistSaveOf(std::int64_t size) {
    static std::map<std::int64_t, fs::path> made;
    auto& path = made[size];
    if (path.empty()) {
        path = savesFolder() / ("protagonist-bench-" + std::to_string(size) + ".sav");
        const auto length = static_cast<std::int32_t>(size);
        const std::int64_t block = kAttributeScan.last(length), e = block + 54 + 196;
        SaveBuilder save(static_cast<std::size_t>(size));
        save.noise(13).signature(block, kMoneyBlock);
        save.u32(e, static_cast<std::uint32_t>(kBenchKnown.experience)).u16(e + 4, 300);
        save.u8(e + 48, kBenchKnown.level).u16(e + 18, static_cast<std::uint16_t>(kBenchKnown.strength));
        save.signature(kNameScan.last(length), kNameBlock);
        save.writeTo(path);
    }
    return path;
}

void AttributeRecordSearch(benchmark::State& state) {
    const auto length = static_cast<std::int32_t>(state.range(0));
    eachOpening(state, protagonistSaveOf(state.range(0)), [&](const SaveFile& save) {
        const auto found = findAttributes(save, length, kBenchKnown);
        if (found.status != SearchStatus::Complete) state.SkipWithError("no attribute record");
        benchmark::DoNotOptimize(found.record.lStrPos);
    });
}

// The name window's load: the block search, then the name slots kept.
void NameScan(benchmark::State& state) {
    const auto length = static_cast<std::int32_t>(state.range(0));
    eachOpening(state, protagonistSaveOf(state.range(0)), [&](const SaveFile& save) {
        const NameBlock block = findNameBlock(save, length);
        if (block.status != ScanStatus::Found) state.SkipWithError("no name block");
        benchmark::DoNotOptimize(&block);
    });
}

// The slot choice's backup: the save copied beside itself, flushed and renamed
// over the previous copy.
void BackupCopy(benchmark::State& state) {
    const auto& path = saveOf(state.range(0));
    const fs::path backup = backupFolder() / ("scan-bench-" + std::to_string(state.range(0)) + ".sav");
    HeapMeter meter(state);
    for (auto _ : state) {
        meter.begin();
        if (!files::replaceWithCopy(path, backup)) state.SkipWithError("no copy");
        meter.end();
    }
    std::error_code ec;
    fs::remove(backup, ec);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

#ifndef _WIN32
// What any durable replacement of a file by a copy costs, done as cat and
// sync would do it: read through one reused 1 MiB buffer into a new file
// beside the target, flush it, rename it over the target and flush the
// folder. A copy has to write and flush, so this, not a read, is the floor
// BackupCopy is held to.
void CopyFloor(benchmark::State& state) {
    const auto& path = saveOf(state.range(0));
    const fs::path backup = backupFolder() / ("copy-floor-" + std::to_string(state.range(0)) + ".sav");
    const fs::path temporary = fs::path(backup) += ".new";
    const std::span<char> buffer = pageAlignedBuffer();
    for (auto _ : state) {
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool ok = in >= 0 && out >= 0;
        for (ssize_t n; ok && (n = ::read(in, buffer.data(), buffer.size())) > 0;)
            ok = ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
        ok = ok && ::fsync(out) == 0;
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        ok = ok && ::rename(temporary.c_str(), backup.c_str()) == 0;
        const int folder = ::open(backup.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && folder >= 0 && ::fsync(folder) == 0;
        if (folder >= 0) ::close(folder);
        if (!ok) {
            state.SkipWithError("no copy");
            break;
        }
    }
    std::error_code ec;
    fs::remove(backup, ec);
    fs::remove(temporary, ec);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
#endif

// The money scan of the largest save at other chunk sizes: what kScanChunk is chosen by.
void ScanChunk(benchmark::State& state) {
    const auto length = static_cast<std::int32_t>(state.range(0));
    eachOpening(state, saveOf(state.range(0)), [&](const SaveFile& save) {
        const ScanResult r = forwardScan(save, length, kMoneyScan, kMoneyBlock, state.range(1));
        if (!r.found()) state.SkipWithError("no money block");
        benchmark::DoNotOptimize(r.offset);
    });
}

// What a small save's scans cost before any byte is read: the open, which
// also asks the file's type and size, and the close.
void OpenSave(benchmark::State& state) {
    const auto& path = saveOf(state.range(0));
    for (auto _ : state) {
        auto save = SaveFile::open(path);
        if (!save) state.SkipWithError("cannot open the save");
        benchmark::DoNotOptimize(save->size());
    }
}

// A sparse save just past 2 GiB, the largest a recorded length reaches: the
// money scan reads all 2 GiB of it and finds nothing.
void SparseMoneyScan(benchmark::State& state) {
    const fs::path path = savesFolder() / "scan-bench-sparse.sav";
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, (std::uintmax_t{1} << 31) + 1);
    HeapMeter meter(state);
    for (auto _ : state) {
        meter.begin();
        auto save = SaveFile::open(path);
        const ScanResult r = forwardScan(*save, std::numeric_limits<std::int32_t>::max(), kMoneyScan, kMoneyBlock);
        if (r.status != ScanStatus::NotFound) state.SkipWithError("a money block in a sparse save");
        meter.end();
    }
    std::error_code ec;
    fs::remove(path, ec);
}

constexpr std::int64_t k64KiB = 64 << 10, k64MiB = 64 << 20;

}  // namespace

BENCHMARK(PageCacheFloor)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(TouchFloor)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadOnce)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(MoneyScan)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(MoneyScanEveryCandidate)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(TreasureWalk)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(ItemLoad)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(ItemLoadDense)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(AttributeRecordSearch)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(NameScan)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
#ifndef _WIN32
BENCHMARK(CopyFloor)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BackupCopy)->Arg(k64KiB)->Arg(k64MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSave)->Arg(k64KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(SparseMoneyScan)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanChunk)
    ->ArgsProduct({{k64MiB}, {64 << 10, 256 << 10, 1 << 20, 4 << 20}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
