#include "savefile/RecordWalk.h"

#include <algorithm>
#include <array>
#include <optional>

#include "savefile/WalkHalves.h"

namespace {

// The most offsets a downward walk's search meets before they are offered.
constexpr std::size_t kBatch = 64;

// The record met last in one place, with its bytes as read.
struct Slot {
    std::int64_t offset = -1;
    std::uint16_t value = 0;
    std::array<std::uint8_t, kLongestRecord> bytes{};
    std::size_t held = 0;
};

// What one half of a walk gathered, in the order the walk met it.
struct Part {
    std::vector<WalkedRecord> records;  // without places
    LoadedBytes loaded;                 // the records' bytes without places, and the end marker's
    std::vector<Slot> slots;            // with places: one per place
    std::optional<std::int64_t> end;
};

// Offers the offset, whose 16-bit value `bytes` holds, to the feature.
void offer(const RecordFacts& facts, const ByteWindow& bytes, std::int64_t offset, Part& part) {
    const auto held = static_cast<std::size_t>(std::min(facts.size, bytes.end() - offset));
    const std::span<const std::uint8_t> record = bytes.bytes().subspan(static_cast<std::size_t>(offset - bytes.base()), held);
    const int place = facts.place(record);
    if (place == kNotARecord) return;
    const auto value = static_cast<std::uint16_t>(record[0] | record[1] << 8);
    if (facts.places == 0) {
        part.records.push_back({offset, value});
        part.loaded.keep(offset, record, facts.size);
        return;
    }
    if (part.slots.empty()) part.slots.resize(facts.places);
    Slot& slot = part.slots[static_cast<std::size_t>(place)];
    slot.offset = offset;
    slot.value = value;
    slot.held = held;
    std::copy(record.begin(), record.end(), slot.bytes.begin());
}

// The two halves' parts as one walk through every chunk in turn gathers them.
Part joined(WalkHalves<Part>&& halves) {
    Part part = std::move(halves.first);
    if (!halves.second) return part;
    Part& later = *halves.second;
    part.records.insert(part.records.end(), later.records.begin(), later.records.end());
    part.loaded.append(later.loaded);
    if (part.slots.empty()) part.slots = std::move(later.slots);
    for (std::size_t i = 0; i < later.slots.size(); ++i)
        if (later.slots[i].offset >= 0) part.slots[i] = later.slots[i];
    part.end = later.end;
    return part;
}

RecordWalk notFound() {
    RecordWalk walk;
    walk.status = ScanStatus::NotFound;
    return walk;
}

// The walk's outcome, records ascending by offset.
RecordWalk finished(const RecordFacts& facts, Part&& part, bool downwards) {
    if (!part.end) return notFound();
    RecordWalk walk{ScanStatus::Found, *part.end, std::move(part.records), std::move(part.loaded)};
    if (downwards) std::ranges::reverse(walk.records);
    // The places' records by offset, sorted where they stand: a place never
    // met (offset -1) sorts first.
    std::ranges::sort(part.slots, {}, &Slot::offset);
    const auto met = std::ranges::find_if(part.slots, [](const Slot& slot) { return slot.offset >= 0; });
    const auto count = static_cast<std::size_t>(part.slots.end() - met);
    walk.records.reserve(walk.records.size() + count);
    walk.loaded.reserve(count, count * static_cast<std::size_t>(facts.size));
    for (auto slot = met; slot != part.slots.end(); ++slot) {
        walk.records.push_back({slot->offset, slot->value});
        walk.loaded.keep(slot->offset, std::span(slot->bytes).first(slot->held), facts.size);
    }
    return walk;
}

}  // namespace

RecordWalk walkUp(WindowReader& reader, std::int64_t first, std::int64_t last, const RecordFacts& facts,
                  const Signature& end, std::int64_t chunk) {
    if (last < first) return {};
    // No byte stands below offset 0, so candidates there all fail.
    first = std::max<std::int64_t>(first, 0);
    if (last < first) return notFound();
    chunk = std::max<std::int64_t>(chunk, 1);
    const std::int64_t reach = std::max(facts.size, end.size());
    const auto step = [&](WindowReader& r, std::int64_t k, Part& part) {
        thread_local std::vector<std::int64_t> candidates;
        const std::int64_t from = first + k * chunk;
        const std::int64_t to = std::min(last, from + chunk - 1);
        const ByteWindow& bytes = r.read(from, to - from + reach);
        // One pass finds the end marker and the offsets up to it whose value may open a record.
        const ScanResult found = findForwardGathering(bytes, from, to, end, facts.codes, to, candidates);
        for (const std::int64_t at : candidates) offer(facts, bytes, at, part);
        if (found.found()) {
            part.end = found.offset;
            part.loaded.keep(bytes, found.offset, end.size());
        }
        // Where the source ends before this chunk's last candidate, no later one can match.
        return found.found() || bytes.end() < to + end.size();
    };
    return finished(facts, joined(walkInHalves<Part>(reader, (last - first) / chunk + 1, step)), false);
}

RecordWalk walkDown(const ByteSource& source, std::int64_t start, const RecordFacts& facts, std::uint16_t stop,
                    std::int64_t chunk) {
    if (start < 0) return notFound();
    chunk = std::max<std::int64_t>(chunk, 1);
    WindowReader reader(source);
    // The walk's bytes run up to the end of a record at its start, clipped to
    // the file. Reading its top chunk tells whether the file ends below: only
    // then is its size asked, and the walk's first read finds that chunk read.
    std::int64_t top = start + std::max<std::int64_t>(facts.size, 2);
    const std::int64_t topLow = std::max<std::int64_t>(0, start - chunk + 1);
    if (reader.read(topLow, top - topLow).end() < top) {
        const auto size = source.size();
        if (!size) return notFound();
        top = std::min(top, *size);
    }
    // The highest offset whose value the file holds.
    const std::int64_t highest = std::min(start, top - 2);

    std::array<bytesearch::ValueRange, 8> ranges{};
    const std::size_t count = std::min(facts.codes.size(), ranges.size() - 1);
    std::copy_n(facts.codes.begin(), count, ranges.begin());
    ranges[count] = {static_cast<std::uint8_t>(stop >> 8), static_cast<std::uint8_t>(stop), 0};
    const std::span<const bytesearch::ValueRange> sought(ranges.data(), count + 1);

    const auto step = [&](WindowReader& r, std::int64_t k, Part& part) {
        const std::int64_t high = highest - k * chunk;
        const std::int64_t low = std::max<std::int64_t>(0, high - chunk + 1);
        const ByteWindow& bytes = r.read(low, std::min(high + facts.size, top) - low);
        // Fewer bytes only where the file was cut since the walk began.
        const std::int64_t from = std::min(high, bytes.end() - 2);
        if (from < low) return false;
        const std::uint8_t* held = bytes.bytes().data();
        // The search only notes the offsets it meets, a batch at a time, and
        // the feature is offered them after it: a call inside the search (the
        // feature's `place`) would make it keep its vectors in memory rather
        // than in registers.
        std::array<std::size_t, kBatch> seen;
        for (auto n = static_cast<std::size_t>(from - low + 1); n > 0;) {
            std::size_t taken = 0;
            bool stopped = false;
            bytesearch::forEachValueDescending(held, n, sought, [&](std::size_t i) {
                seen[taken++] = i;
                stopped = (held[i] | held[i + 1] << 8) == stop;
                return stopped || taken == kBatch;
            });
            for (std::size_t j = 0; j < taken; ++j) offer(facts, bytes, low + static_cast<std::int64_t>(seen[j]), part);
            if (stopped) {
                part.end = low + static_cast<std::int64_t>(seen[taken - 1]);
                return true;
            }
            if (taken < kBatch) break;
            n = seen[taken - 1];
        }
        return false;
    };
    const std::int64_t chunks = highest < 0 ? 0 : highest / chunk + 1;
    return finished(facts, joined(walkInHalves<Part>(reader, chunks, step)), true);
}
