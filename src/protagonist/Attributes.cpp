/*
 * Finds the protagonist's attribute record near the money block and plans the writes that change
 * it. findAttributes scans for the money block and reads a fixed reach after it in one window. It
 * then narrows the place down by values the player knows: the experience fixes E, from E come
 * life, spirit, stamina and the level's place, and the strength fixes S, from which the other
 * abilities are read. Each step needs the one before, and the first that fails names the status.
 * planAttributeWrite checks every typed entry against its field and writes each value in the width
 * the record gives it.
 */
#include "protagonist/Attributes.h"

#include <algorithm>

#include "savefile/NumberInput.h"

namespace {

// The record's places, as distances.
constexpr std::int64_t kExperienceFrom = 54;  // E0: from the money block
// E is tried at E0+0 through E0+196.
constexpr std::int64_t kExperiencePlaces = 197;
constexpr std::int64_t kLife = 4, kSpirit = 6, kStamina = 8, kMaxLife = 10;  // from E
// The level byte lies at E+32 through E+48.
constexpr std::int64_t kLevelFrom = 32, kLevelPlaces = 17;                   // from E
// Strength is a 16-bit value starting at E+11 through E+18.
constexpr std::int64_t kStrengthFrom = 11, kStrengthPlaces = 8;              // from E
constexpr std::int64_t kEndurance = 2, kWisdom = 4, kAgility = 6;            // from S
// Bytes after a candidate money block that the record can reach: the last
// place of E, then the level byte at E+48.
constexpr std::int64_t kRecordReach = kExperienceFrom + kExperiencePlaces - 1 + kLevelFrom + kLevelPlaces;
// The window must hold the whole signature as well, since its bytes are kept for confirmation.
static_assert(kRecordReach >= kMoneyBlock.size());
// Agility's two bytes end by E+26 at most (S up to E+18, agility at S+6), inside the E+49 the
// window already reaches for the level.
static_assert(kLevelFrom + kLevelPlaces >= kStrengthFrom + kStrengthPlaces - 1 + kAgility + 2);

// The life at or above which the maximum life takes two bytes.
constexpr std::int32_t kTwoByteLife = 256;

// Takes the low 16 bits as signed: 0xFFFF gives -1, and 0x8000 gives -32768.
std::int16_t asInt16(std::uint32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

std::optional<std::int16_t> int16At(const ByteWindow& bytes, std::int64_t offset) {
    const auto v = bytes.u16(offset);
    if (!v) return std::nullopt;
    return asInt16(*v);
}

// A small experience is matched in as many bytes as it needs; the rest, and a
// negative one, in all four bytes of the field.
int experienceWidth(std::int32_t experience) {
    // Experience 200 is matched as one byte, 1000 as two, and 70000 or -5 as four.
    if (experience >= 0 && experience <= 255) return 1;
    if (experience >= 256 && experience <= 65535) return 2;
    return 4;
}

std::optional<std::int64_t> findExperience(const ByteWindow& bytes, std::int64_t e0, std::int32_t experience) {
    const int width = experienceWidth(experience);
    // The first matching place from E0 on wins.
    for (std::int64_t i = 0; i < kExperiencePlaces; ++i)
        if (bytes.value(e0 + i, width) == static_cast<std::uint32_t>(experience)) return e0 + i;
    return std::nullopt;
}

std::optional<LifeAndEnergy> readLifeAndEnergy(const ByteWindow& bytes, std::int64_t e) {
    const auto life = int16At(bytes, e + kLife);
    const auto spirit = int16At(bytes, e + kSpirit);
    const auto stamina = int16At(bytes, e + kStamina);
    if (!life || !spirit || !stamina) return std::nullopt;
    std::optional<std::int32_t> maxLife;
    // Below 256 life the maximum is one unsigned byte; from 256 up it is a signed 16-bit value.
    // Life 300 reads E+10 and E+11, while life 120 reads only E+10.
    if (*life >= kTwoByteLife) {
        maxLife = int16At(bytes, e + kMaxLife);
    } else if (const auto byte = bytes.u8(e + kMaxLife)) {
        maxLife = static_cast<std::int32_t>(*byte);
    }
    // A missing maximum makes the whole reading empty, never a partial one.
    if (!maxLife) return std::nullopt;
    return LifeAndEnergy{*life, *maxLife, *spirit, *stamina};
}

// Takes the first byte from E+32 on that equals the known level.
std::optional<std::int64_t> findLevel(const ByteWindow& bytes, std::int64_t e, std::uint8_t level) {
    for (std::int64_t j = 0; j < kLevelPlaces; ++j)
        if (bytes.u8(e + kLevelFrom + j) == level) return e + kLevelFrom + j;
    return std::nullopt;
}

// The eight candidate places overlap by a byte each; the first whose 16-bit value equals the
// strength becomes S.
std::optional<std::int64_t> findStrength(const ByteWindow& bytes, std::int64_t e, std::int16_t strength) {
    for (std::int64_t k = 0; k < kStrengthPlaces; ++k)
        if (int16At(bytes, e + kStrengthFrom + k) == strength) return e + kStrengthFrom + k;
    return std::nullopt;
}

std::optional<Abilities> readAbilities(const ByteWindow& bytes, std::int64_t s, std::int16_t strength) {
    const auto endurance = int16At(bytes, s + kEndurance);
    const auto wisdom = int16At(bytes, s + kWisdom);
    const auto agility = int16At(bytes, s + kAgility);
    if (!endurance || !wisdom || !agility) return std::nullopt;
    return Abilities{strength, *endurance, *wisdom, *agility};
}

// Every exit goes through here, so the search keeps whatever it filled before the failing step.
AttributeSearch stop(AttributeSearch search, SearchStatus status) {
    search.status = status;
    return search;
}

}  // namespace

AttributeSearch findAttributes(const ByteSource& save, std::int32_t saveLength, const KnownValues& known,
                               std::int64_t chunk) {
    AttributeSearch search;
    // Every place of the record lies in the few hundred bytes from the block
    // on, which the search reads with the block's chunk.
    WindowReader reader(save);
    const ScanResult block = forwardScan(reader, saveLength, kAttributeScan, kMoneyBlock, kRecordReach, chunk);
    if (block.status == ScanStatus::NothingToScan) return stop(search, SearchStatus::NothingToScan);
    if (!block.found()) return stop(search, SearchStatus::NoMoneyBlock);
    // Lookups past this window's bytes come back empty; for life and the abilities that ends in
    // Unreadable.
    const ByteWindow& bytes = reader.read(block.offset, kRecordReach);
    // Holds the block's offset until the experience is found, so a NoExperience result still tells
    // where the block stood.
    search.record.lExpPos = static_cast<std::int32_t>(block.offset);

    const auto e = findExperience(bytes, block.offset + kExperienceFrom, known.experience);
    if (!e) return stop(search, SearchStatus::NoExperience);
    search.record.lExpPos = static_cast<std::int32_t>(*e);
    search.lifeAndEnergy = readLifeAndEnergy(bytes, *e);
    if (!search.lifeAndEnergy) return stop(search, SearchStatus::Unreadable);

    const auto level = findLevel(bytes, *e, known.level);
    if (!level) return stop(search, SearchStatus::NoLevel);
    search.record.lLevelPos = static_cast<std::int32_t>(*level);
    search.level = known.level;

    const auto s = findStrength(bytes, *e, known.strength);
    if (!s) return stop(search, SearchStatus::NoStrength);
    search.record.lStrPos = static_cast<std::int32_t>(*s);
    search.abilities = readAbilities(bytes, *s, known.strength);
    if (!search.abilities) return stop(search, SearchStatus::Unreadable);
    // Kept for confirmation before writing: the signature, E through the maximum life's second
    // byte (12 bytes), the level byte, and S through agility (8 bytes).
    search.loaded.keep(bytes, block.offset, kMoneyBlock.size());
    search.loaded.keep(bytes, *e, kMaxLife + 2);
    search.loaded.keep(bytes, *level, 1);
    search.loaded.keep(bytes, *s, kAgility + 2);
    return stop(search, SearchStatus::Complete);
}

SliderSetting sliderFor(std::int16_t enteredMaximum, std::int16_t stored) {
    SliderSetting s;
    // The minimum is 1, or the stored value when that is lower. The maximum also grows to take the
    // stored value, so the slider always shows what the save holds. With entered 500 and stored
    // 620 the range is 1..620, with a large change of 50.
    s.minimum = std::min<int>(1, stored);
    s.maximum = std::max({static_cast<int>(enteredMaximum), static_cast<int>(stored), s.minimum});
    // A tenth of the maximum; a maximum below 10 would make it 0.
    s.largeChange = std::max(1, enteredMaximum / 10);
    s.tickSpacing = s.largeChange;
    s.value = stored;
    return s;
}

SpinnerRange levelRange(std::uint8_t stored) {
    // Same rule for the level: 1 to 60, widened to take a stored 0 or a level above 60.
    return {std::min<int>(1, stored), std::max<int>(60, stored)};
}

namespace {

// Reads the entries in the order they are written, refusing the first that
// does not fit its field.
class EntryReader {
public:
    std::optional<std::int64_t> text(const NumberField& field, const std::string& typed) {
        return check(field, readWholeNumber(typed, field.min, field.max, Fraction::Refuse));
    }
    std::optional<std::int64_t> value(const NumberField& field, int v) {
        return check(field, v >= field.min && v <= field.max ? std::optional<std::int64_t>(v) : std::nullopt);
    }
    [[nodiscard]] const std::optional<NumberField>& refused() const { return refused_; }

private:
    // Only the first refusal is remembered. Later entries are still read, so the field reported is
    // the earliest in call order.
    std::optional<std::int64_t> check(const NumberField& field, std::optional<std::int64_t> v) {
        if (!v && !refused_) refused_ = field;
        return v;
    }
    std::optional<NumberField> refused_;
};

}  // namespace

WritePlan planAttributeWrite(const AttributeRecord& r, const AttributeEntries& in) {
    EntryReader read;
    const auto level = read.value(fields::kLevel, in.level);
    const auto experience = read.text(fields::kExperience, in.experience);
    const auto life = read.text(fields::kLife, in.life);
    const auto spirit = read.value(fields::kSpirit, in.spirit);
    const auto stamina = read.value(fields::kStamina, in.stamina);
    const auto maxLife = read.text(fields::kMaxLife, in.maxLife);
    const auto strength = read.text(fields::kStrength, in.strength);
    const auto endurance = read.text(fields::kEndurance, in.endurance);
    const auto wisdom = read.text(fields::kWisdom, in.wisdom);
    const auto agility = read.text(fields::kAgility, in.agility);
    // Any refusal ends the plan before a write is made. The order of the reads above decides which
    // field is named when several are wrong.
    if (read.refused()) return {{}, read.refused()};

    // Every place written is either a position the search found or a fixed distance from E or S.
    const std::int64_t e = r.lExpPos, s = r.lStrPos;
    // The low `width` bytes of each value, a negative one in two's complement.
    auto w = [](std::int64_t offset, int width, std::int64_t v) {
        // Width 4 gets its own mask because shifting a 32-bit 1 by 32 bits is undefined. With
        // width 2 and v = -1 the mask is 0xFFFF, and 0xFFFF is written.
        const std::uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
        return PlannedWrite{offset, width, static_cast<std::uint32_t>(v) & mask};
    };
    WritePlan plan;
    // Experience is always written in all four bytes, whatever width matched it.
    plan.writes = {w(r.lLevelPos, 1, *level), w(e, 4, *experience),     w(e + kLife, 2, *life),
                   w(e + kSpirit, 2, *spirit), w(e + kStamina, 2, *stamina)};
    // A new life below 256 leaves the maximum life unwritten.
    if (*life >= kTwoByteLife) plan.writes.push_back(w(e + kMaxLife, 2, *maxLife));
    for (const PlannedWrite& ability : {w(s, 2, *strength), w(s + kEndurance, 2, *endurance),
                                        w(s + kWisdom, 2, *wisdom), w(s + kAgility, 2, *agility)})
        plan.writes.push_back(ability);
    return plan;
}
