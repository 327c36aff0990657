#pragma once
// One save holding a record for every editor, and each editor as a small
// traits struct: how the main window opens it, one edit, and the bytes that
// edit changes. The contract test and the disk cases share them.

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "InventorySave.h"
#include "ScriptedDialogs.h"
#include "WindowTest.h"
#include "app/frmMain.h"
#include "items/frmItem.h"
#include "protagonist/SpecialNames.h"
#include "money/Money.h"
#include "protagonist/frmChaNam.h"
#include "protagonist/frmPer.h"
#include "treasure/Treasures.h"
#include "treasure/frmFaBao.h"

namespace editors {

// One save holding a record for every editor, and money of 300 in two bytes.
constexpr std::size_t kLength = 64000;
constexpr std::int64_t kBlock = 57300;            // the money block
constexpr std::int64_t kExperience = kBlock + 74;  // the attribute record's E
constexpr std::int64_t kStrength = kExperience + 12, kLevel = kExperience + 40;
constexpr std::int64_t kFirstEntry = kBlock + 296, kItemEndAt = kFirstEntry + 40;
constexpr std::int64_t kNameBlockAt = 58800;
constexpr std::int64_t kTreasureStopAt = 63000, kTreasureAt = 63100;

inline SaveBuilder editorsSave() {
    SaveBuilder save(kLength, 0x11);
    putInventory(save, kBlock, kItemEndAt, {{kFirstEntry, 621, 20}, {kFirstEntry + 4, 628, 5}}, 300);
    save.u32(kExperience, 40000)
        .u16(kExperience + 4, 300)
        .u16(kExperience + 6, 45)
        .u16(kExperience + 8, 60)
        .u16(kExperience + 10, 612)
        .u8(kLevel, 17)
        .u16(kStrength, 33)
        .u16(kStrength + 2, 44)
        .u16(kStrength + 4, 55)
        .u16(kStrength + 6, 66);
    save.signature(kNameBlockAt, kNameBlock);
    save.u16(kTreasureStopAt, kTreasureScanStop).u16(kTreasureAt, 954).u16(kTreasureAt + 2, 10);
    return save;
}

inline void put16(std::vector<std::uint8_t>& bytes, std::int64_t at, std::uint16_t v) {
    bytes[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
    bytes[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(v >> 8);
}

struct AttributeEditor {
    using Window = frmPer;
    static QPushButton* prepare(frmMain& main, ScriptedDialogs& dialogs) {
        pickEntry(main.combPer, 0);
        for (const char* answer : {"40000", "17", "120", "90", "33"}) dialogs.answer(answer);
        return main.cmdPer;
    }
    static void edit(frmPer& w) { retype(w.txtStr, "41"); }
    static void change(std::vector<std::uint8_t>& bytes) { put16(bytes, kStrength, 41); }
    // Read and written back, but not one of the values the record is found by.
    static std::int64_t readPlace() { return kStrength + 2; }
};

struct NameChanger {
    using Window = frmChaNam;
    static constexpr std::int64_t kSlot = kNameBlockAt + kFirstNameSlot + kNameSlotPitch * 1;
    static QPushButton* prepare(frmMain& main, ScriptedDialogs&) {
        pickEntry(main.combName, 1);
        return main.cmdName;
    }
    static void edit(frmChaNam& w) { w.optName[4]->click(); }
    static void change(std::vector<std::uint8_t>& bytes) {
        std::copy(kSpecialNames[4].bytes.begin(), kSpecialNames[4].bytes.end(), bytes.begin() + kSlot);
    }
    static std::int64_t readPlace() { return kSlot; }
};

struct TreasureWindow {
    using Window = frmFaBao;
    static QPushButton* prepare(frmMain& main, ScriptedDialogs&) { return main.cmdFaBao; }
    static void edit(frmFaBao& w) { w.lisFaBao->item(0)->setSelected(true); }
    static void change(std::vector<std::uint8_t>& bytes) {
        put16(bytes, kTreasureAt + 2, static_cast<std::uint16_t>(GetMaxExp("吸魔壶")));
    }
    static std::int64_t readPlace() { return kTreasureAt + 2; }
};

struct ItemWindow {
    using Window = frmItem;
    static QPushButton* prepare(frmMain& main, ScriptedDialogs&) { return main.cmdItem; }
    static void edit(frmItem& w) {
        w.lisItem->setCurrentRow(0);
        w.SetItem(518);
        w.SetNumber(7);
    }
    static void change(std::vector<std::uint8_t>& bytes) {
        put16(bytes, kFirstEntry, 518);
        bytes[kFirstEntry + 2] = 7;
    }
    static std::int64_t readPlace() { return kFirstEntry + 2; }
};

}  // namespace editors
