/*
 * Drives the frmItem window and its eight CategoryPicker windows with simulated clicks and keys,
 * on a slot-3 save holding four recovery entries. Each test picks a slot, builds the window with
 * the fixture's session and dialogs, and calls Form_Load, which scans the save, lists the entries
 * in lisItem and enables or disables the commands. A picker opened from cmdItem hands its chosen
 * option's code and slider count to the row selected when its 确定 is clicked. Picks stay in the
 * window's rows until its own 确定 writes them, while 退出, Esc or the close box drop them. Messages
 * are read back from the fixture's dialogs.
 */
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "EditorFixture.h"
#include "FileFaults.h"
#include "InventorySave.h"
#include "items/CategoryPicker.h"
#include "catalogue/ItemCatalogue.h"
#include "items/frmItem.h"

namespace fs = std::filesystem;
using Icon = Dialogs::Icon;

namespace {

constexpr std::size_t kLength = 64000;
// kEndAt is 57800, where the end marker lies.
constexpr std::int64_t kMoneyAt = 57100, kEndAt = kMoneyAt + 700;
// Four listed entries: rows 0..3.
const std::vector<EntryBytes> kEntries = {
    {kMoneyAt + 296, 621, 5}, {kMoneyAt + 301, 640, 3}, {kMoneyAt + 320, 668, 0}, {kMoneyAt + 331, 650, 99}};
// The four entries lie at 57396, 57401, 57420 and 57431. The load lists by ascending offset, so
// row i is entry i.
constexpr std::int64_t kRow[] = {kMoneyAt + 296, kMoneyAt + 301, kMoneyAt + 320, kMoneyAt + 331};

// Text of the info message shown when a picker confirms while no row is selected.
const QString kSelectFirst = QStringLiteral("请先在列表中选择要修改的道具！");

// Esc reaches the window that has the keyboard.
void activate(QWidget* window) {
    window->activateWindow();
    // processEvents lets the activation take effect before it is checked.
    QApplication::processEvents();
    EXPECT_TRUE(window->isActiveWindow());
}

class ItemWindow : public EditorFixture {
protected:
    SaveBuilder save{kLength};
    // QPointer turns null once the window deletes itself on closing, which lets tests check that
    // it closed.
    QPointer<frmItem> w;

    void SetUp() override {
        EditorFixture::SetUp();
        save.noise(3);
        putInventory(save, kMoneyAt, kEndAt, kEntries);
        // The built save goes to slot 3 before any test picks a slot.
        game.slot(3, save);
    }
    void TearDown() override {
        // If the window has already closed, the pointer is null and nothing is deleted.
        delete w.data();
        EditorFixture::TearDown();
    }

    void open(int slot = 3) {
        // pickSlot records the slot and its length before the window is built, and Form_Load then
        // does the scan.
        pickSlot(slot);
        w = new frmItem(session, dialogs);
        w->Form_Load();
        w->show();
    }
    fs::path savePath(int slot = 3) const { return EditorFixture::save(slot); }

    void selectRow(int row) {
        QListWidgetItem* item = w->lisItem->item(row);
        ASSERT_NE(item, nullptr);
        // The click lands on the centre of the row's rectangle, so the selection goes through the
        // view as a user's would.
        QTest::mouseClick(w->lisItem->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w->lisItem->visualItemRect(item).center());
        ASSERT_EQ(w->lisItem->currentRow(), row);
    }
    CategoryPicker* openPicker(int category) {
        QTest::mouseClick(w->cmdItem[static_cast<std::size_t>(category)], Qt::LeftButton);
        // picker(category) gives the open picker of that category, or null once it has closed.
        auto* picker = qobject_cast<CategoryPicker*>(w->picker(category));
        EXPECT_NE(picker, nullptr);
        return picker;
    }
    static QRadioButton* option(CategoryPicker* picker, const QString& name) {
        for (QRadioButton* b : picker->opt)
            if (b->text() == name) return b;
        ADD_FAILURE() << "no option " << name.toStdString();
        return nullptr;
    }
    // Clicks an option on its indicator, as a user would.
    static void chooseOption(CategoryPicker* picker, const QString& name) {
        QRadioButton* b = option(picker, name);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
        ASSERT_TRUE(b->isChecked());
    }
    // Picks `name` with the slider `count` steps of End/Home, then confirms.
    void pick(int category, const QString& name, std::optional<Qt::Key> sliderKey = {}) {
        CategoryPicker* picker = openPicker(category);
        ASSERT_NE(picker, nullptr);
        chooseOption(picker, name);
        // One key press: End moves the slider from 1 to 99, PageUp adds the page step of 10 to
        // give 11, and no key leaves it at 1.
        if (sliderKey) QTest::keyClick(picker->sliNum, *sliderKey);
        QTest::mouseClick(picker->cmdSubmit, Qt::LeftButton);
        // Closed pickers are removed by deferred deletion, and flushing runs it before the check.
        flushDeletes();
        EXPECT_EQ(w->picker(category), nullptr) << "a picker closes after handing over";
    }
    // One (NewCode, NewCount) pair per row; {0, 0} means the row holds no pick.
    std::vector<std::pair<int, int>> picks() const {
        std::vector<std::pair<int, int>> result;
        for (const InventoryRow& r : w->rows()) result.emplace_back(r.NewCode, r.NewCount);
        return result;
    }
    std::vector<std::uint8_t> expectedWith(std::initializer_list<std::pair<std::int64_t, std::uint8_t>> changes) {
        auto bytes = save.data();
        for (auto [at, value] : changes) bytes[static_cast<std::size_t>(at)] = value;
        return bytes;
    }
};

QStringList texts(QListWidget* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i) result << list->item(i)->text();
    return result;
}

TEST_F(ItemWindow, ControlsStandAtTheirPlaces) {
    open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("修改道具"));
    EXPECT_EQ(w->objectName(), QStringLiteral("frmItem"));
    EXPECT_EQ(w->size(), QSize(274, 309));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "a fixed size";
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->parentWidget(), nullptr);

    EXPECT_EQ(w->labItem->geometry(), QRect(8, 8, 153, 20));
    EXPECT_EQ(w->labItem->text(), QStringLiteral("已探测到的恢复道具"));
    // The label text must fit its width at the current font.
    EXPECT_LE(w->labItem->fontMetrics().horizontalAdvance(w->labItem->text()), w->labItem->width());
    EXPECT_EQ(w->lisItem->geometry(), QRect(8, 32, 153, 234));
    EXPECT_EQ(w->lisItem->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(w->lisItem->accessibleName().startsWith(w->labItem->text()));
    EXPECT_EQ(w->fraItem->geometry(), QRect(168, 28, 97, 245));
    EXPECT_EQ(w->fraItem->title(), QStringLiteral("修改为"));
    const char* captions[] = {"恢复", "辅助", "法宝", "武器", "防具", "活物", "其它", "符"};
    for (int k = 0; k < 8; ++k) {
        QPushButton* b = w->cmdItem[static_cast<std::size_t>(k)];
        EXPECT_EQ(b->parentWidget(), w->fraItem);
        EXPECT_EQ(b->objectName(), QStringLiteral("cmdItem"));
        EXPECT_EQ(b->property("Index").toInt(), k);
        // Buttons stack 24 pixels apart from y 24, so button 7 spans 192..212, inside the frame's
        // height of 245.
        EXPECT_EQ(b->geometry(), QRect(8, 24 + 24 * k, 80, 20)) << k;
        EXPECT_EQ(b->text(), QString::fromUtf8(captions[k]));
        EXPECT_TRUE(b->accessibleName().startsWith(b->text()));
    }
    EXPECT_EQ(w->cmdSubmit->geometry(), QRect(40, 280, 80, 20));
    EXPECT_EQ(w->cmdSubmit->text(), QStringLiteral("确定"));
    EXPECT_EQ(w->cmdExit->geometry(), QRect(148, 280, 80, 20));
    EXPECT_EQ(w->cmdExit->text(), QStringLiteral("退出"));
    // No button becomes the default when it takes focus.
    for (QPushButton* b : w->findChildren<QPushButton*>()) EXPECT_FALSE(b->autoDefault());
}

TEST_F(ItemWindow, LoadListsTheRecoveryEntriesAndEnablesTheCommands) {
    open();
    EXPECT_TRUE(dialogs.messages().empty());
    // Names come from the catalogue for codes 621, 640, 668 and 650, in offset order.
    EXPECT_EQ(texts(w->lisItem), (QStringList{"药草", "灵神天药", "黑色药材", "柴胡干葛草"}));
    ASSERT_EQ(w->rows().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(w->rows()[i].EntryOffset, kRow[i]);
    for (QPushButton* b : w->cmdItem) EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(w->cmdSubmit->isEnabled());
#ifdef __linux__
    // The open-handle count is checked on Linux only.
    EXPECT_EQ(handlesTo(savePath()), 0) << "the save is closed after the load";
#endif
}

struct FailedLoad {
    const char* name;
    // spoil changes or removes the save on disk after slot 3 was picked.
    std::function<void(SaveBuilder&, const fs::path&)> spoil;
    std::vector<ShownMessage> messages;
    // Whether the category buttons and 确定 stay enabled after the load.
    bool usable;
};
void PrintTo(const FailedLoad& c, std::ostream* os) { *os << c.name; }

class ItemWindowLoad : public ItemWindow, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(ItemWindowLoad, ReportsWhatItCouldNotFind) {
    const FailedLoad& c = GetParam();
    pickSlot(3);
    c.spoil(save, savePath());
    // Picking the slot again records the spoiled file's length. A removed save keeps the earlier
    // record.
    if (fs::exists(savePath())) pickSlot(3);  // records the new length
    w = new frmItem(session, dialogs);
    w->Form_Load();
    // A failed search or open gives exactly one error; a save too short to scan gives none.
    EXPECT_EQ(dialogs.messages(), c.messages);
    EXPECT_EQ(w->lisItem->count(), 0);
    EXPECT_TRUE(w->rows().empty());
    for (QPushButton* b : w->cmdItem) EXPECT_EQ(b->isEnabled(), c.usable);
    EXPECT_EQ(w->cmdSubmit->isEnabled(), c.usable);
    // 退出 stays enabled in every case, so a failed window can still be closed.
    EXPECT_TRUE(w->cmdExit->isEnabled());
#ifdef __linux__
    if (fs::exists(savePath())) {
        EXPECT_EQ(handlesTo(savePath()), 0) << "the save is closed after the load";
    }
#endif
}

// Zeroing four bytes at kMoneyAt + 8 spoils the money block, and zeroing four at kEndAt spoils the
// marker. A 60072-byte save leaves no money candidate, so the load lists nothing, reports nothing
// and keeps the commands enabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemWindowLoad,
    ::testing::Values(
        FailedLoad{"NoMoneyBlock",
                   [](SaveBuilder& s, const fs::path& p) { s.u32(kMoneyAt + 8, 0); s.writeTo(p); },
                   {error(QStringLiteral("无法定位道具起始位置！"))}, false},
        FailedLoad{"NoEndMarker",
                   [](SaveBuilder& s, const fs::path& p) { s.u32(kEndAt, 0); s.writeTo(p); },
                   {error(QStringLiteral("无法定位道具终止位置！"))}, false},
        FailedLoad{"SaveGone", [](SaveBuilder&, const fs::path& p) { fs::remove(p); },
                   {error(QStringLiteral("无法打开存档文件！请重新检查游戏目录并选择存档。"))}, false},
        FailedLoad{"SaveTooShortToScan",
                   [](SaveBuilder&, const fs::path& p) { SaveBuilder(60072).noise(1).writeTo(p); }, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemWindow, AShortSaveGivesAnEmptyWindowThatStillWorks) {
    // A 60000-byte save in slot 5 lists no rows.
    game.slot(5, SaveBuilder(60000).noise(2));
    open(5);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(w->cmdSubmit->isEnabled());
    CategoryPicker* picker = openPicker(3);
    ASSERT_NE(picker, nullptr);
    // 确定 with no rows closes the window without a message, even while a picker is open.
    QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(w.isNull()) << "确定 with no rows closes the window";
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ItemWindow, WritesThePickOfTheExample) {
    open();
    // Row 2 is the entry at 57420. 妖精麦粉 has code 674 and End gives 99, so the write there is A2 02
    // 63.
    selectRow(2);
    pick(1, QStringLiteral("妖精麦粉"), Qt::Key_End);
    EXPECT_EQ(picks(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {674, 99}, {0, 0}}));
    QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(w.isNull()) << "确定 closes the window";
    EXPECT_TRUE(dialogs.messages().empty());
    const std::int64_t q = kRow[2];
    EXPECT_EQ(readFileBytes(savePath()), expectedWith({{q, 0xA2}, {q + 1, 0x02}, {q + 2, 0x63}}));
}

TEST_F(ItemWindow, APickGoesToTheRowSelectedWhenThePickerConfirms) {
    open();
    selectRow(1);
    CategoryPicker* picker = openPicker(2);
    ASSERT_NE(picker, nullptr);
    chooseOption(picker, QStringLiteral("乾坤袋"));
    auto* shown = picker->findChild<QLabel*>(QStringLiteral("sliNumValue"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("1"));
    // PageUp moves the count from 1 to 11.
    QTest::keyClick(picker->sliNum, Qt::Key_PageUp);
    EXPECT_EQ(shown->text(), QStringLiteral("11")) << "the count shows as the slider moves";
    EXPECT_GT(shown->x(), picker->sliNum->geometry().right());
    EXPECT_LE(shown->geometry().right(), picker->width());
    // Selecting row 3 after choosing but before confirming sends the pick to row 3; the code
    // handed over is 943.
    selectRow(3);
    QTest::mouseClick(picker->cmdSubmit, Qt::LeftButton);
    EXPECT_EQ(picks(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {0, 0}, {943, 11}}));
}

TEST_F(ItemWindow, TheLaterPickForARowReplacesCodeAndCount) {
    open();
    // Row 0 first takes 龙泉 with 99, then 流云幻光符 from a new picker whose slider starts at 1, so it
    // ends as (1130, 1). Row 3 gets 869 with 11.
    selectRow(0);
    pick(3, QStringLiteral("龙泉"), Qt::Key_End);
    pick(7, QStringLiteral("流云幻光符"));
    selectRow(3);
    pick(4, QStringLiteral("冥妖战甲"), Qt::Key_PageUp);
    EXPECT_EQ(picks(), (std::vector<std::pair<int, int>>{{1130, 1}, {0, 0}, {0, 0}, {869, 11}}));
    // 1130 is 0x046A, written 6A 04, and 869 is 0x0365, written 65 03.
    QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    // +3 of each entry is left as it was.
    EXPECT_EQ(readFileBytes(savePath()), expectedWith({{kRow[0], 0x6A}, {kRow[0] + 1, 0x04}, {kRow[0] + 2, 1},
                                                       {kRow[3], 0x65}, {kRow[3] + 1, 0x03}, {kRow[3] + 2, 11}}));
}

TEST_F(ItemWindow, ExitAndEscapeDropEveryPick) {
    // Each pass reopens the window, makes two picks and closes it one way: 退出, Esc, or close() as
    // the close box would. No way writes.
    for (int way = 0; way < 3; ++way) {
        open();
        selectRow(0);
        pick(0, QStringLiteral("还魂丹"), Qt::Key_End);
        selectRow(2);
        pick(6, QStringLiteral("金块"));
        if (way == 0) QTest::mouseClick(w->cmdExit, Qt::LeftButton);
        if (way == 1) {
            // Esc is sent to the list only after the window is active, since Esc reaches the
            // window that has the keyboard.
            activate(w);
            QTest::keyClick(w->lisItem, Qt::Key_Escape);
        }
        if (way == 2) w->close();  // the close box
        flushDeletes();
        EXPECT_TRUE(w.isNull()) << way;
        EXPECT_EQ(readFileBytes(savePath()), save.data()) << way;
    }
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ItemWindow, WritesIntoTheScannedSaveAfterAnotherSlotIsChosen) {
    const SaveBuilder other = SaveBuilder(kLength).noise(8);
    game.slot(4, other);
    open(3);
    // Choosing slot 4 after the load leaves the window on the save it scanned, slot 3.
    pickSlot(4);
    selectRow(1);
    pick(5, QStringLiteral("水鬼"));
    QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    // 水鬼 is code 208, so the entry gets 208, 0 and a count of 1.
    EXPECT_EQ(readFileBytes(savePath(3)), expectedWith({{kRow[1], 208}, {kRow[1] + 1, 0}, {kRow[1] + 2, 1}}));
    EXPECT_EQ(readFileBytes(savePath(4)), other.data());
}

TEST_F(ItemWindow, AFailedWriteKeepsTheWindowAndItsPicks) {
    open();
    selectRow(1);
    pick(3, QStringLiteral("Quen剑"));
    const auto before = picks();
    {
        // An open failure at write time, then a failure of the first value write, each show their
        // message while the window keeps its picks.
        files::testing::ScopedFailure failure(files::testing::Op::Open);
        QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    }
    {
        files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
        QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    }
    flushDeletes();
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(dialogs.takeTexts(), (std::vector<QString>{kCannotOpenAtWriteText, kWriteFailedText}));
    EXPECT_EQ(picks(), before);
    EXPECT_EQ(readFileBytes(savePath()), save.data());

    // With no failure injected, the same picks are written: Quen剑 is 580 = 0x0244, stored as 44
    // 02.
    QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);  // the retry
    EXPECT_EQ(readFileBytes(savePath()), expectedWith({{kRow[1], 0x44}, {kRow[1] + 1, 0x02}, {kRow[1] + 2, 1}}));
}

TEST_F(ItemWindow, ASaveThatShrankIsNotWrittenAtAll) {
    open();
    selectRow(0);
    pick(3, QStringLiteral("龙泉"));
    selectRow(3);
    pick(3, QStringLiteral("蓝牙"));
    // Cutting the file at kRow[3] + 3 leaves row 3's entry without its last byte, so its place no
    // longer fits.
    const std::vector<std::uint8_t> shrunk(save.data().begin(), save.data().begin() + kRow[3] + 3);
    writeFileBytes(savePath(), shrunk);
    QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), std::vector{error(kSaveChangedText)});
    EXPECT_EQ(readFileBytes(savePath()), shrunk) << "not even the row inside the file";
    EXPECT_FALSE(w.isNull());
}

TEST_F(ItemWindow, APickWithoutASelectedRowIsRefused) {
    open();
    // No row is selected after opening, so the confirm shows the info message and no row changes.
    pick(1, QStringLiteral("神秘果"));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kSelectFirst)});
    EXPECT_EQ(picks(), (std::vector<std::pair<int, int>>(4, {0, 0})));
    // 确定 then writes nothing.
    QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
    EXPECT_EQ(readFileBytes(savePath()), save.data());
}

// -- the pickers ------------------------------------------------------------

TEST_F(ItemWindow, EveryPickerShowsItsCategoryInItsColumns) {
    open();
    struct PickerLayout {
        const char* window;
        const char* options;
        std::vector<int> columns;
    };
    // Column sizes add up to each category's size; for example, 10+10+10+10+8 = 48 for the first
    // picker.
    const PickerLayout layouts[] = {
        {"frmRecover", "OptRecover", {10, 10, 10, 10, 8}}, {"frmFuZhu", "optFuZhu", {15, 15, 15, 15, 14}},
        {"frmIFaBao", "optFaBao", {9, 9, 7}},              {"frmWeapon", "optWeapon", {7, 6}},
        {"frmShield", "optShield", {6, 6, 6}},             {"frmLives", "optLives", {10, 10, 10, 10, 10, 11}},
        {"frmQita", "optQiTa", {15, 15, 16, 16}},          {"frmFU", "optFU", {10, 10, 10}},
    };
    for (int c = 0; c < 8; ++c) {
        const PickerLayout& m = layouts[c];
        CategoryPicker* p = openPicker(c);
        ASSERT_NE(p, nullptr);
        const auto items = ItemCatalogue::category(c);
        EXPECT_EQ(p->objectName(), QString::fromUtf8(m.window));
        EXPECT_EQ(p->windowTitle(), w->cmdItem[static_cast<std::size_t>(c)]->text());
        EXPECT_EQ(p->parentWidget(), nullptr);
        EXPECT_EQ(p->minimumSize(), p->maximumSize()) << m.window;
        EXPECT_FALSE(p->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        ASSERT_EQ(p->opt.size(), items.size()) << m.window;

        // std::map orders the columns by left edge, and each column collects its tops in option
        // order.
        std::map<int, std::vector<int>> byColumn;  // left edge -> top edges, in Index order
        const QRect client = p->rect();
        for (std::size_t i = 0; i < items.size(); ++i) {
            QRadioButton* b = p->opt[i];
            EXPECT_EQ(b->objectName(), QString::fromUtf8(m.options));
            EXPECT_EQ(b->property("Index").toInt(), static_cast<int>(i));
            EXPECT_EQ(b->text(), kit::fromUtf8(items[i].name));
            EXPECT_TRUE(b->accessibleName().startsWith(b->text()));
            EXPECT_FALSE(b->isChecked()) << "nothing is chosen at first";
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " is cut off";
            EXPECT_TRUE(client.contains(b->geometry())) << b->text().toStdString();
            byColumn[b->x()].push_back(b->y());
        }
        std::vector<int> sizes;
        int index = 0;
        for (const auto& [left, tops] : byColumn) {
            sizes.push_back(static_cast<int>(tops.size()));
            EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
            // The option at the running index, the first of each column, must stand at that
            // column's left edge, so the order runs down a column and goes on at the top of the
            // next.
            EXPECT_EQ(p->opt[static_cast<std::size_t>(index)]->x(), left) << "Index goes on at the top of the next column";
            index += static_cast<int>(tops.size());
        }
        EXPECT_EQ(sizes, m.columns) << m.window;
        // Neighbouring options in the same column must not overlap.
        for (std::size_t i = 1; i < p->opt.size(); ++i)
            if (p->opt[i]->x() == p->opt[i - 1]->x()) {
                EXPECT_FALSE(p->opt[i]->geometry().intersects(p->opt[i - 1]->geometry()));
            }

        EXPECT_EQ(p->labNum->text(), QStringLiteral("数量"));
        EXPECT_LE(p->labNum->fontMetrics().horizontalAdvance(p->labNum->text()), p->labNum->width());
        EXPECT_TRUE(p->sliNum->accessibleName().startsWith(p->labNum->text()));
        EXPECT_EQ(p->sliNum->orientation(), Qt::Horizontal);
        // The slider runs 1..99, starts at 1, and moves 5 per step and 10 per page.
        EXPECT_EQ(p->sliNum->minimum(), 1);
        EXPECT_EQ(p->sliNum->maximum(), 99);
        EXPECT_EQ(p->sliNum->value(), 1);
        EXPECT_EQ(p->sliNum->singleStep(), 5);
        EXPECT_EQ(p->sliNum->pageStep(), 10);
        EXPECT_EQ(p->sliNum->tickInterval(), 10);
        EXPECT_NE(p->sliNum->tickPosition(), QSlider::NoTicks);
        EXPECT_GT(p->labNum->x() + p->labNum->width(), 0);
        EXPECT_LE(p->labNum->geometry().right(), p->sliNum->x()) << "the label stands left of the slider";
        // The slider must lie below the last option of the first column.
        EXPECT_GT(p->sliNum->y(), p->opt[static_cast<std::size_t>(m.columns.front() - 1)]->geometry().bottom());
        EXPECT_EQ(p->cmdSubmit->text(), QStringLiteral("确定"));
        EXPECT_EQ(p->cmdExit->text(), QStringLiteral("退出"));
        EXPECT_LT(p->cmdSubmit->x(), p->cmdExit->x());
        EXPECT_GT(p->cmdSubmit->y(), p->sliNum->geometry().bottom());
        for (QWidget* child : {static_cast<QWidget*>(p->labNum), static_cast<QWidget*>(p->sliNum),
                               static_cast<QWidget*>(p->cmdSubmit), static_cast<QWidget*>(p->cmdExit)})
            EXPECT_TRUE(client.contains(child->geometry())) << m.window << " " << child->objectName().toStdString();
    }
    // Pickers opened in the loop stay open, so eight distinct windows exist at once.
    std::set<QWidget*> open;
    for (int c = 0; c < 8; ++c) open.insert(w->picker(c));
    EXPECT_EQ(open.size(), 8u) << "all eight may be open at once";
}

struct Handed {
    int category;
    const char* name;
    int code;
};
void PrintTo(const Handed& h, std::ostream* os) { *os << h.name << " " << h.code; }

class PickerCode : public ItemWindow, public ::testing::WithParamInterface<Handed> {};

TEST_P(PickerCode, HandsOverTheCodeOfTheChosenOption) {
    const Handed& h = GetParam();
    open();
    selectRow(2);
    // With no key pressed, the slider is still at 1.
    pick(h.category, QString::fromUtf8(h.name));
    EXPECT_EQ(w->rows()[2].NewCode, h.code);
    EXPECT_EQ(w->rows()[2].NewCount, 1) << "the slider starts at 1";
}

// The cases cover the ends of categories whose codes do not run in order, and names used in two
// categories under different codes. They also cover 水鬼 and 严灵, whose codes 208 and 206 run against
// their option order.
INSTANTIATE_TEST_SUITE_P(Edges, PickerCode,
                         ::testing::Values(Handed{3, "龙泉", 518}, Handed{3, "Quen剑", 580}, Handed{4, "冥妖战甲", 869},
                                           Handed{4, "白玉龙纹佩", 993}, Handed{7, "聚雷光符", 1101},
                                           Handed{7, "流云幻光符", 1130}, Handed{1, "舍利子", 690},
                                           Handed{6, "舍利子", 800}, Handed{6, "Quen剑", 834},
                                           Handed{5, "水鬼", 208}, Handed{5, "严灵", 206}, Handed{0, "药草", 621},
                                           Handed{0, "黑色药材", 668}, Handed{2, "御夫录", 957}));

TEST_F(ItemWindow, AConfirmWithNothingChosenDoesNothing) {
    open();
    selectRow(0);
    CategoryPicker* picker = openPicker(4);
    ASSERT_NE(picker, nullptr);
    // The slider reaches 99 but no option is chosen. The confirm is ignored: the picker stays open
    // with its value, no row changes and no message appears.
    QTest::keyClick(picker->sliNum, Qt::Key_End);
    QTest::mouseClick(picker->cmdSubmit, Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(w->picker(4), picker) << "the picker stays open";
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->sliNum->value(), 99);
    EXPECT_EQ(picks(), (std::vector<std::pair<int, int>>(4, {0, 0})));
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ItemWindow, ThePickerHandsOverTheLastOptionClicked) {
    open();
    selectRow(0);
    CategoryPicker* picker = openPicker(5);
    ASSERT_NE(picker, nullptr);
    chooseOption(picker, QStringLiteral("嫦娥"));
    // Options are exclusive, so choosing 阎恶灵 clears 嫦娥.
    chooseOption(picker, QStringLiteral("阎恶灵"));
    EXPECT_FALSE(option(picker, QStringLiteral("嫦娥"))->isChecked());
    // chosen() gives 61 here for the option at index 60, code 392, and gives 0 before any option
    // is chosen.
    EXPECT_EQ(picker->chosen(), 61);
    QTest::mouseClick(picker->cmdSubmit, Qt::LeftButton);
    EXPECT_EQ(w->rows()[0].NewCode, 392);
}

TEST_F(ItemWindow, OpeningAPickerAgainRaisesItWithItsChoiceUntilItCloses) {
    open();
    selectRow(0);
    CategoryPicker* picker = openPicker(7);
    ASSERT_NE(picker, nullptr);
    chooseOption(picker, QStringLiteral("冰雹符"));
    QTest::keyClick(picker->sliNum, Qt::Key_PageUp);
    // Opening the same category again returns the same picker, still holding its option and slider
    // value.
    EXPECT_EQ(openPicker(7), picker);
    EXPECT_TRUE(option(picker, QStringLiteral("冰雹符"))->isChecked());
    EXPECT_EQ(picker->sliNum->value(), 11);

    activate(picker);
    QTest::keyClick(picker->sliNum, Qt::Key_Escape);  // Esc: nothing handed over
    flushDeletes();
    EXPECT_EQ(w->picker(7), nullptr);
    EXPECT_EQ(picks(), (std::vector<std::pair<int, int>>(4, {0, 0})));

    // After Esc a new picker is built, with nothing chosen and the slider at 1.
    CategoryPicker* again = openPicker(7);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->chosen(), 0);
    EXPECT_FALSE(option(again, QStringLiteral("冰雹符"))->isChecked());
    EXPECT_EQ(again->sliNum->value(), 1);
    // 退出 closes a picker too.
    QTest::mouseClick(again->cmdExit, Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(w->picker(7), nullptr);
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ItemWindow, TwoOpenPickersEachPickForTheRowThenSelected) {
    open();
    CategoryPicker* weapons = openPicker(3);
    CategoryPicker* charms = openPicker(7);
    ASSERT_NE(weapons, nullptr);
    ASSERT_NE(charms, nullptr);
    chooseOption(weapons, QStringLiteral("红叶"));
    chooseOption(charms, QStringLiteral("火球符"));
    QTest::keyClick(charms->sliNum, Qt::Key_PageUp);
    selectRow(3);
    // Each confirm uses the row selected at that moment: 火球符 with 11 goes to row 3, then 红叶 with 1
    // goes to row 1.
    QTest::mouseClick(charms->cmdSubmit, Qt::LeftButton);
    selectRow(1);
    QTest::mouseClick(weapons->cmdSubmit, Qt::LeftButton);
    EXPECT_EQ(picks(), (std::vector<std::pair<int, int>>{{0, 0}, {546, 1}, {0, 0}, {1102, 11}}));
}

TEST_F(ItemWindow, ClosingTheItemWindowClosesItsPickers) {
    open();
    QPointer<CategoryPicker> a = openPicker(0), b = openPicker(6);
    ASSERT_TRUE(a && b);
    // Closing the item window deletes its pickers too, though they have no parent widget.
    QTest::mouseClick(w->cmdExit, Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

// -- opened from the main window ---------------------------------------------

TEST_F(ItemWindow, TheMainWindowOpensItOnceAndRaisesItWithoutScanningAgain) {
    openMain(0);

    QTest::mouseClick(main->cmdItem, Qt::LeftButton);
    ASSERT_EQ(openWindows<frmItem>().size(), 1u);
    w = openWindows<frmItem>().front();
    EXPECT_EQ(w->lisItem->count(), 4);

    // With the money block spoiled, a second scan would fail with an error.
    save.u32(kMoneyAt + 8, 0).writeTo(savePath());  // a second scan would fail now
    // A second click raises the same window without scanning again, so there is no message and the
    // same four rows remain.
    QTest::mouseClick(main->cmdItem, Qt::LeftButton);
    ASSERT_EQ(openWindows<frmItem>().size(), 1u);
    EXPECT_EQ(openWindows<frmItem>().front(), w.data());
    EXPECT_EQ(w->lisItem->count(), 4);
    EXPECT_TRUE(dialogs.messages().empty());

    w->close();
    flushDeletes();
    // After the window closed, a click builds a new one that scans, reports the error and leaves
    // 确定 disabled.
    QTest::mouseClick(main->cmdItem, Qt::LeftButton);  // a new opening scans again
    EXPECT_EQ(dialogs.messages(), std::vector{error(QStringLiteral("无法定位道具起始位置！"))});
    ASSERT_EQ(openWindows<frmItem>().size(), 1u);
    w = openWindows<frmItem>().front();
    EXPECT_FALSE(w->cmdSubmit->isEnabled());
}

}  // namespace
