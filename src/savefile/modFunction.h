#pragma once
// The scanning routines every editor shares: a save has no directory, so each
// record is found by a byte signature at candidate offsets inside a window
// derived from the save's recorded length.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "savefile/ByteSearch.h"
#include "savefile/ByteSource.h"
#include "savefile/ByteWindow.h"
#include "savefile/SaveFile.h"

// A record's signature: 32-bit little-endian values standing at +0, +4, +8,
// ... of the record. This table is the one definition of each signature; the
// check that tests it and the scan's fast pre-filter are both derived from it.
struct Signature {
    std::span<const std::uint32_t> values;
    [[nodiscard]] constexpr std::int64_t size() const { return 4 * static_cast<std::int64_t>(values.size()); }
};

// The bytes a signature stands as in a save: each value little-endian, in
// order. The scan's pre-filter, the test fixtures and the fuzz targets all
// take a signature's bytes from here.
[[nodiscard]] std::vector<std::uint8_t> signatureBytes(const Signature& signature);

// Compares the signature's values at offset, offset + 4, ... in order and
// stops at the first that differs (or that lies past the bytes held).
[[nodiscard]] bool signatureAt(const ByteWindow& bytes, std::int64_t offset, const Signature& signature);

// The money block opens with four 32-bit values: 0, 0, 4561, 1.
inline constexpr std::array<std::uint32_t, 4> kMoneyBlockValues{0, 0, 4561, 1};
inline constexpr Signature kMoneyBlock{kMoneyBlockValues};

// Candidates run from `start` to the recorded length - margin - 1.
struct ScanWindow {
    std::int64_t start;
    std::int64_t margin;
    [[nodiscard]] std::int64_t last(std::int32_t saveLength) const { return saveLength - margin - 1; }
};

enum class ScanStatus {
    Found,          // `offset` is the lowest candidate that matched
    NotFound,       // every candidate was tested, up to the last; the caller reports it
    NothingToScan,  // the window is empty (a short save, or no length recorded): silent
};

struct ScanResult {
    ScanStatus status;
    std::int64_t offset = -1;
    [[nodiscard]] bool found() const { return status == ScanStatus::Found; }
};

// Tests the candidates first, first + 1, ..., last against bytes already read,
// exactly as signatureAt would one by one. A candidate whose signature would
// reach past the bytes held does not match.
[[nodiscard]] ScanResult findForward(const ByteWindow& bytes, std::int64_t first, std::int64_t last,
                                     const Signature& signature);

// findForward on bytes already read, whose one pass also gathers in `values`,
// ascending, every offset o of [first, valuesLast] up to the match whose
// 16-bit value lies in one of `ranges`.
[[nodiscard]] ScanResult findForwardGathering(const ByteWindow& bytes, std::int64_t first, std::int64_t last,
                                              const Signature& signature,
                                              std::span<const bytesearch::ValueRange> ranges,
                                              std::int64_t valuesLast, std::vector<std::int64_t>& values);

// The same over a source, read `chunk` candidates at a time into one buffer
// with the signature's size less one byte of overlap, so a match across two
// chunks is still seen. Where the source ends no later candidate can match.
[[nodiscard]] ScanResult findForward(const ByteSource& source, std::int64_t first, std::int64_t last,
                                     const Signature& signature, std::int64_t chunk = kScanChunk);
// The same through the caller's reader, whose window then holds the chunk
// of the match and, where the file has them, `reach` bytes from each
// candidate on (the signature's size when less), for the record that follows.
[[nodiscard]] ScanResult findForward(WindowReader& reader, std::int64_t first, std::int64_t last,
                                     const Signature& signature, std::int64_t reach, std::int64_t chunk = kScanChunk);

// The bytes needed to test every candidate first..last of a signature of
// `patternSize` bytes, read from the file in one go.
[[nodiscard]] ByteWindow readCandidates(const SaveFile& save, std::int64_t first, std::int64_t last,
                                        std::int64_t patternSize);

// Scans the window's candidates chunk by chunk.
[[nodiscard]] ScanResult forwardScan(const ByteSource& save, std::int32_t saveLength, ScanWindow window,
                                     const Signature& signature, std::int64_t chunk = kScanChunk);
[[nodiscard]] ScanResult forwardScan(WindowReader& reader, std::int32_t saveLength, ScanWindow window,
                                     const Signature& signature, std::int64_t reach, std::int64_t chunk = kScanChunk);

// True when the money-block signature stands at `offset`.
[[nodiscard]] bool CheckMoneyPos(const ByteWindow& bytes, std::int64_t offset);

// Where the money command looks for the block, and where the money stands in
// it: 4 bytes, least significant first. Below the features, as the money
// command and the backup history both read it.
inline constexpr ScanWindow kMoneyScan{57000, 4096};
inline constexpr std::int64_t kMoneyAt = 53;

// The money a whole save held in memory shows, found as the money command
// finds it; nullopt when there is no block or its money lies past the end.
[[nodiscard]] std::optional<std::uint32_t> moneyIn(std::span<const std::uint8_t> save);

// The inventory ends with a 12-byte marker, 33 00 33 00 00 20 32 00 35 00 35 00.
inline constexpr std::array<std::uint32_t, 3> kItemEndValues{0x00330033, 0x00322000, 0x00350035};
inline constexpr Signature kItemEnd{kItemEndValues};

// True when the inventory end marker stands at `offset`.
[[nodiscard]] bool CheckItemEnd(const ByteWindow& bytes, std::int64_t offset);

// The item window and the magic-treasure window keep, beside their list box,
// one element per row: element i always describes the entry of row i. AddPos
// appends the element for a new last row, made from the entry's offset.
template <class List>
void AddPos(List& list, std::int32_t offset) {
    list.push_back(typename List::value_type{offset});
}
