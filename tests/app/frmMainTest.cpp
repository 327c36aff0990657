/*
 * Drives the main window through EditorFixture: each MainWindow test starts with the window shown
 * and active, then clicks, types and picks list entries, and compares the messages recorded by the
 * scripted dialogs, the selection held in the shared Session, and the bytes on disk. The tests
 * cover the layout and accessible names, the focus order, the gates that ask for a protagonist and
 * a slot, folder checks, slot choice with its backups, money, the compendium, restore and the
 * backup menu. The RealDialogs tests instead use QtDialogs with a ModalWatcher that answers each
 * real modal box, to check titles, widths and where the boxes stand.
 */
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "EditorFixture.h"
#include "EditorKinds.h"
#include "treasure/frmFaBao.h"
#include <QScreen>
#include "FileFaults.h"
#include "SpecialFiles.h"

namespace fs = std::filesystem;
using Icon = Dialogs::Icon;

namespace {

const QString kPathOk = QStringLiteral("路径正确！");
// The error every slot-bound command gives while no slot is chosen.
const QString kNoSlot = QStringLiteral("没有存档被选择！");
// The information message given first by the two commands that need a protagonist.
const QString kNoHero = QStringLiteral("请先选择主角吧！");

class MainWindow : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        showMain();
        // The window must be active for the key clicks and focus checks to reach it.
        QApplication::setActiveWindow(main.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }

    // Clears the recorded messages first, so the result holds only what this click showed.
    std::vector<ShownMessage> press(QPushButton* button) {
        dialogs.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        return dialogs.messages();
    }

    QStringList entries(QComboBox* combo) const {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        return list;
    }
};

TEST_F(MainWindow, ControlsStandAtTheirPlaces) {
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quen剑三存档文件全功能修改器"));
    // The client area is fixed at 319 by 231; a minimum and maximum equal to the size mean the
    // player cannot resize the window.
    EXPECT_EQ(main->centralWidget()->size(), QSize(319, 231));
    EXPECT_EQ(main->size(), main->minimumSize());
    EXPECT_EQ(main->size(), main->maximumSize()) << "the window has a fixed size";

    struct Place {
        const char* name;
        QRect rect;
        const char* text;
        bool enabled;
    };
    // Each control's name, geometry, initial text and enabled state. The command buttons stay
    // disabled until a check passes; the check, exit and every input box start enabled.
    const Place places[] = {
        {"labPath", {8, 8, 80, 20}, "游戏目录", true},        {"txtPath", {92, 8, 157, 20}, "请在此键入游戏安装目录", true},
        {"cmdTest", {252, 8, 60, 20}, "检查", true},          {"labNum", {8, 32, 80, 20}, "选择存档", true},
        {"combNum", {92, 32, 157, 21}, "", true},             {"cmdRecover", {252, 32, 60, 20}, "恢复", false},
        {"labName", {8, 56, 80, 20}, "修改主角姓名", true},   {"combName", {92, 56, 157, 21}, "", true},
        {"cmdName", {252, 56, 60, 20}, "修改…", false},       {"labMoney", {8, 80, 80, 20}, "修改金钱", true},
        {"txtMoney", {92, 80, 157, 20}, "", true},            {"cmdMoney", {252, 80, 60, 20}, "执行", false},
        {"labPer", {8, 104, 80, 20}, "修改主角能力", true},   {"combPer", {92, 104, 157, 21}, "", true},
        {"cmdPer", {252, 104, 60, 20}, "修改…", false},       {"labFaBao", {8, 128, 80, 20}, "修改法宝经验值", true},
        {"cmdFaBao", {92, 128, 60, 20}, "执行", false},       {"labMon", {8, 152, 80, 20}, "修改神魔异事录", true},
        {"cmdMon", {92, 152, 60, 20}, "执行", false},         {"labItem", {8, 176, 80, 20}, "修改道具", true},
        {"cmdItem", {92, 176, 60, 20}, "修改…", false},       {"cmdExit", {112, 204, 80, 20}, "退出", true},
    };
    for (const Place& p : places) {
        auto* widget = main->findChild<QWidget*>(QLatin1String(p.name));
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->geometry(), p.rect) << p.name;
        EXPECT_EQ(widget->isEnabled(), p.enabled) << p.name;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(widget)) {
            text = l->text();
            // A label must fit its text in its width at the current font, or its end would be cut
            // off.
            EXPECT_LE(l->fontMetrics().horizontalAdvance(text), l->width()) << p.name << " is cut off";
        }
        if (auto* e = qobject_cast<QLineEdit*>(widget)) text = e->text();
        if (auto* b = qobject_cast<QPushButton*>(widget)) text = b->text();
        if (auto* c = qobject_cast<QComboBox*>(widget)) text = c->currentText();
        EXPECT_EQ(text, QString::fromUtf8(p.text)) << p.name;
        // Every control except a label needs an accessible name, and a button's name starts with
        // its visible text.
        if (!qobject_cast<QLabel*>(widget)) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << p.name;
        }
        if (qobject_cast<QPushButton*>(widget)) {
            EXPECT_TRUE(widget->accessibleName().startsWith(text)) << p.name << ": a button is announced by its text first";
        }
    }
    // Both protagonist lists hold the same four names with none picked (index -1), which is why
    // the commands behind them first ask for a protagonist.
    for (QComboBox* c : {main->combName, main->combPer}) {
        EXPECT_EQ(entries(c), (QStringList{"赛特", "妮可", "卡玛", "李靖"}));
        EXPECT_EQ(c->currentIndex(), -1);
    }
    EXPECT_EQ(main->combNum->count(), 0);
    EXPECT_EQ(main->mnuHelp->title(), QStringLiteral("帮助"));
    EXPECT_EQ(main->mnuUse->text(), QStringLiteral("使用方法"));
    EXPECT_EQ(main->mnuMenber->text(), QStringLiteral("制作成员"));
}

TEST_F(MainWindow, TabWalksTheFocusOrderAndReselectsThePath) {
    EXPECT_EQ(QApplication::focusWidget(), main->txtPath);
    // The initial text starts selected, so the first key typed replaces it.
    EXPECT_EQ(main->txtPath->selectedText(), main->txtPath->text()) << "typing replaces the initial text";
    checkFolder();
    main->txtPath->setText(QStringLiteral("D:\\游戏"));
    main->txtPath->setFocus();

    // Walks up to the nearest named parent, so a focused child with no name, such as a combo's
    // line edit, counts as its control.
    auto nameOf = [](QWidget* widget) {
        while (widget && widget->objectName().isEmpty()) widget = widget->parentWidget();
        return widget ? widget->objectName() : QString();
    };
    QStringList visited;
    // Fourteen Tabs visit the thirteen other controls once each, in the order listed below, and
    // come back to the box.
    for (int i = 0; i < 14; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << nameOf(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (QStringList{"combNum", "combPer", "cmdPer", "txtMoney", "cmdMoney", "cmdFaBao", "cmdItem",
                                    "combName", "cmdName", "cmdTest", "cmdRecover", "cmdExit", "cmdMon", "txtPath"}));
    // The box selects all its text on focus; pending events run before the selection is read.
    QApplication::processEvents();
    EXPECT_EQ(main->txtPath->selectedText(), QStringLiteral("D:\\游戏"));

    // A click into the box selects the whole text too.
    main->txtMoney->setFocus();
    // A click into the box at (5, 5) selects the whole text, the same as a Tab into it.
    QTest::mouseClick(main->txtPath, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(main->txtPath->selectedText(), QStringLiteral("D:\\游戏"));
}

TEST_F(MainWindow, EnterInTheFolderBoxChecksIt) {
    retype(main->txtPath, QString::fromStdString(dir.typed()));
    QTest::keyClick(main->txtPath, Qt::Key_Return);
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
    // The money button becomes enabled only after a passing check, so this shows that Enter ran
    // one.
    EXPECT_TRUE(main->cmdMoney->isEnabled());
}

TEST_F(MainWindow, EscapeClosesTheWindow) {
    // With no list open, Escape in the box closes the whole window.
    QTest::keyClick(main->txtPath, Qt::Key_Escape);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindow, HelpShowsUsageAndCredits) {
    main->mnuUse->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const ShownMessage usage = dialogs.messages()[0];
    EXPECT_EQ(usage.title, QStringLiteral("使用方法"));
    EXPECT_EQ(usage.icon, Icon::Information);
    // Each break is a lone carriage return; two follow the first piece, none the last.
    const QStringList lines{
        QStringLiteral("本修改器在游戏1.0零售版上测试通过。修改之前请先关闭游戏。如果您在使用中发现错误，请告诉我们。"),
        QString(),
        QStringLiteral("首先键入游戏安装的目录，按“检查”按钮。如果正确，则可以对游戏的存档进行修改。"
                       "由于修改技术有限，修改的过程中及修改之后都有可能导致读盘错误。但是请放心，"
                       "您修改过的存档都有备份。备份目录在游戏安装目录下的Back-Up子目录中。"
                       "您也可以在选中欲恢复的记录后单击“恢复”按钮恢复。"),
        QStringLiteral("选择一个主角姓名之后，您可以单击“修改”按钮将姓名修改为游戏开发者设定的一些特殊姓名。"),
        QStringLiteral("修改金钱时要注意只有在金钱大于255后才能改成256至65535之间的值，同样，"
                       "必须在金钱大于65535后才能改成65536至16777215之间的值。"),
        QStringLiteral("由于人物属性值保存方法至今仍没能完全破解，如果您想修改人物属性，请先记录下欲修改的人物的"
                       "经验值、等级、最大灵力值、最大体力值以及力量值以等待输入。"),
        QStringLiteral("修改法宝经验值可以为您将选定法宝的经验值改为最大"),
        QStringLiteral("修改神魔异事录可以为您改出神魔异事录中所有怪物的资料。"),
        QStringLiteral("同样由于技术的限制，修改道具只能做到将当前已有的道具修改为所需的道具。而且，因为工作量太大，"
                       "目前只提供将恢复用道具修改为所需道具的功能。"),
    };
    // Joined with QChar(13): the empty piece after the first makes two breaks there, and nothing
    // follows the last piece.
    EXPECT_EQ(usage.text, lines.join(QChar(13)));

    dialogs.clear();
    main->mnuMenber->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Quen剑三修改器制作成员介绍"));
    // The credits box shows no icon, unlike the usage box.
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::None);
}

TEST_F(MainWindow, GatesAskForTheProtagonistFirstThenTheSlot) {
    game.slot(3, SaveBuilder(100));
    checkFolder();
    struct Gate {
        QPushButton* button;
        QComboBox* protagonists;  // null where no protagonist is needed
    };
    // Name and abilities need a protagonist from their own list; money, treasure and items need
    // only a slot.
    const Gate gates[] = {{main->cmdName, main->combName}, {main->cmdPer, main->combPer}, {main->cmdMoney, nullptr},
                          {main->cmdFaBao, nullptr},    {main->cmdItem, nullptr}};
    // The first press of a protagonist command asks for one; after entry 2 is picked, the second
    // press reaches the slot gate and reports that no slot is chosen.
    for (const Gate& g : gates) {
        const auto first = press(g.button);
        if (g.protagonists) {
            EXPECT_EQ(first, std::vector{info(kNoHero)}) << g.button->objectName().toStdString();
            pickEntry(g.protagonists, 2);
        }
        EXPECT_EQ(press(g.button), std::vector{error(kNoSlot)}) << g.button->objectName().toStdString();
    }
    // A protagonist chosen in the other list does not count.
    main->combPer->lineEdit()->clear();
    // Typed text that matches no entry counts as no protagonist, even though a name was picked for
    // cmdName earlier in the loop.
    typeText(main->combPer->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(press(main->cmdPer), std::vector{info(kNoHero)});

    pickEntry(main->combNum, 0);
    // With a slot and both protagonists chosen, these commands go ahead and show no message.
    for (QPushButton* b : {main->cmdName, main->cmdItem}) EXPECT_TRUE(press(b).empty());
    EXPECT_EQ(press(main->cmdRecover), std::vector{info(QStringLiteral("恢复成功！"))}) << "restore runs once a slot is chosen";
}

TEST_F(MainWindow, RestoreWithoutAChosenSlotDoesNothing) {
    checkFolder();
    EXPECT_TRUE(press(main->cmdRecover).empty());
}

TEST_F(MainWindow, AFailedCheckChangesNothingButTheFolder) {
    // A folder with no Save subfolder gives an error and leaves the commands disabled.
    checkFolder(QString::fromStdString((dir.path() / "nowhere").string()));
    EXPECT_EQ(dialogs.messages(), std::vector{error(QStringLiteral("未找到存档文件目录！请确认路径是否正确。"))});
    EXPECT_FALSE(main->cmdMoney->isEnabled());

    // Slot 99 is written but left out of the list, which holds slots 0, 5 and 98.
    for (int n : {0, 5, 98, 99}) game.slot(n, SaveBuilder(100));
    dialogs.clear();
    // A trailing separator typed by the player gives the same GameFolder as none.
    checkFolder(QString::fromStdString(dir.typed()) + QLatin1Char(paths::kSeparator));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
    EXPECT_EQ(entries(main->combNum), (QStringList{"存档0", "存档5", "存档98"}));
    EXPECT_EQ(session->selection.GameFolder, normaliseGameFolder(dir.typed()));
    pickEntry(main->combNum, 1);

    dialogs.clear();
    // A failing check after a passing one shows only its error, keeps the slot list, the enabled
    // buttons and the chosen file, and still sets GameFolder to the failing folder.
    checkFolder(QStringLiteral("/nowhere at all"));
    EXPECT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(entries(main->combNum), (QStringList{"存档0", "存档5", "存档98"}));
    EXPECT_TRUE(main->cmdMoney->isEnabled());
    EXPECT_EQ(session->selection.SaveFileName, "5.sav");
    EXPECT_EQ(session->selection.GameFolder, normaliseGameFolder("/nowhere at all"));
}

TEST_F(MainWindow, AnEmptySaveFolderStillUnlocksTheCommands) {
    checkFolder();
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
    EXPECT_EQ(main->combNum->count(), 0);
    // All seven commands unlock even though the slot list is empty.
    for (QPushButton* b : {main->cmdRecover, main->cmdName, main->cmdMoney, main->cmdPer, main->cmdFaBao, main->cmdItem, main->cmdMon})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(MainWindow, ArrowKeysChooseASlotAndTypingWithdrawsTheChoice) {
    SaveBuilder three(300, 3), five(500, 5);
    game.slot(3, three).slot(5, five);
    checkFolder();
    main->combNum->setFocus();
    // Each Down is a pick: it records the slot and takes a fresh backup, so slot 5's backup holds
    // its 500 bytes.
    QTest::keyClick(main->combNum, Qt::Key_Down);
    EXPECT_EQ(main->chosenSlotEntry(), 0);
    EXPECT_EQ(session->selection.SaveFileName, "3.sav");
    QTest::keyClick(main->combNum, Qt::Key_Down);
    EXPECT_EQ(session->selection.SaveFileName, "5.sav");
    EXPECT_EQ(session->selection.SaveLength, 500);
    EXPECT_EQ(readFileBytes(game.backupPath(5)), five.data());

    // Typing into the slot box withdraws the choice (entry -1), so the money command reports that
    // no slot is chosen.
    typeText(main->combNum->lineEdit(), QStringLiteral("1"));
    EXPECT_EQ(main->combNum->count(), 2) << "typing never adds an entry";
    EXPECT_EQ(main->chosenSlotEntry(), -1);
    EXPECT_EQ(press(main->cmdMoney), std::vector{error(kNoSlot)});
    // Enter in the editable box adds no entry either.
    QTest::keyClick(main->combNum->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(main->combNum->count(), 2);

    // Choosing the same entry again is a choice too: it takes a fresh backup.
    pickEntry(main->combNum, 1);
    SaveBuilder edited(510, 7);
    game.slot(5, edited);
    // A second pick of the same entry, after the save grew to 510 bytes, replaces the backup with
    // the new bytes.
    pickEntry(main->combNum, 1);
    EXPECT_EQ(session->selection.SaveLength, 510);
    EXPECT_EQ(readFileBytes(game.backupPath(5)), edited.data());
}

// Only a pick from the list chooses a slot: typed text, Enter, the focus
// leaving and the mouse wheel must never start a slot choice, which would
// replace that slot's backup.
TEST_F(MainWindow, OnlyAPickFromTheListChoosesASlot) {
    game.slot(1, SaveBuilder(100, 1)).slot(2, SaveBuilder(200, 2));
    checkFolder();
    pickEntry(main->combNum, 0);
    ASSERT_EQ(session->selection.SaveFileName, "1.sav");

    // Checks that slot 1 is still the recorded file and that no backup of slot 2 exists, which any
    // start of a slot choice would have made.
    auto nothingChosen = [&](const char* how) {
        EXPECT_EQ(main->chosenSlotEntry(), -1) << how;
        EXPECT_EQ(session->selection.SaveFileName, "1.sav") << how;
        EXPECT_FALSE(fs::exists(game.backupPath(2))) << how << ": slot 2 was backed up";
    };
    main->combNum->setFocus();
    main->combNum->lineEdit()->selectAll();
    typeText(main->combNum->lineEdit(), QStringLiteral("存档2"));
    nothingChosen("typing an entry's text");
    QTest::keyClick(main->combNum->lineEdit(), Qt::Key_Return);
    nothingChosen("Enter");
    // The click gives the focus to the button, and the focus then moves on to the money box,
    // leaving the slot box by mouse.
    QTest::mouseClick(main->cmdMoney, Qt::LeftButton);
    main->txtMoney->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    nothingChosen("the focus leaving");
    EXPECT_EQ(press(main->cmdMoney), std::vector{error(kNoSlot)});

    // A wheel notch over the closed list changes nothing at all.
    pickEntry(main->combNum, 0);
    const QPointF centre = QRectF(main->combNum->rect()).center();
    // One wheel notch downward, an angle delta of -120, sent straight to the closed list.
    QWheelEvent notch(centre, main->combNum->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(main->combNum, &notch);
    EXPECT_EQ(main->combNum->currentIndex(), 0);
    EXPECT_EQ(main->chosenSlotEntry(), 0);
    EXPECT_EQ(session->selection.SaveFileName, "1.sav");
    EXPECT_FALSE(fs::exists(game.backupPath(2)));

    // The arrow keys are a pick.
    main->combNum->setFocus();
    // The Down key from entry 0 picks entry 1, slot 2, and takes its first backup.
    QTest::keyClick(main->combNum, Qt::Key_Down);
    EXPECT_EQ(session->selection.SaveFileName, "2.sav");
    EXPECT_EQ(readFileBytes(game.backupPath(2)), SaveBuilder(200, 2).data());
}

TEST_F(MainWindow, SlotChoiceReportsAMissingSaveAndAFailedBackup) {
    game.slot(3, SaveBuilder(100));
    checkFolder();
    fs::remove(game.savePath(3));
    dialogs.clear();
    pickEntry(main->combNum, 0);
    // Choosing a slot whose file has gone gives the "file not found" error.
    EXPECT_EQ(dialogs.messages(), std::vector{error(QStringLiteral("未能找到该存档文件！"))});

    // The older backup is said to be kept only once there is one.
    game.slot(3, SaveBuilder(100));
    // Three picks in turn: a failed copy with no earlier backup gives the short message; then a
    // pick that succeeds silently and takes a backup; then a failed copy that also says the
    // earlier backup is still there.
    const std::vector<ShownMessage> failures[] = {
        {error(QStringLiteral("未能备份存档3，备份之前不能修改它！请确认游戏目录可以写入，再重新选择存档3。"))},
        {},
        {error(QStringLiteral("未能备份存档3，备份之前不能修改它！原有的备份仍在。请确认游戏目录可以写入，再重新选择存档3。"))},
    };
    for (const auto& expected : failures) {
        // The failure lives in the optional and ends with each pass of the loop, so the middle
        // pick runs without one.
        std::optional<files::testing::ScopedFailure> failure;
        if (!expected.empty()) failure.emplace(files::testing::Op::Copy);
        dialogs.clear();
        pickEntry(main->combNum, 0);
        EXPECT_EQ(dialogs.messages(), expected);
    }
}

// The check names a folder that leads outside the game folder; the slot
// choice then says that the backup it replaced could not be kept.
TEST_F(MainWindow, AFolderLeadingOutsideIsNamedAndTheOldBackupKept) {
    SKIP_WITHOUT_POSIX_FILES();
    TempDir outside;
    game.slot(3, SaveBuilder(100, 1));
    fs::create_directory(dir.path() / "Back-Up");
    // Back-Up/history is a symbolic link to a folder outside the game folder.
    fs::create_directory_symlink(outside.path(), dir.path() / "Back-Up" / "history");
    checkFolder();
    const QString shown = QStringLiteral("Back-Up") + QLatin1Char(paths::kSeparator) + QStringLiteral("history");
    // The check still passes, then names the link by its path relative to the game folder in a
    // second, error message.
    EXPECT_EQ(dialogs.messages(),
              (std::vector{info(kPathOk),
                           error(shown + QStringLiteral("指向游戏目录之外，修改器不会在那里写入！请把它换成游戏目录中的普通目录。"))}));
    dialogs.clear();
    // The first pick reports nothing. The second pick, of new bytes, cannot back them up, so it
    // reports the failure and says the older backup is kept.
    pickEntry(main->combNum, 0);
    EXPECT_TRUE(dialogs.messages().empty());
    game.slot(3, SaveBuilder(100, 2));
    pickEntry(main->combNum, 0);
    EXPECT_EQ(dialogs.messages(),
              std::vector{error(QStringLiteral("未能备份存档3，备份之前不能修改它！原有的备份仍在。请确认游戏目录可以写入，再重新选择存档3。"))});
    EXPECT_EQ(readFileBytes(game.backupPath(3)), SaveBuilder(100, 1).data());
    // The backup from the first pick is unchanged, and nothing was written into the folder the
    // link points to.
    EXPECT_EQ(entriesIn(outside.path()), 0u);
}

// The menu beside the help menu opens the backup folder in the file manager,
// here the scripted dialogs, once there is one.
TEST_F(MainWindow, TheBackupMenuOpensTheBackupFolder) {
    QStringList titles;
    for (QAction* menu : main->menuBar()->actions()) titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"帮助", "备份", "游戏目录"}));
    // The backup menu holds exactly two actions, open folder and history, in that order.
    EXPECT_EQ(main->mnuBackup->actions(), (QList<QAction*>{main->mnuOpenBackup, main->mnuHistory}));
    EXPECT_EQ(main->mnuOpenBackup->text(), QStringLiteral("打开备份目录"));
    EXPECT_EQ(main->mnuHistory->text(), QStringLiteral("备份历史…"));
    // Announced by its title, in the menu bar and as the open menu.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(main->menuBar());
    ASSERT_NE(bar, nullptr);
    QStringList spoken;
    // A screen reader reads the menu bar titles in the same order as the actions.
    for (int i = 0; i < bar->childCount(); ++i) spoken << bar->child(i)->text(QAccessible::Name);
    EXPECT_EQ(spoken, titles);
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(main->mnuBackup);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->text(QAccessible::Name).startsWith(QStringLiteral("备份")));
    ASSERT_EQ(menu->childCount(), 2);
    EXPECT_TRUE(menu->child(0)->text(QAccessible::Name).startsWith(QStringLiteral("打开备份目录")));
    EXPECT_TRUE(menu->child(1)->text(QAccessible::Name).startsWith(QStringLiteral("备份历史")));

    // The folder as the file manager is asked to open it, in the form utf8FromPath gives.
    const QString folder = QString::fromStdString(files::utf8FromPath(dir.path() / "Back-Up"));
    game.slot(3, SaveBuilder(100));
    struct Step {
        const char* when;
        std::function<void()> before;
        std::vector<ShownMessage> said;
        bool opened;
    };
    // The steps run in order, each on the state the previous ones left: no check, a check without
    // a backup folder, a pick that creates it, and a file manager that fails to start. The folder
    // name comes after a \r in both messages that name it.
    const Step steps[] = {
        {"before any check", [] {}, {info(QStringLiteral("请先键入游戏目录并按“检查”按钮。"))}, false},
        {"before any backup", [&] { checkFolder(); },
         {info(QStringLiteral("还没有备份目录，选择存档时修改器会建立它：\r") + folder)}, false},
        {"after a slot choice", [&] { pickEntry(main->combNum, 0); }, {}, true},
        {"without a file manager", [&] { dialogs.fileManagerStarts(false); },
         {error(QStringLiteral("未能打开备份目录！请在文件管理器中打开它：\r") + folder)}, true},
    };
    for (const Step& step : steps) {
        step.before();
        dialogs.clear();
        main->mnuOpenBackup->trigger();
        EXPECT_EQ(dialogs.messages(), step.said) << step.when;
        // A file manager that fails to start still records the attempt, so the folder is listed
        // while the error is shown.
        EXPECT_EQ(dialogs.openedFolders(), step.opened ? std::vector{folder} : std::vector<QString>{}) << step.when;
    }
}

TEST_F(MainWindow, MoneyIsChangedFromTheTextBox) {
    SaveBuilder save(62000);
    // Slot 3 has a money block at 57000 holding 300; slot 4, at 61096 bytes, is too short for the
    // block's window; slot 5 has the length but no block.
    game.slot(3, save.moneyBlock(57000, 300)).slot(4, SaveBuilder(61096)).slot(5, SaveBuilder(62000));
    checkFolder();
    struct Case {
        int entry;
        const char* typed;
        std::vector<ShownMessage> shown;
    };
    // 65536 is refused while the current money is 300, not above 65535; Chinese numerals are
    // refused, full-width digits are read as 400, and 2^64+100 is refused as out of range.
    const Case cases[] = {
        {0, "65536", {error(QStringLiteral("数值太大了！您只有在当前金钱大于65535后才能改至65535以上数值。"))}},
        {0, "四百", {error(QStringLiteral("请输入0至16777215之间的金钱数值！"))}},
        {0, "４００", {info(QStringLiteral("修改成功！"))}},
        // 2^64 + 100 once wrapped around to 100 and was written
        {0, "18446744073709551716", {error(QStringLiteral("请输入0至16777215之间的金钱数值！"))}},
        // Too short for the money block's window: said, where it once was silent.
        {1, "400", {error(QStringLiteral("存档文件太短，未能发现保存金钱的地址！"))}},
        {2, "400", {error(QStringLiteral("未能发现保存金钱的地址！"))}},
    };
    for (const Case& c : cases) {
        pickEntry(main->combNum, c.entry);
        retype(main->txtMoney, QString::fromUtf8(c.typed));
        EXPECT_EQ(press(main->cmdMoney), c.shown) << c.typed;
    }
    // 400 is stored little-endian at 57053: the low byte is 400 % 256 = 144, and the high byte at
    // 57054 is 400 / 256 = 1.
    EXPECT_EQ(readFileBytes(game.savePath(3))[57053], 400 % 256);
    EXPECT_EQ(readFileBytes(game.savePath(3))[57054], 400 / 256);

    pickEntry(main->combNum, 0);
    fs::remove(game.savePath(3));
    // With the save gone the money command gives one error and does not create the file again.
    const auto shown = press(main->cmdMoney);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, Icon::Error);
    EXPECT_FALSE(fs::exists(game.savePath(3)));
}

TEST_F(MainWindow, CompendiumNeedsNoSlotAndReportsFailure) {
    const auto fame = dir.path() / "Fame.dat";
    checkFolder();
    {
        // Fame.dat does not exist yet, so the failed write removes the file it made and reports
        // that.
        files::testing::ScopedFailure failure(files::testing::Op::Write);
        EXPECT_EQ(press(main->cmdMon),
                  std::vector{error(QStringLiteral("写入Fame.dat失败，新建的文件已删除，未做任何修改！请确认游戏目录可以写入。"))});
        EXPECT_FALSE(fs::exists(fame)) << "the file it had made is gone";
    }
    EXPECT_EQ(press(main->cmdMon), std::vector{info(QStringLiteral("神魔异事录修改成功！"))});
    EXPECT_EQ(fs::file_size(fame), 1002u);
    // Pressed again: the history now holds these bytes, so the next press keeps no copy first.
    EXPECT_EQ(press(main->cmdMon), std::vector{info(QStringLiteral("神魔异事录修改成功！"))});
    {
        const auto before = readFileBytes(fame);
        // Failing only the first value write, on an existing file, leaves its bytes as they were
        // before the press.
        files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
        EXPECT_EQ(press(main->cmdMon), std::vector{error(QStringLiteral(
                                        "写入Fame.dat失败，未做任何修改！请确认游戏目录可以写入，再试一次。"))});
        EXPECT_EQ(readFileBytes(fame), before) << "an existing file is kept as it was";
    }

    checkFolder(QString::fromStdString((dir.path() / "gone").string()));
    // With the last check failed, the command refuses and creates no folder.
    EXPECT_EQ(press(main->cmdMon), std::vector{error(QStringLiteral(
                                       "未找到存档文件目录，未做任何修改！请先键入游戏目录并按“检查”按钮。"))});
    EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

TEST_F(MainWindow, RestoreReportsEachOutcome) {
    SaveBuilder original(100, 1);
    game.slot(3, original);
    checkFolder();
    pickEntry(main->combNum, 0);
    game.slot(3, SaveBuilder(100, 2));
    {
        // A failed rename leaves the edited save on disk and reports the failure.
        files::testing::ScopedFailure failure(files::testing::Op::Rename);
        EXPECT_EQ(press(main->cmdRecover), std::vector{error(QStringLiteral("未能成功恢复！"))});
        EXPECT_EQ(readFileBytes(game.savePath(3)), SaveBuilder(100, 2).data());
    }
    EXPECT_EQ(press(main->cmdRecover), std::vector{info(QStringLiteral("恢复成功！"))});
    EXPECT_EQ(readFileBytes(game.savePath(3)), original.data());

    fs::remove(game.backupPath(3));
    // With the backup gone, restore says there is no backup for the slot.
    EXPECT_EQ(press(main->cmdRecover), std::vector{info(QStringLiteral("没有该位置记录的备份！"))});
}

TEST_F(MainWindow, TheSelectionOutlivesTheWindow) {
    game.slot(3, SaveBuilder(100));
    checkFolder();
    pickEntry(main->combName, 1);
    pickEntry(main->combNum, 0);
    // The fixture holds session as a shared pointer, so destroying the window leaves the Session
    // alive, with the chosen slot and name entry 1.
    const std::weak_ptr<Session> watch = session;
    main.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(session->selection.SaveFileName, "3.sav");
    EXPECT_EQ(session->nameChoice, 1);
}

TEST(RealDialogs, AMessageBoxShowsTitleIconAndText) {
    QtDialogs dialogs;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // Clicking OK ends the box's modal loop, so showMessage returns.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // A \r in the text becomes a line break in the box, and the Error icon is shown as Critical.
    dialogs.showMessage(nullptr, kMessageTitle, QStringLiteral("第一行\r第二行"), Dialogs::Icon::Error);
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(title, QStringLiteral("Quen剑三修改器"));
    EXPECT_EQ(text, QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// A short text once gave a box narrower than its title, which the title bar
// cut; and a box of a window still loading (not yet shown) opened in the
// screen's corner. Each box and prompt stands centred over its window.
TEST(RealDialogs, BoxesAndPromptsAreAsWideAsTheirTitleAndStandOverTheirWindow) {
    QtDialogs dialogs;
    QWidget owner;
    owner.setGeometry(420, 300, 320, 240);
    owner.show();
    QApplication::setActiveWindow(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QWidget loading;  // an editor whose prompts come before it shows
    struct Seen {
        int width = 0;
        QPoint centre;
    };
    // Records the modal's width and centre, then dismisses it: OK for a message box, reject for
    // any other dialog.
    auto watch = [](Seen& seen) {
        return std::make_unique<ModalWatcher>([&seen](QWidget* modal) {
            seen = {modal->width(), modal->geometry().center()};
            if (auto* box = qobject_cast<QMessageBox*>(modal)) QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            else if (auto* prompt = qobject_cast<QDialog*>(modal)) prompt->reject();
        });
    };
    const std::pair<const char*, std::function<void()>> shows[] = {
        {"a short message", [&] { dialogs.showMessage(&owner, kMessageTitle, QStringLiteral("修改成功！"), Dialogs::Icon::Information); }},
        {"a prompt", [&] { (void)dialogs.askText(&owner, kMessageTitle, QStringLiteral("请输入赛特的等级数")); }},
        {"a box of a window still loading", [&] {
             dialogs.showMessage(&loading, kMessageTitle, QStringLiteral("修改成功！"), Dialogs::Icon::Information);
         }},
    };
    for (const auto& [what, show] : shows) {
        Seen seen;
        const auto watcher = watch(seen);
        show();
        ASSERT_TRUE(watcher->seen()) << what;
        // Each box is at least as wide as titleWidth, which is more than the title text's own
        // width.
        EXPECT_GE(seen.width, kit::titleWidth(kMessageTitle)) << what;
        EXPECT_GT(kit::titleWidth(kMessageTitle), QFontMetrics(QApplication::font()).horizontalAdvance(kMessageTitle))
            << "room for the title bar's buttons";
        // A box's centre may differ from the owner's centre by no more than 4 pixels, horizontal
        // and vertical together.
        EXPECT_LE((seen.centre - owner.geometry().center()).manhattanLength(), 4) << what;
    }
}

// Editor windows open centred over the main window; the main window on its screen.
TEST_F(MainWindow, EditorWindowsOpenOverTheMainWindow) {
    const QRect screen = main->screen()->availableGeometry();
    auto fresh = std::make_unique<frmMain>(session, dialogs);
    // A new main window is centred on its screen before it is shown.
    EXPECT_LE((fresh->geometry().center() - screen.center()).manhattanLength(), 4) << "centred before it shows";
    fresh.reset();
    // The main window is moved away from the centre of the screen, so that centring an editor over
    // it differs from centring on the screen.
    main->move(screen.left() + 500, screen.top() + 350);
    game.slot(0, editors::editorsSave());
    checkFolder();
    pickEntry(main->combNum, 0);
    QTest::mouseClick(main->cmdFaBao, Qt::LeftButton);
    const auto open = openWindows<frmFaBao>();
    ASSERT_EQ(open.size(), 1u);
    // The treasure editor opened by cmdFaBao is centred within 4 pixels of the main window's
    // frame.
    EXPECT_LE((open.front()->geometry().center() - main->frameGeometry().center()).manhattanLength(), 4);
    open.front()->close();
}

}  // namespace
