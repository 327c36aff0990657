// The attribute search and the writes planned after it, on arbitrary bytes in
// memory and a recorded length larger, equal or smaller than the bytes, the
// search's chunks of any size finding the same record and reading the same
// values: no read outside the bytes, and a complete search's record stands
// where it was read. The plan refuses the first value out of its field and
// then writes nothing; otherwise its writes, applied to a copy, give exactly
// the record with the typed values and nothing else changed, and values
// written back as they were read leave the record as it was (but for the
// experience's upper bytes). The file step is patch_fuzz's.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzImage.h"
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
    auto n = [d](int at) { return std::to_string(static_cast<std::int32_t>(fuzzimage::le(d + at, 4)) >> (d[at] % 24)); };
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

FUZZ_REFERENCE bool sameSearch(const AttributeSearch& a, const AttributeSearch& b) {
    auto same = [](const auto& x, const auto& y, auto... members) {
        return x.has_value() == y.has_value() && (!x || ((*x.*members == *y.*members) && ...));
    };
    return a.status == b.status && a.record.lExpPos == b.record.lExpPos && a.record.lLevelPos == b.record.lLevelPos &&
           a.record.lStrPos == b.record.lStrPos && a.level == b.level &&
           same(a.lifeAndEnergy, b.lifeAndEnergy, &LifeAndEnergy::life, &LifeAndEnergy::maxLife,
                &LifeAndEnergy::spirit, &LifeAndEnergy::stamina) &&
           same(a.abilities, b.abilities, &Abilities::strength, &Abilities::endurance, &Abilities::wisdom,
                &Abilities::agility);
}

// The record's fields in the order the plan reads them, and where each goes.
struct Field {
    const NumberField* range;
    std::int64_t value;
    std::int64_t offset;
    int width;
};

FUZZ_REFERENCE std::int64_t number(const std::string& text) {
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc{} || end != text.data() + text.size()) std::abort();  // typed() writes plain numbers
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const std::uint8_t* h = data;
    // Kept for the run: a fresh save-sized buffer for each input would come
    // from memory ASan holds back.
    static std::vector<std::uint8_t> bytes, image, expected;
    bytes.assign(static_cast<std::size_t>(kAttributeScan.start), 0);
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
    // The prompt takes no negative experience, so no record found holds one.
    known.experience = static_cast<std::int32_t>(fuzzimage::le(h + 5, 4) & 0x7fffffffu);
    known.level = h[9];
    known.maxSpirit = static_cast<std::int16_t>(h[10] | h[11] << 8);
    known.maxStamina = static_cast<std::int16_t>(h[12] | h[13] << 8);
    known.strength = static_cast<std::int16_t>(h[14] | h[15] << 8);

    const MemorySource save(bytes);
    const AttributeSearch search = findAttributes(save, saveLength, known);
    // The same search read in small chunks.
    if (!sameSearch(findAttributes(save, saveLength, known, 1 + (h[3] ^ h[10]) % 61), search)) std::abort();
    if (search.status != SearchStatus::Complete) return 0;
    if (!search.loaded.standIn(save)) std::abort();  // the check before the write would refuse an untouched save

    const bool writeBack = (h[2] & 2) == 0;
    const AttributeEntries entries = writeBack ? asRead(search, known) : typed(h + 16);
    const WritePlan plan = planAttributeWrite(search.record, entries);
    if (writeBack && plan.refused) std::abort();  // what was read always fits its field

    // What the plan must do, worked out here from the entries and the record.
    const std::int64_t e = search.record.lExpPos, s = search.record.lStrPos;
    const Field record[] = {
        {&fields::kLevel, entries.level, search.record.lLevelPos, 1},
        {&fields::kExperience, number(entries.experience), e, 4},
        {&fields::kLife, number(entries.life), e + 4, 2},
        {&fields::kSpirit, entries.spirit, e + 6, 2},
        {&fields::kStamina, entries.stamina, e + 8, 2},
        {&fields::kMaxLife, number(entries.maxLife), e + 10, 2},
        {&fields::kStrength, number(entries.strength), s, 2},
        {&fields::kEndurance, number(entries.endurance), s + 2, 2},
        {&fields::kWisdom, number(entries.wisdom), s + 4, 2},
        {&fields::kAgility, number(entries.agility), s + 6, 2},
    };
    const Field* refused = nullptr;
    for (const Field& f : record)
        if (!refused && (f.value < f.range->min || f.value > f.range->max)) refused = &f;
    if (refused ? !plan.refused || plan.refused->name != refused->range->name : plan.refused.has_value())
        std::abort();

    image = bytes;
    const bool written = fuzzimage::apply(image, plan.writes);
    if (plan.refused) {
        if (!plan.writes.empty()) std::abort();  // a refused value writes nothing at all
        return 0;
    }
    if (!written) std::abort();  // a complete search's record lies inside the bytes
    if (!search.loaded.covers(plan.writes)) std::abort();  // and inside what the search kept
    expected = bytes;
    // A one-byte maximum life (life below 256) is left alone.
    for (const Field& f : record)
        if (f.range != &fields::kMaxLife || record[2].value >= 256) fuzzimage::put(expected, f.offset, f.width, f.value);
    for (const PlannedWrite& w : plan.writes)
        if (w.offset < kAttributeScan.start) std::abort();
    if (image != expected) std::abort();
    if (writeBack) {
        // Only the experience's bytes the match did not cover may differ.
        expected = bytes;
        fuzzimage::put(expected, e, 4, static_cast<std::uint32_t>(known.experience));
        if (image != expected) std::abort();
    }
    return 0;
}
