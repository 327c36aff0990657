// What every editor window promises, written once: each editor gives a small
// traits struct (how it is opened, one edit, the bytes that edit changes).

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "InventorySave.h"
#include "items/frmItem.h"
#include "protagonist/SpecialNames.h"
#include "protagonist/frmChaNam.h"
#include "protagonist/frmPer.h"
#include "FileFaults.h"
#include "treasure/Treasures.h"
#include "treasure/frmFaBao.h"

namespace fs = std::filesystem;

namespace {

// One save holding a record for every editor, and money of 300 in two bytes.
constexpr std::size_t kLength = 64000;
constexpr std::int64_t kBlock = 57300;            // the money block
constexpr std::int64_t kExperience = kBlock + 74;  // the attribute record's E
constexpr std::int64_t kStrength = kExperience + 12, kLevel = kExperience + 40;
constexpr std::int64_t kFirstEntry = kBlock + 296, kItemEndAt = kFirstEntry + 40;
constexpr std::int64_t kNameBlockAt = 58800;
constexpr std::int64_t kTreasureStopAt = 63000, kTreasureAt = 63100;

SaveBuilder editorsSave() {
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

void put16(std::vector<std::uint8_t>& bytes, std::int64_t at, std::uint16_t v) {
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

template <class Editor>
class EditorContract : public EditorFixture {
protected:
    using Window = typename Editor::Window;
    QPointer<Window> w;
    std::vector<std::uint8_t> original;

    void SetUp() override {
        EditorFixture::SetUp();
        original = editorsSave().data();
        game.slot(0, editorsSave());
        openMain(0);
    }
    std::vector<std::uint8_t> edited() const {
        auto bytes = original;
        Editor::change(bytes);
        return bytes;
    }

    // Presses the editor's button in the main window; the window now open, or nullptr.
    Window* press() {
        QTest::mouseClick(Editor::prepare(*main, dialogs), Qt::LeftButton);
        const auto open = openWindows<Window>();
        w = open.empty() ? nullptr : open.front();
        return w;
    }
    // Opens the window and makes the edit; no message on the way.
    void openAndEdit() {
        ASSERT_TRUE(press());
        ASSERT_TRUE(w->cmdSubmit->isEnabled());
        Editor::edit(*w);
        ASSERT_TRUE(dialogs.messages().empty());
    }
    std::vector<ShownMessage> submit() {
        dialogs.clear();
        QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
        flushDeletes();
        return dialogs.messages();
    }
    // Restores slot 0 from `backup` in the main window, as a player does.
    void restoreFrom(const std::vector<std::uint8_t>& backup) {
        writeFileBytes(game.backupPath(0), backup);
        dialogs.clear();
        QTest::mouseClick(main->cmdRecover, Qt::LeftButton);
        ASSERT_EQ(dialogs.messages(), std::vector{info(QStringLiteral("恢复成功！"))});
        ASSERT_EQ(readFileBytes(save()), backup);
    }
};

using Editors = ::testing::Types<AttributeEditor, NameChanger, TreasureWindow, ItemWindow>;
TYPED_TEST_SUITE(EditorContract, Editors);

TYPED_TEST(EditorContract, OpensOnceIsRaisedAndLoadsAnewAfterClosing) {
    using Window = typename TypeParam::Window;
    Window* first = this->press();
    ASSERT_TRUE(first);
    TypeParam::edit(*first);
    // What a second load would read: had it run, the edit would go through.
    auto other = this->original;
    other[static_cast<std::size_t>(TypeParam::readPlace())] ^= 0x01;
    writeFileBytes(this->save(), other);
    EXPECT_EQ(this->press(), first) << "a second press only raises the window";
    EXPECT_EQ(openWindows<Window>().size(), 1u);
    EXPECT_EQ(this->submit(), std::vector{error(kSaveChangedText)}) << "it kept what it read at its one load";
    ASSERT_FALSE(this->w.isNull());

    QTest::mouseClick(this->w->cmdExit, Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(this->w.isNull());
    ASSERT_TRUE(this->press());
    EXPECT_NE(this->w.data(), nullptr);
    TypeParam::edit(*this->w);
    EXPECT_TRUE(this->submit().empty()) << "a new opening reads the save as it is now";
    auto expected = other;
    TypeParam::change(expected);
    EXPECT_EQ(readFileBytes(this->save()), expected);
}

TYPED_TEST(EditorContract, AVanishedSaveOpensTheWindowStopped) {
    fs::remove(this->save());
    ASSERT_TRUE(this->press());
    EXPECT_EQ(this->dialogs.messages(),
              std::vector{error(QStringLiteral("无法打开存档文件！请重新检查游戏目录并选择存档。"))});
    EXPECT_FALSE(this->w->cmdSubmit->isEnabled());
    EXPECT_TRUE(this->w->cmdExit->isEnabled());
    EXPECT_FALSE(fs::exists(this->save())) << "no save is created";
}

TYPED_TEST(EditorContract, AFailedWriteIsReportedAndTheWindowStays) {
    this->openAndEdit();
    {
        files::testing::ScopedFailure failure(files::testing::Op::Write);
        EXPECT_EQ(this->submit(), std::vector{error(kWriteFailedText)});
    }
    ASSERT_FALSE(this->w.isNull());
    EXPECT_TRUE(this->w->isVisible());
    EXPECT_EQ(readFileBytes(this->save()), this->original);
    EXPECT_TRUE(this->submit().empty()) << "the retry writes";
    EXPECT_EQ(readFileBytes(this->save()), this->edited());
    EXPECT_TRUE(this->w.isNull());
}

TYPED_TEST(EditorContract, ExitEscapeAndTheCloseBoxWriteNothingAndReleaseTheSave) {
    using Window = typename TypeParam::Window;
    const std::function<void(Window*)> ways[] = {
        [](Window* w) { QTest::mouseClick(w->cmdExit, Qt::LeftButton); },
        [](Window* w) {
            QApplication::setActiveWindow(w);
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
        },
        [](Window* w) { w->close(); },
    };
    for (const auto& closeIt : ways) {
        this->openAndEdit();
        closeIt(this->w);
        flushDeletes();
        EXPECT_TRUE(this->w.isNull());
        EXPECT_EQ(handlesTo(this->save()), 0);
        EXPECT_EQ(readFileBytes(this->save()), this->original);
        EXPECT_TRUE(this->dialogs.messages().empty());
    }
}

TYPED_TEST(EditorContract, ASaveRestoredSinceTheLoadTakesTheEditWhereItsBytesAreUnchanged) {
    this->openAndEdit();
    this->restoreFrom(this->original);  // a new file at the save path, with the same bytes
    EXPECT_TRUE(this->submit().empty());
    EXPECT_EQ(readFileBytes(this->save()), this->edited());
    EXPECT_TRUE(this->w.isNull());
}

TYPED_TEST(EditorContract, ASaveRestoredSinceTheLoadWithOtherBytesIsNotWritten) {
    this->openAndEdit();
    auto other = this->original;
    other[static_cast<std::size_t>(TypeParam::readPlace())] ^= 0x01;
    this->restoreFrom(other);
    EXPECT_EQ(this->submit(), std::vector{error(kSaveChangedText)});
    EXPECT_EQ(readFileBytes(this->save()), other);
    ASSERT_FALSE(this->w.isNull()) << "the window stays";

    fs::remove(this->save());
    EXPECT_EQ(this->submit(), std::vector{error(kCannotOpenAtWriteText)});
    EXPECT_FALSE(fs::exists(this->save())) << "no save is created";
}

TYPED_TEST(EditorContract, MoneyWrittenMeanwhileIsKeptBesideTheEdit) {
    this->openAndEdit();
    retype(this->main->txtMoney, "500");
    QTest::mouseClick(this->main->cmdMoney, Qt::LeftButton);
    ASSERT_EQ(this->dialogs.messages(), std::vector{info(QStringLiteral("修改成功！"))});
    EXPECT_TRUE(this->submit().empty());
    auto expected = this->edited();
    put16(expected, kBlock + 53, 500);
    EXPECT_EQ(readFileBytes(this->save()), expected);
}

}  // namespace
