#pragma once
// The scan engine's walk through a run of records that has no directory: every
// byte offset of the run may start a record, and the run ends where a marker
// stands. A feature states its facts (which 16-bit values may open a record,
// which offsets hold one, how many bytes a record has, where the walk ends);
// the walk reads the save chunk by chunk, on two threads for a long one, and
// hands back the records with their bytes as read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "savefile/ByteSearch.h"
#include "savefile/ByteSource.h"
#include "savefile/SavePatch.h"
#include "savefile/modFunction.h"

// The longest record a walk keeps.
inline constexpr std::int64_t kLongestRecord = 8;

struct RecordFacts {
    // A record's 16-bit value at +0 lies in one of these; no other offset is offered to `place`.
    std::span<const bytesearch::ValueRange> codes;
    // A record's bytes from its offset: what `place` is shown and what the load keeps.
    std::int64_t size;
    // The place the record whose bytes are `held` takes, or kNotARecord. `held`
    // is shorter than `size` only where the save ends inside the record.
    int (*place)(std::span<const std::uint8_t> held);
    // With places, a record replaces the one the walk met before in its place;
    // with none, every record is kept.
    std::size_t places = 0;
};
inline constexpr int kNotARecord = -1;

struct WalkedRecord {
    std::int64_t offset;
    std::uint16_t value;  // the 16-bit value at +0
};

struct RecordWalk {
    ScanStatus status = ScanStatus::NothingToScan;  // Found: the walk's end marker stands at `end`
    std::int64_t end = -1;
    std::vector<WalkedRecord> records;  // ascending by offset
    LoadedBytes loaded;                 // every record's bytes, and the end marker's, as read
    [[nodiscard]] bool found() const { return status == ScanStatus::Found; }
};

// The candidates first .. last upwards, ending at the first where `end` stands
// (a record there is still a record).
[[nodiscard]] RecordWalk walkUp(WindowReader& reader, std::int64_t first, std::int64_t last, const RecordFacts& facts,
                                const Signature& end, std::int64_t chunk = kScanChunk);

// The offsets start, start - 1, ..., 0 downwards, ending at the first where
// the 16-bit value `stop` stands. A value that would lie past the save's end is
// no value; the walk reads nothing below offset 0.
[[nodiscard]] RecordWalk walkDown(const ByteSource& source, std::int64_t start, const RecordFacts& facts,
                                  std::uint16_t stop, std::int64_t chunk = kScanChunk);
