// The attribute search and the write that follows it, over arbitrary bytes
// and a recorded length larger, equal or smaller than the file, the search's
// chunks of any size finding the same record: no read
// outside the file, the file never changes size, nothing is written when the
// search stops or a value is refused, and values written back as they were
// read leave the record as it was (but for the experience's upper bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSave.h"
#include "protagonist/Attributes.h"

namespace {

constexpr std::size_t kHeader = 28;

// The entries as the window holds them after loading, untouched.
AttributeEntries asRead(const AttributeSearch& s, const KnownValues& known) {
    AttributeEntries e;
    e.level = *s.level;
    e.experience = std::to_string(known.experience);
    e.life = std::to_string(s.lifeAndEnergy->life);
    e.maxLife = std::to_string(s.lifeAndEnergy->maxLife);
    e.spirit = sliderFor(known.maxSpirit, s.lifeAndEnergy->spirit).value;
    e.stamina = sliderFor(known.maxStamina, s.lifeAndEnergy->stamina).value;
    e.strength = std::to_string(s.abilities->strength);
    e.endurance = std::to_string(s.abilities->endurance);
    e.wisdom = std::to_string(s.abilities->wisdom);
    e.agility = std::to_string(s.abilities->agility);
    return e;
}

// Entries typed by anyone: numbers that may lie outside their fields.
AttributeEntries typed(const std::uint8_t* d) {
    auto n = [d](int at) { return std::to_string(static_cast<std::int32_t>(fuzzsave::le({d + at, d + at + 4}, 0, 4)) >> (d[at] % 24)); };
    AttributeEntries e;
    e.level = static_cast<int>(d[0]) * (d[1] % 3);
    e.experience = n(0);
    e.life = n(1);
    e.maxLife = n(2);
    e.spirit = static_cast<std::int16_t>(d[3] | d[4] << 8);
    e.stamina = static_cast<std::int16_t>(d[5] | d[6] << 8) * (1 + d[7] % 2);
    e.strength = n(4);
    e.endurance = n(5);
    e.wisdom = n(6);
    e.agility = n(7);
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const std::uint8_t* h = data;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kAttributeScan.start), 0);
    bytes.insert(bytes.end(), data + kHeader, data + size);
    const auto payload = size - kHeader;
    // The money block, spliced in where the header says, so the search gets past it.
    const std::vector<std::uint8_t> signature = signatureBytes(kMoneyBlock);
    if ((h[2] & 1) && payload >= signature.size()) {
        const std::size_t at = kAttributeScan.start + (h[3] | h[4] << 8) % (payload - signature.size() + 1);
        std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const auto fileSize = static_cast<std::int32_t>(bytes.size());
    const std::int32_t saveLength = fileSize + static_cast<std::int16_t>(h[0] | h[1] << 8) % 6000;

    KnownValues known;
    known.experience = static_cast<std::int32_t>(fuzzsave::le({h + 5, h + 9}, 0, 4));
    known.level = h[9];
    known.maxSpirit = static_cast<std::int16_t>(h[10] | h[11] << 8);
    known.maxStamina = static_cast<std::int16_t>(h[12] | h[13] << 8);
    known.strength = static_cast<std::int16_t>(h[14] | h[15] << 8);

    fuzzsave::write(bytes);
    auto save = SaveFile::open(fuzzsave::path());
    if (!save) std::abort();
    const AttributeSearch search = findAttributes(*save, saveLength, known);
    if (fuzzsave::read() != bytes) std::abort();  // the search never writes
    // The same search read in small chunks from memory.
    const AttributeSearch chunked = findAttributes(MemorySource(bytes), saveLength, known, 1 + (h[3] ^ h[10]) % 61);
    if (chunked.status != search.status || chunked.record.lExpPos != search.record.lExpPos ||
        chunked.record.lLevelPos != search.record.lLevelPos || chunked.record.lStrPos != search.record.lStrPos)
        std::abort();
    if (search.status != SearchStatus::Complete) return 0;

    const bool writeBack = (h[2] & 2) == 0;
    const WritePlan plan = planAttributeWrite(search.record, writeBack ? asRead(search, known) : typed(h + 16));
    if (writeBack && plan.refused) std::abort();  // what was read always fits its field
    const bool written = !plan.refused && applyWrites(*save, plan.writes) == PatchResult::Written;
    const auto& after = fuzzsave::read();
    if (after.size() != bytes.size()) std::abort();
    if (!written) {
        if (after != bytes) std::abort();
        return 0;
    }
    auto expected = bytes;
    for (const PlannedWrite& w : plan.writes) {
        if (w.offset < kAttributeScan.start || w.offset + w.width > fileSize) std::abort();
        for (int i = 0; i < w.width; ++i)
            expected[static_cast<std::size_t>(w.offset + i)] = static_cast<std::uint8_t>(w.value >> (8 * i));
    }
    if (after != expected) std::abort();
    if (writeBack) {
        // Only the experience's bytes the match did not cover may differ.
        auto record = bytes;
        for (int i = 0; i < 4; ++i)
            record[static_cast<std::size_t>(search.record.lExpPos + i)] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(known.experience) >> (8 * i));
        if (after != record) std::abort();
    }
    return 0;
}
