/*
 * Tests the treasure-experience window against crafted saves: each test builds a byte image with
 * `SaveBuilder`, writes it to slot 3 through the fixture, opens `frmFaBao`, drives it with real
 * mouse and key events, and then compares the file on disk byte for byte. Treasures are looked for
 * below a start 153 bytes before the end of the save, down to the stop value. They are listed once
 * each, ordered by their lowest offset. The fixture's `w` tracks the window through deletion, so a
 * test can tell whether a button press closed it.
 */
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "FileFaults.h"
#include "treasure/frmFaBao.h"

namespace fs = std::filesystem;

namespace {

// Marks where the treasure search ends; the 930 written at 1400, below it, must never be listed.
constexpr std::uint16_t kStop = 11252;
constexpr std::size_t kLength = 4000;  // the walk starts at 3847

// 吸魔壶 at 3000 and again at 2000, 地炎玉 at 2601, 雷公锤 at 3500, a skipped
// code at 3300, the stop value at 1500 and a treasure below it.
SaveBuilder treasureSave() {
    // Every byte not set below stays 0x11, so comparing against `save.data()` catches any write
    // outside the expected two bytes.
    SaveBuilder save(kLength, 0x11);
    save.u16(1400, 930).u16(1500, kStop);
    // Each code is followed two bytes later by its experience value, which is what the submit
    // button overwrites.
    save.u16(2000, 954).u16(2002, 10).u16(2601, 929).u16(2603, 20).u16(3000, 954).u16(3002, 30);
    save.u16(3300, 942).u16(3500, 947).u16(3502, 40);
    return save;
}

QStringList rowsOf(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

class TreasureWindow : public EditorFixture {
protected:
    // `QPointer` turns null once the window is deleted, which is how the tests see that it closed.
    QPointer<frmFaBao> w;

    // Loads the window on slot 3 holding `save`, as the main window does.
    bool open(const SaveBuilder& save) {
        choose(save, 3);
        w = new frmFaBao(session, dialogs);
        w->Form_Load();
        w->show();
        return QTest::qWaitForWindowExposed(w.data());
    }

    void clickRow(int row) {
        QListWidgetItem* item = w->lisFaBao->item(row);
        // Item views take mouse input on their viewport, so the click goes there, at the centre of
        // the row's rectangle.
        QTest::mouseClick(w->lisFaBao->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w->lisFaBao->visualItemRect(item).center());
    }

    // Presses a button and tells whether the window has gone.
    bool pressAndSeeItClose(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        // Deferred deletions are run first, because `w` only becomes null after the window is
        // actually destroyed.
        flushDeletes();
        return w.isNull();
    }
};

TEST_F(TreasureWindow, ControlsStandAtTheirPlaces) {
    ASSERT_TRUE(open(treasureSave()));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("更改法宝经验值"));
    EXPECT_EQ(w->objectName(), QStringLiteral("frmFaBao"));
    EXPECT_EQ(w->size(), QSize(253, 213));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "a fixed size";
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->parentWidget(), nullptr);

    struct Place {
        QWidget* widget;
        const char* name;
        QRect rect;
        const char* text;
    };
    const Place places[] = {
        {w->labFaBao, "labFaBao", {8, 8, 81, 21}, "已探测到的法宝"},
        {w->lisFaBao, "lisFaBao", {96, 8, 141, 154}, "已探测到的法宝"},
        {w->cmdSubmit, "cmdSubmit", {44, 176, 80, 20}, "修改经验值"},
        {w->cmdExit, "cmdExit", {140, 176, 80, 20}, "退出"},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.widget->objectName(), QLatin1String(p.name));
        EXPECT_EQ(p.widget->geometry(), p.rect) << p.name;
        EXPECT_TRUE(p.widget->isEnabled()) << p.name;
        if (auto* b = qobject_cast<QPushButton*>(p.widget)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(p.text));
            EXPECT_FALSE(b->autoDefault()) << p.name;
        }
        if (auto* l = qobject_cast<QLabel*>(p.widget)) {
            EXPECT_EQ(l->text(), QString::fromUtf8(p.text));
            // The label must show its whole text in its own width.
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << "cut off";
        } else {
            // The list and the buttons carry accessible names that begin with the visible caption;
            // the list takes the label's text.
            EXPECT_TRUE(p.widget->accessibleName().startsWith(QString::fromUtf8(p.text))) << p.name;
        }
    }
    EXPECT_EQ(w->lisFaBao->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_FALSE(w->lisFaBao->isSortingEnabled());

    // Focus order must run list, submit, exit.
    w->lisFaBao->setFocus();
    QTest::keyClick(w->lisFaBao, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->cmdSubmit);
    QTest::keyClick(w->cmdSubmit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->cmdExit);
}

TEST_F(TreasureWindow, ListsEachTreasureOnceByOffsetAndAClickTogglesARow) {
    ASSERT_TRUE(open(treasureSave()));
    EXPECT_TRUE(dialogs.messages().empty());
    // Ordered by lowest offset: 2000, 2601, 3500. The second 吸魔壶 at 3000, the skipped code at 3300
    // and the one below the stop are not listed.
    EXPECT_EQ(rowsOf(w->lisFaBao), (QStringList{"吸魔壶", "地炎玉", "雷公锤"}));

    clickRow(1);
    EXPECT_TRUE(w->lisFaBao->item(1)->isSelected());
    clickRow(2);
    EXPECT_TRUE(w->lisFaBao->item(1)->isSelected()) << "a click adds to the selection";
    EXPECT_TRUE(w->lisFaBao->item(2)->isSelected());
    clickRow(1);
    EXPECT_FALSE(w->lisFaBao->item(1)->isSelected()) << "a second click takes the row out again";
    EXPECT_TRUE(w->lisFaBao->item(2)->isSelected());
}

TEST_F(TreasureWindow, WritesTheMaximaOfTheSelectedRowsAtTheirLowestOffsetAndCloses) {
    const SaveBuilder save = treasureSave();
    ASSERT_TRUE(open(save));
    clickRow(0);  // 吸魔壶, at 2000 (not 3000)
    clickRow(1);  // 地炎玉, at 2601
    EXPECT_TRUE(pressAndSeeItClose(w->cmdSubmit));
    EXPECT_TRUE(dialogs.messages().empty());

    auto expected = save.data();
    // Little-endian: 0x88, 0x13 is 5000, written at 2002 after the code at 2000. The copy at 3000
    // keeps its 30.
    expected[2002] = 0x88, expected[2003] = 0x13;
    // 0x84, 0x03 is 900, the value for the row at 2601.
    expected[2603] = 0x84, expected[2604] = 0x03;
    EXPECT_EQ(readFileBytes(game.savePath(3)), expected);
}

TEST_F(TreasureWindow, NothingSelectedClosesAndLeavesTheSaveAsItWas) {
    const SaveBuilder save = treasureSave();
    ASSERT_TRUE(open(save));
    clickRow(2);
    // A second click deselects row 2, so submit runs with nothing selected.
    clickRow(2);
    EXPECT_TRUE(pressAndSeeItClose(w->cmdSubmit));
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

TEST_F(TreasureWindow, EscapeLeavesWithoutWriting) {
    const SaveBuilder save = treasureSave();
    ASSERT_TRUE(open(save));
    clickRow(0);
    QTest::keyClick(w->lisFaBao, Qt::Key_Escape);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

TEST_F(TreasureWindow, WithNoRowsTheButtonDoesNothing) {
    SaveBuilder save(kLength, 0x11);
    // The stop value sits at 3847, where the search starts, so the code at 3000 is never reached.
    save.u16(kLength - 153, kStop).u16(3000, 954);
    ASSERT_TRUE(open(save));
    EXPECT_TRUE(dialogs.messages().empty()) << "a save without treasures is no fault";
    EXPECT_EQ(w->lisFaBao->count(), 0);
    // With no rows the press neither writes nor closes.
    ASSERT_FALSE(pressAndSeeItClose(w->cmdSubmit));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

TEST_F(TreasureWindow, AMissingStopValueListsNothingAndSaysSo) {
    // The first save has no stop value at all. The second, at 152 bytes, is one byte short of the
    // 153 the search starts below the end, even with the stop value at offset 0.
    for (const SaveBuilder& save : {SaveBuilder(kLength, 0x11).u16(3000, 954), SaveBuilder(152, 0x11).u16(0, kStop)}) {
        dialogs.clear();
        ASSERT_TRUE(open(save));
        EXPECT_EQ(dialogs.messages(), std::vector{error(QStringLiteral("未能发现法宝数据！没有可以修改的法宝。"))});
        EXPECT_EQ(w->lisFaBao->count(), 0);
        ASSERT_FALSE(pressAndSeeItClose(w->cmdSubmit));
        EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
        // The window is closed and deleted before the next save is opened into `w`.
        w->close();
        flushDeletes();
    }
}

TEST_F(TreasureWindow, ASaveThatCannotBeOpenedIsReported) {
    choose(treasureSave(), 3);
    fs::remove(game.savePath(3));
    // A local window is enough here because nothing is clicked. `Form_Load` runs after the file is
    // gone.
    frmFaBao window(session, dialogs);
    window.Form_Load();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Error);
    EXPECT_FALSE(window.cmdSubmit->isEnabled()) << "the window opens stopped";
    EXPECT_EQ(window.lisFaBao->count(), 0);
    EXPECT_FALSE(fs::exists(game.savePath(3))) << "no save is created";
}

// Another slot chosen since the load changes nothing: the write goes to the
// save that was scanned. Moved away from its path, that save is not written
// through the handle the window holds.
TEST_F(TreasureWindow, WritesIntoTheSaveItScannedAndOnlyAtItsPath) {
    const SaveBuilder save = treasureSave();
    game.slot(4, save);
    ASSERT_TRUE(open(save));
    // Choosing slot 4 after the load must not redirect the write.
    pickSlot(4);
    const fs::path moved = dir.path() / "moved.sav";
    fs::rename(game.savePath(3), moved);
    clickRow(2);  // 雷公锤, at 3500
    // With the scanned file moved away, the write reports it cannot open the save rather than
    // creating a new file at the old path.
    EXPECT_FALSE(pressAndSeeItClose(w->cmdSubmit));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, kCannotOpenAtWriteText);
    EXPECT_EQ(readFileBytes(moved), save.data());
    EXPECT_FALSE(fs::exists(game.savePath(3)));

    fs::rename(moved, game.savePath(3));
    dialogs.clear();
    EXPECT_TRUE(pressAndSeeItClose(w->cmdSubmit));
    EXPECT_TRUE(dialogs.messages().empty());
    auto expected = save.data();
    // 1000 in low-byte-then-high order at 3502, two bytes after the code at 3500. Slot 4 stays
    // untouched.
    expected[3502] = 1000 % 256, expected[3503] = 1000 / 256;
    EXPECT_EQ(readFileBytes(game.savePath(3)), expected);
    EXPECT_EQ(readFileBytes(game.savePath(4)), save.data());
}

TEST_F(TreasureWindow, AFailedWriteIsReported) {
    const SaveBuilder save = treasureSave();
    ASSERT_TRUE(open(save));
    clickRow(0);
    // Makes the first value write fail. No byte of the save may change and the window stays open.
    files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
    EXPECT_FALSE(pressAndSeeItClose(w->cmdSubmit)) << "the window stays for another try";
    EXPECT_EQ(dialogs.messages(), std::vector{error(kWriteFailedText)});
    EXPECT_EQ(readFileBytes(game.savePath(3)), save.data());
}

TEST_F(TreasureWindow, ASaveCutShorterSinceTheScanIsLeftAlone) {
    const SaveBuilder save = treasureSave();
    ASSERT_TRUE(open(save));
    clickRow(0);  // at 2000, still inside
    clickRow(2);  // at 3500, its experience now past the end
    // At 3503 bytes, offset 2002 is still inside but 3503 is not. Nothing is written, not even the
    // row that still fits.
    fs::resize_file(game.savePath(3), 3503);
    EXPECT_FALSE(pressAndSeeItClose(w->cmdSubmit)) << "the window stays";
    EXPECT_EQ(dialogs.messages(), std::vector{error(kSaveChangedText)});
    EXPECT_EQ(readFileBytes(game.savePath(3)),
              std::vector<std::uint8_t>(save.data().begin(), save.data().begin() + 3503));
}

TEST_F(TreasureWindow, TheMainWindowOpensItOnceAndRaisesItAfterwards) {
    game.slot(3, treasureSave());
    openMain(0);

    QTest::mouseClick(main->cmdFaBao, Qt::LeftButton);
    // Exactly one window may exist after the first press.
    auto windows = openWindows<frmFaBao>();
    ASSERT_EQ(windows.size(), 1u);
    w = windows[0];
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->lisFaBao->count(), 3);
    clickRow(1);

    // A treasure added since is not listed: the second press does not load again.
    SaveBuilder more = treasureSave();
    // A new treasure at 3600 lists last, after 3500, once the window loads again.
    more.u16(3600, 957);
    writeFileBytes(game.savePath(3), more.data());
    QTest::mouseClick(main->cmdFaBao, Qt::LeftButton);
    EXPECT_EQ(openWindows<frmFaBao>(), std::vector<frmFaBao*>{w.data()});
    EXPECT_EQ(w->lisFaBao->count(), 3);
    // The raised window keeps its selection, which shows it is the same instance.
    EXPECT_TRUE(w->lisFaBao->item(1)->isSelected());

    // Once closed, the next press loads anew.
    EXPECT_TRUE(pressAndSeeItClose(w->cmdExit));
    QTest::mouseClick(main->cmdFaBao, Qt::LeftButton);
    windows = openWindows<frmFaBao>();
    ASSERT_EQ(windows.size(), 1u);
    w = windows[0];
    EXPECT_EQ(rowsOf(w->lisFaBao), (QStringList{"吸魔壶", "地炎玉", "雷公锤", "御夫录"}));
    EXPECT_TRUE(dialogs.messages().empty());

    // A save that has gone opens the window stopped, with nothing listed.
    w->close();
    flushDeletes();
    // Removing the save makes the next press open the window with submit disabled and one error
    // shown.
    fs::remove(game.savePath(3));
    QTest::mouseClick(main->cmdFaBao, Qt::LeftButton);
    windows = openWindows<frmFaBao>();
    ASSERT_EQ(windows.size(), 1u);
    w = windows[0];
    EXPECT_EQ(w->lisFaBao->count(), 0);
    EXPECT_FALSE(w->cmdSubmit->isEnabled());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Error);
}

}  // namespace
