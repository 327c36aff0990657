#pragma once
// Inventory records in synthetic saves: 4-byte entries (+0 code, +2 count,
// +3 a byte that is 0 in every listed entry) and the end marker.

#include <cstdint>
#include <vector>

#include "SaveBuilder.h"
#include "savefile/modFunction.h"

struct EntryBytes {
    std::int64_t at;
    std::uint16_t code;
    std::uint8_t count;
    std::uint8_t third = 0;
};

inline SaveBuilder& putEntry(SaveBuilder& save, const EntryBytes& e) {
    return save.u16(e.at, e.code).u8(e.at + 2, e.count).u8(e.at + 3, e.third);
}

// A money block at `money`, zeros up to the end marker at `end`, and the entries.
inline SaveBuilder& putInventory(SaveBuilder& save, std::int64_t money, std::int64_t end,
                                 const std::vector<EntryBytes>& entries, std::uint32_t amount = 500) {
    save.bytes(money, std::vector<std::uint8_t>(static_cast<std::size_t>(end - money), 0));
    save.moneyBlock(money, amount).signature(end, kItemEnd);
    for (const EntryBytes& e : entries) putEntry(save, e);
    return save;
}
