// Writes a demo game folder of synthetic saves, so the editor can be tried
// without the game; or prints what the folder holds as shell assignments, for
// the scripts that check an editor's bytes in it. The facts are
// tests/support/DemoFolder.h.
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DemoFolder.h"
#include "InventorySave.h"
#include "SaveBuilder.h"
#include "items/Inventory.h"
#include "catalogue/ItemCatalogue.h"
#include "protagonist/Attributes.h"
#include "protagonist/SpecialNames.h"
#include "money/Money.h"
#include "savefile/modFunction.h"
#include "treasure/Treasures.h"

namespace fs = std::filesystem;

namespace {

void usage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s FOLDER      write a demo game folder into FOLDER (new or empty)\n"
                 "       %s --manifest  print what the folder holds, as KEY=value lines a shell can source\n"
                 "       %s --help      print this\n"
                 "A FOLDER whose name starts with - goes after --.\n",
                 program, program, program);
}

// Writes the protagonist record: experience as 4 bytes at kExperienceAt, then life, spirit,
// stamina and maximum life as 2-byte values at +4 to +10, the level as one byte at kLevelAt,
// strength and three more 2-byte values at kStrengthAt to +6, and the name block's signature.
// onDiskAsMeant later requires the attribute search to report exactly these offsets.
void addProtagonists(SaveBuilder& save) {
    const demo::RecordValues& r = demo::kRecord;
    save.u32(demo::kExperienceAt, static_cast<std::uint32_t>(demo::kKnown.experience))
        .u16(demo::kExperienceAt + 4, r.life)
        .u16(demo::kExperienceAt + 6, r.spirit)
        .u16(demo::kExperienceAt + 8, r.stamina)
        .u16(demo::kExperienceAt + 10, r.maxLife)
        .u8(demo::kLevelAt, demo::kKnown.level)
        .u16(demo::kStrengthAt, static_cast<std::uint16_t>(demo::kKnown.strength))
        .u16(demo::kStrengthAt + 2, r.endurance)
        .u16(demo::kStrengthAt + 4, r.wisdom)
        .u16(demo::kStrengthAt + 6, r.agility)
        .signature(demo::kNameBlockAt, kNameBlock);
    // Name slot k gets demo::kNames[k], at the offset the manifest prints as NAME_SLOT_k_AT.
    for (int k = 0; k < kNameSlots; ++k) save.bytes(demo::nameSlotAt(k), demo::kNames[static_cast<std::size_t>(k)]);
}

// Order matters here. The random filler goes in first, so every later write overwrites it. The
// protagonist record goes in last, after the zeroing, so its bytes survive wherever they fall.
SaveBuilder demoSave(const demo::Slot& slot) {
    SaveBuilder save(demo::kSaveLength);
    // The argument differs per slot (slot 0 passes 1), so the slots' saves are not filled alike.
    save.noise(static_cast<std::uint32_t>(slot.slot + 1));
    putInventory(save, demo::kMoneyBlockAt, demo::kInventoryEnd, {demo::kInventory.begin(), demo::kInventory.end()},
                 slot.money);
    // Zeros around the treasures, so the filler adds none of its own.
    for (std::int64_t at = demo::kTreasuresFrom; at < static_cast<std::int64_t>(demo::kSaveLength); ++at) save.u8(at, 0);
    // The treasure scan stops at this marker. The entries written next are the only treasures it
    // can meet.
    save.u16(demo::kTreasureStop, kTreasureScanStop);
    // Treasure k's code sits at treasureEntryAt(k) and its experience at that entry +
    // kExperienceAt. The manifest prints that same constant as TREASURE_EXPERIENCE_AT.
    for (std::size_t k = 0; k < demo::kTreasureCodes.size(); ++k)
        save.u16(demo::treasureEntryAt(k), static_cast<std::uint16_t>(demo::kTreasureCodes[k]))
            .u16(demo::treasureEntryAt(k) + kExperienceAt, demo::treasureExperience(slot.slot));
    addProtagonists(save);
    return save;
}

// The filler is random: make sure every editor finds what the facts say,
// and nothing earlier by chance.
bool inMemoryAsMeant(const SaveBuilder& save) {
    // Base 0 makes scan offsets count from the start of the save, the same as the demo constants.
    const ByteWindow bytes(0, save.data());
    const auto length = static_cast<std::int32_t>(demo::kSaveLength);
    // The first match in the money scan range must be the demo's money block. A match the filler
    // made earlier by chance fails the save.
    const ScanResult money = findForward(bytes, kMoneyScan.start, kMoneyScan.last(length), kMoneyBlock);
    if (!money.found() || money.offset != demo::kMoneyBlockAt) return false;

    const MemorySource source(save.data());
    // Rows must match demo::kItemRows in count and in order, entry offset by entry offset.
    const InventoryList items = scanInventory(source, length);
    if (items.rows.size() != demo::kItemRows.size()) return false;
    for (std::size_t i = 0; i < items.rows.size(); ++i)
        if (items.rows[i].EntryOffset != demo::kItemRows[i].at) return false;

    const TreasureScan treasures = scanTreasures(source, length);
    if (treasures.rows.size() != demo::kTreasureRows.size()) return false;
    for (std::size_t i = 0; i < demo::kTreasureRows.size(); ++i) {
        // A code with no catalogue entry fails the check, as does a row whose name or offset
        // differs from the facts.
        const Treasure* t = findTreasure(demo::kTreasureRows[i].code);
        if (!t || treasures.rows.names()[i] != t->name || treasures.rows.offsets()[i] != demo::kTreasureRows[i].entry)
            return false;
    }
    return true;
}

// Reads the file back from disk. It returns false if the file does not open, if the name block is
// found anywhere but kNameBlockAt, or if the attribute search, given the demo's known values, is
// incomplete or points elsewhere.
bool onDiskAsMeant(const fs::path& path) {
    const auto file = SaveFile::open(path);
    if (!file) return false;
    const auto length = static_cast<std::int32_t>(demo::kSaveLength);
    const ScanResult names = forwardScan(*file, length, kNameScan, kNameBlock);
    const AttributeSearch record = findAttributes(*file, length, demo::kKnown);
    return names.found() && names.offset == demo::kNameBlockAt && record.status == SearchStatus::Complete &&
           record.record.lExpPos == demo::kExperienceAt && record.record.lLevelPos == demo::kLevelAt &&
           record.record.lStrPos == demo::kStrengthAt;
}

// Two lowercase hex digits per byte, separated by spaces: {0x0a, 0xff} gives "0a ff", and an empty
// span gives an empty string. two holds two digits plus the terminator.
std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        if (!out.empty()) out += ' ';
        out += two;
    }
    return out;
}

// Maps each element through item and formats the result with std::to_string, so item must return a
// number. Slots 1 and 2 give "1 2", and an empty range gives "".
template <class Range, class Item>
std::string joined(const Range& range, Item item, std::string_view separator = " ") {
    std::string out;
    for (const auto& element : range) {
        if (!out.empty()) out += separator;
        out += std::to_string(item(element));
    }
    return out;
}

// Each value a shell could split is quoted, and comment lines start with #, so the whole output
// can be sourced as it stands.
void printManifest() {
    std::printf("# make-demo-folder's game folder: offsets count bytes from the start of a save, and\n"
                "# every slot's save has its records at the same offsets.\n");
    std::printf("SAVE_LENGTH=%zu\n", demo::kSaveLength);
    std::printf("SLOTS=\"%s\"\n", joined(demo::kSlots, [](const demo::Slot& s) { return s.slot; }).c_str());
    for (const demo::Slot& s : demo::kSlots) std::printf("SLOT_%d_MONEY=%u\n", s.slot, s.money);
    std::printf("EDITED_SLOT=%d\n", demo::kEditedSlot);
    std::printf("MONEY_AT=%lld\nMONEY_WIDTH=4\n", static_cast<long long>(demo::kMoneyOffset));

    std::printf("# the attribute editor's prompts, and the record they find (strength: 2 bytes)\n");
    std::printf("ATTRIBUTE_ANSWERS=\"%s\"\n", joined(demo::kAnswers, [](std::int64_t v) { return v; }).c_str());
    std::printf("ATTRIBUTE_EXPERIENCE_AT=%lld\nATTRIBUTE_LEVEL_AT=%lld\nATTRIBUTE_STRENGTH_AT=%lld\n",
                static_cast<long long>(demo::kExperienceAt), static_cast<long long>(demo::kLevelAt),
                static_cast<long long>(demo::kStrengthAt));
    std::printf("ATTRIBUTE_STRENGTH=%d\n", demo::kKnown.strength);

    std::printf("# each protagonist's name slot; a special name writes its 6 bytes there\n");
    std::printf("NAME_BLOCK_AT=%lld\nPROTAGONISTS=%d\nNAME_WIDTH=6\n", static_cast<long long>(demo::kNameBlockAt),
                kNameSlots);
    for (int k = 0; k < kNameSlots; ++k)
        std::printf("NAME_SLOT_%d_AT=%lld\n", k, static_cast<long long>(demo::nameSlotAt(k)));
    std::printf("SPECIAL_NAMES=%zu\n", kSpecialNames.size());
    for (std::size_t k = 0; k < kSpecialNames.size(); ++k)
        std::printf("SPECIAL_NAME_%zu=\"%s\"\n", k, hexBytes(kSpecialNames[k].bytes).c_str());

    std::printf("# the treasure window's rows: each entry's offset and the treasure's maximum\n"
                "# experience, which 修改经验值 writes at the entry + TREASURE_EXPERIENCE_AT (2 bytes)\n");
    std::printf("TREASURE_ROWS=%zu\nTREASURE_EXPERIENCE_AT=%lld\n", demo::kTreasureRows.size(),
                static_cast<long long>(kExperienceAt));
    for (std::size_t i = 0; i < demo::kTreasureRows.size(); ++i) {
        const Treasure* t = findTreasure(demo::kTreasureRows[i].code);
        // A code missing from the catalogue prints 0 as its maximum.
        std::printf("TREASURE_ROW_%zu_AT=%lld\nTREASURE_ROW_%zu_MAX=%u\n", i,
                    static_cast<long long>(demo::kTreasureRows[i].entry), i, t ? t->maxExp : 0u);
    }

    std::printf("# the item window's rows: each entry's offset, code and count; a pick writes the code\n"
                "# (2 bytes) at the entry + ITEM_CODE_AT and the count (1 byte) at the entry + ITEM_COUNT_AT\n");
    std::printf("ITEM_ROWS=%zu\nITEM_CODE_AT=%lld\nITEM_COUNT_AT=%lld\nITEM_MAX_COUNT=%u\n", demo::kItemRows.size(),
                static_cast<long long>(kEntryCode), static_cast<long long>(kEntryCount), kMaxListedCount);
    for (std::size_t i = 0; i < demo::kItemRows.size(); ++i) {
        const EntryBytes& e = demo::kItemRows[i];
        std::printf("ITEM_ROW_%zu_AT=%lld\nITEM_ROW_%zu_CODE=%u\nITEM_ROW_%zu_COUNT=%u\n", i,
                    static_cast<long long>(e.at), i, e.code, i, e.count);
    }
    std::printf("# each category's caption (its button's and its picker's title) and the codes of its\n"
                "# items, in the order its picker lists them\n");
    std::printf("CATEGORIES=%d\n", ItemCatalogue::kCategoryCount);
    for (int c = 0; c < ItemCatalogue::kCategoryCount; ++c) {
        const std::string_view caption = ItemCatalogue::caption(c);
        // %.*s with an explicit length, because a string_view need not end in a terminator.
        std::printf("CATEGORY_%d_CAPTION=\"%.*s\"\n", c, static_cast<int>(caption.size()), caption.data());
        std::printf("CATEGORY_%d_CODES=\"%s\"\n", c,
                    joined(ItemCatalogue::category(c), [](const CatalogueItem& i) { return i.code; }).c_str());
    }
}

// Returns 1 when the folder is refused or a save fails a check, and 0 once everything is written.
int writeFolder(const char* folder) {
    const fs::path root = fs::u8path(folder);
    std::error_code ec;
    // The error_code overloads do not throw. fs::exists reports false when the folder's status
    // cannot be read.
    if (fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        std::fprintf(stderr, "%s exists and is not empty; choose a new folder\n", folder);
        return 1;
    }
    GameFolderBuilder game(root);
    // Each save is checked twice: in memory before it is written, then as read back from disk. The
    // first failure stops with 1, and slots already written stay in the folder.
    for (const demo::Slot& slot : demo::kSlots) {
        const SaveBuilder save = demoSave(slot);
        if (!inMemoryAsMeant(save)) {
            std::fprintf(stderr, "demo save %d came out wrong\n", slot.slot);
            return 1;
        }
        game.slot(slot.slot, save);
        if (!onDiskAsMeant(game.savePath(slot.slot))) {
            std::fprintf(stderr, "demo save %d came out wrong\n", slot.slot);
            return 1;
        }
        std::printf("Save/%d.sav  %.*s; %zu recovery items in the inventory\n", slot.slot,
                    static_cast<int>(slot.about.size()), slot.about.data(), demo::kItemRows.size());
    }
    std::printf("             each save holds %zu magic treasures, a protagonist record\n",
                demo::kTreasureRows.size());
    std::printf("             (prompts: %s) and a name block\n",
                joined(demo::kAnswers, [](std::int64_t v) { return v; }, ", ").c_str());
    // A fresh 2000-byte builder with no filler and no records.
    SaveBuilder(2000).writeTo(root / "Fame.dat");
    std::printf("Fame.dat     the monster compendium, empty\n");
    std::printf("Type %s into the editor's folder box and press the check button.\n", folder);
    return 0;
}

}  // namespace

// Exit status is 2 for bad arguments, 1 when writeFolder fails, and 0 otherwise.
int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const std::string_view first = args.empty() ? std::string_view() : args[0];
    // "--" is not an option. It marks that the next argument is a folder, even one that starts
    // with -.
    const bool option = first.starts_with('-') && first != "--";
    // args[0] is argv[1], so the unknown option is printed as typed.
    if (option && first != "--help" && first != "-h" && first != "--manifest") {
        std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[1]);
        usage(stderr, argv[0]);
        return 2;
    }
    // An option stands alone; a folder comes alone or after --.
    const std::size_t wanted = option ? 1 : first == "--" ? 2 : 1;
    if (args.size() != wanted) {
        usage(stderr, argv[0]);
        return 2;
    }
    if (first == "--help" || first == "-h") {
        usage(stdout, argv[0]);
        return 0;
    }
    if (first == "--manifest") {
        printManifest();
        return 0;
    }
    // args is argv shifted by one, so argv[wanted] is the folder: argv[2] after "--", otherwise
    // argv[1].
    return writeFolder(argv[wanted]);
}
