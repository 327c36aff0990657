// The history window driven as a player drives it, from the main window's
// menu, with the bytes on disk checked after each step.

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include "EditorFixture.h"
#include "backup/frmHistory.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One length for every save, so the size column reads the same for each copy.
constexpr std::size_t kLength = 70000;

// money seeds both the noise and the money block, so each amount gives different bytes.
Bytes saveWith(std::uint32_t money) { return SaveBuilder(kLength).noise(money).moneyBlock(58000, money).data(); }

class HistoryWindow : public EditorFixture {
protected:
    // Triggers the menu and returns the history window only when exactly one is open, otherwise
    // nullptr.
    frmHistory* openHistory() {
        main->mnuHistory->trigger();
        const auto open = openWindows<frmHistory>();
        return open.size() == 1 ? open.front() : nullptr;
    }
    // Copies are children of a top-level group: group 0 is the chosen slot and group 1 is the
    // compendium file.
    static QTreeWidgetItem* row(frmHistory* w, int group, int index) {
        return w->lstCopies->topLevelItem(group)->child(index);
    }
    static QStringList column(frmHistory* w, int group, int col) {
        QStringList texts;
        const QTreeWidgetItem* g = w->lstCopies->topLevelItem(group);
        for (int i = 0; i < g->childCount(); ++i) texts << g->child(i)->text(col);
        return texts;
    }
    // Clicks the centre of the item's rectangle in the viewport, selecting the item as a player
    // would.
    static void click(frmHistory* w, QTreeWidgetItem* item) {
        QTest::mouseClick(w->lstCopies->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w->lstCopies->visualItemRect(item).center());
    }
    // Answers the confirmation in advance, because the question is asked modally when Restore is
    // pressed.
    void restore(frmHistory* w, QTreeWidgetItem* item, bool confirmed) {
        click(w, item);
        ASSERT_TRUE(w->cmdRestore->isEnabled());
        dialogs.confirmAnswer(confirmed);
        QTest::mouseClick(w->cmdRestore, Qt::LeftButton);
    }
};

TEST_F(HistoryWindow, ListsEveryCopyAndBringsOneBackAndThenUndoesThat) {
    writeFileBytes(game.savePath(0), saveWith(100));
    showMain();
    checkFolder();
    dialogs.clear();
    main->mnuHistory->trigger();
    // With no slot chosen, the menu reports an error and opens no window.
    EXPECT_EQ(dialogs.messages(), std::vector{error(QStringLiteral("没有存档被选择！"))});
    EXPECT_TRUE(openWindows<frmHistory>().empty());

    pickEntry(main->combNum, 0);
    writeFileBytes(save(), saveWith(200));
    // Choosing the same slot again moves the backup of 100 into history and backs up 200.
    pickEntry(main->combNum, 0);  // the history holds 100, the backup 200
    writeFileBytes(save(), saveWith(300));
    dialogs.clear();

    frmHistory* w = openHistory();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(openHistory(), w) << "opened once, then raised";
    EXPECT_EQ(w->lstCopies->topLevelItem(0)->text(0), QStringLiteral("存档0（Save/0.sav）"));
    // The rows list the backup first, then the history copy.
    EXPECT_EQ(column(w, 0, 2), (QStringList{"200", "100"}));
    EXPECT_EQ(column(w, 0, 3), (QStringList{"选择存档时的备份", ""}));
    EXPECT_EQ(column(w, 0, 1), (QStringList{"70000 字节", "70000 字节"}));
    for (const QString& when : column(w, 0, 0))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(when).hasMatch())
            << when.toStdString();
    EXPECT_EQ(w->lstCopies->topLevelItem(1)->text(0), QStringLiteral("神魔异事录（Fame.dat）"));
    EXPECT_EQ(column(w, 1, 0), QStringList{"（没有备份）"});
    EXPECT_EQ(w->labRule->text(), QStringLiteral("每个存档的备份历史最多保留20份，最早的一份始终保留。"));
    EXPECT_FALSE(w->cmdRestore->isEnabled()) << "nothing chosen yet";

    // Cancelled: nothing happens.
    restore(w, row(w, 0, 1), false);
    EXPECT_EQ(dialogs.questions(),
              std::vector{QStringLiteral("用%1的备份恢复存档0（Save/0.sav）？现在的文件会先保留在备份历史中，可以再恢复回来。")
                              .arg(row(w, 0, 1)->text(0))});
    // A cancelled restore leaves the save at 300 and shows no message.
    EXPECT_EQ(readFileBytes(save()), saveWith(300));
    EXPECT_TRUE(dialogs.messages().empty());

    const QString restored = QStringLiteral("恢复成功！恢复之前的文件已保留在备份历史中。");
    // A confirmed restore of the 100 copy first keeps the current 300 file in history.
    restore(w, row(w, 0, 1), true);
    EXPECT_EQ(readFileBytes(save()), saveWith(100));
    EXPECT_EQ(dialogs.messages(), std::vector{info(restored)});
    EXPECT_EQ(column(w, 0, 2), (QStringList{"200", "300", "100"})) << "the list is read again";
    EXPECT_EQ(column(w, 0, 3), (QStringList{"选择存档时的备份", "", "与现在的文件相同"}));

    dialogs.clear();
    // Row 1 is now the 300 copy. Restoring it undoes the restore, and the replaced 100 file
    // matches an existing copy, so it is not kept again.
    restore(w, row(w, 0, 1), true);
    EXPECT_EQ(readFileBytes(save()), saveWith(300)) << "the restore is undone";
    EXPECT_EQ(dialogs.messages(), std::vector{info(restored)});
    EXPECT_EQ(column(w, 0, 2), (QStringList{"200", "300", "100"})) << "nothing kept twice";
    EXPECT_EQ(readFileBytes(game.backupPath(0)), saveWith(200));

    // The compendium's copy, kept by its command, comes back the same way.
    const Bytes fame = SaveBuilder(1500, 7).data();
    writeFileBytes(dir.path() / "Fame.dat", fame);
    dialogs.clear();
    // The compendium command changes Fame.dat and keeps its earlier bytes as a copy.
    QTest::mouseClick(main->cmdMon, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), std::vector{info(QStringLiteral("神魔异事录修改成功！"))});
    ASSERT_NE(readFileBytes(dir.path() / "Fame.dat"), fame);
    ASSERT_EQ(openHistory(), w);
    EXPECT_EQ(column(w, 1, 1), QStringList{"1500 字节"});
    dialogs.clear();
    restore(w, row(w, 1, 0), true);
    EXPECT_EQ(readFileBytes(dir.path() / "Fame.dat"), fame);
    EXPECT_EQ(dialogs.messages(), std::vector{info(restored)});
    // The restore keeps the filled file first, so there are two copies of equal size.
    EXPECT_EQ(column(w, 1, 1), (QStringList{"1500 字节", "1500 字节"})) << "the filled file was kept";
    EXPECT_EQ(column(w, 1, 3), (QStringList{"", "与现在的文件相同"}));

    QApplication::setActiveWindow(w);
    QTest::keyClick(w->lstCopies, Qt::Key_Escape);
    // Escape closes the window; flushDeletes runs the deferred deletion so it no longer counts as
    // open.
    flushDeletes();
    EXPECT_TRUE(openWindows<frmHistory>().empty());
}

TEST_F(HistoryWindow, EveryControlIsNamedAfterWhatItShows) {
    writeFileBytes(game.savePath(0), saveWith(100));
    openMain(0);
    frmHistory* w = openHistory();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("备份历史"));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "a fixed-size window";
    const std::pair<QWidget*, QString> shown[] = {{w->labCopies, w->labCopies->text()},
                                                  {w->lstCopies, w->labCopies->text()},
                                                  {w->labRule, w->labRule->text()},
                                                  {w->cmdRestore, w->cmdRestore->text()},
                                                  {w->cmdExit, w->cmdExit->text()}};
    // Each control's accessible name must begin with its visible text, and the list borrows its
    // label's text.
    for (const auto& [widget, text] : shown) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->text(QAccessible::Name).startsWith(text)) << widget->objectName().toStdString();
        EXPECT_TRUE(w->rect().contains(widget->geometry())) << widget->objectName().toStdString();
    }
}

// Each entry of the slot list tells when its save was last written.
TEST_F(HistoryWindow, SlotEntriesTellWhenTheirSaveWasWritten) {
    game.slot(0, SaveBuilder(100)).slot(4, SaveBuilder(100));
    // 30 hours in the past, so the expected tooltip cannot match a fresh write.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(30);
    fs::last_write_time(save(4), when);
    showMain();
    checkFolder();
    ASSERT_EQ(main->combNum->count(), 2);
    EXPECT_EQ(main->combNum->itemText(1), QStringLiteral("存档4"));
    // The file clock is converted to the system clock before formatting, the same way the
    // tooltip's time is formatted.
    const QString expected = QStringLiteral("最后保存于") +
                             frmHistory::localTime(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                                 std::chrono::file_clock::to_sys(when)));
    EXPECT_EQ(main->combNum->itemData(1, Qt::ToolTipRole).toString(), expected);
    EXPECT_EQ(main->combNum->itemData(1, Qt::AccessibleDescriptionRole).toString(), expected);
    // A save written since the check says so when the list drops down.
    writeFileBytes(save(4), Bytes(100, 1));
    // Opening the list reads the write times again, so the tooltip no longer matches the old time.
    main->combNum->showPopup();
    EXPECT_NE(main->combNum->itemData(1, Qt::ToolTipRole).toString(), expected);
    main->combNum->hidePopup();
}

}  // namespace
