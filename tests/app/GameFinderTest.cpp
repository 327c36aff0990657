// Finding the game folder from the main window: the folder chooser, the
// recent folders and the installations found.
#include <QAction>
#include <QLabel>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "SaveBuilder.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WindowTest.h"
#include "app/GamePlaces.h"
#include "app/frmMain.h"
#include "locate/Installations.h"

#include <QListWidget>
#include <QSettings>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The text the folder box holds before anyone types in it; tests compare against it to show that a
// new run starts with it, and that a cancelled chooser or an unpicked search leaves the box as it
// was.
const QString kInitial = QStringLiteral("请在此键入游戏安装目录");
// The information message a passing folder check shows; the tests expect exactly one of these
// after each pick, browse or check that names a real game folder.
const QString kPathOk = QStringLiteral("路径正确！");

// Goes through UTF-16 so that non-ASCII folder names such as those game() builds keep their
// characters, then switches to the platform's separators, the form in which the window shows
// folders and RecentStore keeps them.
QString nativeOf(const fs::path& path) { return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string())); }

// Each test gets a fresh temporary folder, scripted dialogs that record messages and answer folder
// choosers, and a main window opened by SetUp; calling open() again gives a second run that shares
// the same folder and dialogs with the first.
class GameFinder : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedDialogs dialogs;
    // Each open() assigns a new window here, which destroys the previous one, so only one frmMain
    // exists at a time.
    std::unique_ptr<frmMain> w;

    void SetUp() override { open(); }

    // Each window gets a new Session, so nothing of the selection passes from one run to the next;
    // only what the places store wrote to disk can. The wait for activation matters because the
    // key clicks below go to the focused box.
    void open() {
        w = std::make_unique<frmMain>(std::make_shared<Session>(), dialogs);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    // Builds a game folder under the temporary folder with one save in slot 2, enough for a check
    // to pass; u8path keeps the UTF-8 name intact on every platform.
    fs::path game(const char* name) {
        const fs::path root = dir.path() / fs::u8path(name);
        GameFolderBuilder{root}.slot(2, SaveBuilder(100));
        return root;
    }
    QString settingsFile() const { return nativeOf(dir.path() / "settings.ini"); }
    // Points the window's places at an INI file in the temporary folder, so recent folders last
    // across open() calls. The store is set on the window's places, not on the fixture, so each
    // test calls this again after every open().
    void remembering() { w->places().useStore(std::make_unique<RecentStore>(settingsFile())); }
    // Retypes the box and clicks the check button, as a player would; only a check that passes
    // adds the folder to the recent list.
    void check(const fs::path& folder) {
        retype(w->txtPath, nativeOf(folder));
        QTest::mouseClick(w->cmdTest, Qt::LeftButton);
    }

    // Found by object name, because the fixture keeps no pointer to the places list.
    QListWidget* places() { return w->findChild<QListWidget*>(QStringLiteral("lstPlaces")); }
    // The rows of the places list once it shows `rows` of them, or what it shows after a wait.
    QStringList rowsOnceThere(int rows) {
        // The wait's result is dropped: on a timeout the caller gets whatever rows are shown, so
        // its comparison prints the real rows, and a hidden list gives an empty result.
        QListWidget* view = places();
        (void)QTest::qWaitFor([&] { return view->isVisible() && view->count() == rows; }, 5000);
        QStringList texts;
        for (int i = 0; view->isVisible() && i < view->count(); ++i) texts << view->item(i)->text();
        return texts;
    }
};

// Three checks, two of which pass; the recent list holds only the two that passed, with the one
// checked last first.
TEST_F(GameFinder, RecentFoldersAreKeptNewestFirstAndOfferedWhereThePlayerStarts) {
    const fs::path first = game("仙剑 一"), second = game("仙剑 二");
    remembering();
    check(first);
    check(second);
    check(dir.path() / "no game here");
    EXPECT_EQ(w->places().recent(), (QStringList{nativeOf(second), nativeOf(first)})) << "only folders that passed";

    // The next run: the box starts as always, the list opens on Down.
    open();
    remembering();
    // The dialogs are shared with the first run, so its messages are cleared before this run's
    // messages are compared.
    dialogs.clear();
    EXPECT_EQ(w->txtPath->text(), kInitial);
    EXPECT_FALSE(places()->isVisible());
    // Down opens the list without taking the focus from the box, so the arrow keys and Return that
    // follow still go to the box.
    QTest::keyClick(w->txtPath, Qt::Key_Down);
    EXPECT_EQ(rowsOnceThere(2), (QStringList{nativeOf(second), nativeOf(first)}));
    EXPECT_EQ(QApplication::focusWidget(), w->txtPath) << "the list never takes the focus";
    EXPECT_TRUE(places()->accessibleName().startsWith(w->labPath->text()));
    // The list opens with no row highlighted, so two Downs reach the second row, the first folder,
    // and Return picks it. The pick runs a check, which moves that folder to the front.
    QTest::keyClick(w->txtPath, Qt::Key_Down);
    QTest::keyClick(w->txtPath, Qt::Key_Down);
    QTest::keyClick(w->txtPath, Qt::Key_Return);
    EXPECT_FALSE(places()->isVisible());
    EXPECT_EQ(w->txtPath->text(), nativeOf(first));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)}) << "picked is checked";
    EXPECT_EQ(w->places().recent().front(), nativeOf(first));

    // A folder gone since is marked when the list is shown, and Delete forgets it.
    fs::remove_all(second / "Save");
    w->txtPath->clear();
    QTest::keyClick(w->txtPath, Qt::Key_Down);
    const QString marked = nativeOf(second) + QStringLiteral("（找不到存档目录）");
    // The wait lets the mark appear some time after the list is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return places()->count() == 2 && places()->item(1)->text() == marked; }, 5000));
    // Up with nothing highlighted lands on the last row, the marked one. Delete removes it from
    // the list and from the settings file.
    QTest::keyClick(w->txtPath, Qt::Key_Up);
    QTest::keyClick(w->txtPath, Qt::Key_Delete);
    EXPECT_EQ(rowsOnceThere(1), QStringList{nativeOf(first)});
    EXPECT_EQ(RecentStore(settingsFile()).load(), QStringList{nativeOf(first)});
    QTest::keyClick(w->txtPath, Qt::Key_Escape);
    EXPECT_FALSE(places()->isVisible());
    EXPECT_TRUE(w->isVisible()) << "Esc closes the list, not the window";
}

// The settings are read at the first interaction, not while the window opens.
TEST_F(GameFinder, StartUpReadsNoSettings) {
    const fs::path folder = game("game");
    // A recent list is written before the window opens. It is deleted before the first key press,
    // so any row from it would show that the window read the file while starting.
    RecentStore(settingsFile()).save({nativeOf(folder)});
    open();
    remembering();
    EXPECT_EQ(w->txtPath->text(), kInitial);
    EXPECT_TRUE(w->txtPath->hasFocus());
    EXPECT_FALSE(places()->isVisible());
    fs::remove(dir.path() / "settings.ini");
    QTest::keyClick(w->txtPath, Qt::Key_Down);
    // With nothing read, the only row is the offer to search for installations.
    EXPECT_EQ(rowsOnceThere(1), QStringList{QStringLiteral("查找已安装的游戏…")}) << "the list was read before anyone asked";
}

TEST_F(GameFinder, TheSettingsKeepOnlyFoldersWhateverTheFileHolds) {
    EXPECT_TRUE(RecentStore(settingsFile()).load().isEmpty()) << "no file yet";
    const QString a = nativeOf(dir.path() / "a"), b = nativeOf(dir.path() / "b");
    {
        QSettings raw(settingsFile(), QSettings::IniFormat);
        // Empty, relative and repeated entries are dropped on load and the order is kept, so {a,
        // "", relative, a, b} loads as {a, b}.
        raw.setValue(QStringLiteral("RecentFolders"), QStringList{a, QString(), QStringLiteral("relative"), a, b});
    }
    EXPECT_EQ(RecentStore(settingsFile()).load(), (QStringList{a, b}));
    // A value that is not a list of strings, whether a number, raw bytes or a lone string, loads
    // as an empty list and is not converted.
    for (const QVariant& bad : {QVariant(42), QVariant(QByteArray("\x01\x02")), QVariant(QStringLiteral("relative"))}) {
        {
            QSettings raw(settingsFile(), QSettings::IniFormat);
            raw.setValue(QStringLiteral("RecentFolders"), bad);
        }
        EXPECT_TRUE(RecentStore(settingsFile()).load().isEmpty()) << bad.toString().toStdString();
    }
    // A file that is not valid INI loads as an empty list, and the next save writes a whole new
    // file.
    std::ofstream(dir.path() / "settings.ini", std::ios::trunc) << "[General\nRecentFolders=@Variant(\0\0garbage\n\xff\xfe";
    EXPECT_TRUE(RecentStore(settingsFile()).load().isEmpty());
    RecentStore store(settingsFile());
    store.save({a});
    EXPECT_EQ(RecentStore(settingsFile()).load(), QStringList{a}) << "a broken file is replaced whole";
}

TEST_F(GameFinder, InstallationsFoundAreListedAndCheckedOnlyWhenPicked) {
    // A game folder two levels below a fake drive, so that a search has a folder to find.
    const fs::path found = dir.path() / "D" / "仙剑 游戏";
    GameFolderBuilder{found}.slot(0, SaveBuilder(100));
    std::ofstream(found / "Fame.dat") << "fame";
    locate::Places where;
    where.drives = {dir.path() / "D"};
    w->places().searchIn(where);

    QTest::keyClick(w->txtPath, Qt::Key_Down);
    EXPECT_EQ(rowsOnceThere(1), QStringList{QStringLiteral("查找已安装的游戏…")}) << "no recent folders: the search is offered";
    // The first Down opened the list; this Down highlights its only row, the search offer, and
    // Return starts the search.
    QTest::keyClick(w->txtPath, Qt::Key_Down);
    QTest::keyClick(w->txtPath, Qt::Key_Return);
    // The search runs while the window keeps taking key presses, so the test waits up to ten
    // seconds for it to finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->places().searched(); }, 10000));
    // Folders that were found are listed above the search offer, which stays at the end.
    EXPECT_EQ(rowsOnceThere(2), (QStringList{nativeOf(found), QStringLiteral("查找已安装的游戏…")}));
    EXPECT_TRUE(dialogs.messages().empty()) << "nothing is checked until the player picks";
    EXPECT_EQ(w->txtPath->text(), kInitial);

    QTest::keyClick(w->txtPath, Qt::Key_Escape);
    w->mnuFind->trigger();  // the menu's search shows its progress and finds it again
    // The menu's search runs again from the start, so the test waits until it has stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->places().searching(); }, 10000));
    ASSERT_EQ(rowsOnceThere(2).value(0), nativeOf(found));
    // One Down highlights the found folder in the first row, and Return picks it; only now is it
    // checked.
    QTest::keyClick(w->txtPath, Qt::Key_Down);
    QTest::keyClick(w->txtPath, Qt::Key_Return);
    EXPECT_EQ(w->txtPath->text(), nativeOf(found));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
}

TEST_F(GameFinder, TheRecentMenuPicksForgetsAndEmpties) {
    const fs::path first = game("one"), second = game("two");
    remembering();
    check(first);
    check(second);
    // With its Save subfolder gone, the first folder gets marked when the menu fills.
    fs::remove_all(first / "Save");
    dialogs.clear();
    // Reads back the menu's action texts; a separator reads as an empty string.
    auto entries = [&] {
        QStringList texts;
        for (QAction* a : w->mnuRecent->actions()) texts << a->text();
        return texts;
    };
    // Emitting aboutToShow fills the menu just as opening it would.
    emit w->mnuRecent->aboutToShow();
    w->mnuRecent->show();  // visible, so the tests' answers reach it
    const QString marked = nativeOf(first) + QStringLiteral("（找不到存档目录）");
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries().value(1) == marked; }, 5000));
    // Two folders, newest first, then a separator and the two commands that forget folders.
    EXPECT_EQ(entries(), (QStringList{nativeOf(second), marked, QString(), QStringLiteral("移除找不到存档的目录"),
                                      QStringLiteral("清空列表")}));
    // Triggering a folder entry puts it in the box and checks it, like a pick from the list.
    w->mnuRecent->actions().value(0)->trigger();
    EXPECT_EQ(w->txtPath->text(), nativeOf(second));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
    // Only the marked folder is forgotten; the one that still has saves stays.
    w->findChild<QAction*>(QStringLiteral("mnuForgetFailing"))->trigger();
    EXPECT_EQ(w->places().recent(), QStringList{nativeOf(second)});
    emit w->mnuRecent->aboutToShow();
    // Forget All also empties the settings file, not only the list the window holds.
    w->findChild<QAction*>(QStringLiteral("mnuForgetAll"))->trigger();
    EXPECT_TRUE(RecentStore(settingsFile()).load().isEmpty());
    w->mnuRecent->hide();
}

TEST_F(GameFinder, BrowseFillsTheBoxAndChecksIt) {
    const fs::path root = game("仙剑 游戏");
    EXPECT_EQ(w->mnuFolder->title(), QStringLiteral("游戏目录"));
    EXPECT_TRUE(w->mnuBrowse->text().startsWith(QStringLiteral("浏览")));
    EXPECT_EQ(w->mnuBrowse->shortcut(), QKeySequence(QKeySequence::Open));

    dialogs.folderAnswer(QString());  // cancelled: nothing changes
    QTest::keyClick(w->txtPath, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w->txtPath->text(), kInitial);
    EXPECT_TRUE(dialogs.messages().empty());
    // The box still holds its initial text, so the chooser is given no folder to start in.
    EXPECT_EQ(dialogs.chooserStarts(), std::vector{QString()}) << "the initial text names no folder to start in";

    dialogs.folderAnswer(nativeOf(root));
    QTest::keyClick(w->txtPath, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w->txtPath->text(), nativeOf(root));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
    EXPECT_TRUE(w->cmdRecover->isEnabled());
    // game() wrote one save, in slot 2, so the slot list has one entry.
    EXPECT_EQ(w->combNum->count(), 1);

    // The chooser opens in the folder the box names; its Save folder chosen names the game.
    dialogs.clear();
    // Choosing the Save subfolder gives its parent, the game folder, both in the box and for the
    // check.
    dialogs.folderAnswer(nativeOf(root / "Save"));
    w->mnuBrowse->trigger();
    // The box names root after the last browse, so the chooser starts there.
    EXPECT_EQ(dialogs.chooserStarts(), std::vector{nativeOf(root)});
    EXPECT_EQ(w->txtPath->text(), nativeOf(root));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
}

TEST_F(GameFinder, TheFolderBoxsOwnMenuOffersBrowseFirst) {
    const fs::path root = game("game");
    QStringList seen;
    // The context menu runs its own event loop, so the test work is queued to run inside it: wait
    // for the popup, record its texts, script the chooser's answer, trigger the first action
    // (Browse) and close the menu.
    QTimer::singleShot(0, [&] {
        // If no popup appears within two seconds nothing is recorded, and the size check below
        // fails.
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000)) return;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) seen << action->text();
        dialogs.folderAnswer(nativeOf(root));
        menu->actions().value(0)->trigger();
        menu->close();
    });
    // Emitting the signal opens the box's context menu; the checks below rely on the queued lambda
    // having run before this call returns.
    emit w->txtPath->customContextMenuRequested(QPoint(5, 5));
    ASSERT_GE(seen.size(), 4);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("浏览")));
    EXPECT_EQ(seen[1], QStringLiteral("最近的游戏目录"));
    EXPECT_TRUE(seen[2].startsWith(QStringLiteral("查找已安装的游戏")));
    EXPECT_TRUE(seen[3].isEmpty()) << "a separator before the editing commands";
    EXPECT_GT(seen.size(), 6) << "the box's own editing commands stay";
    // Browse runs from the menu's action, and its check message may come after the menu closes,
    // hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages().empty(); }, 2000));
    EXPECT_EQ(w->txtPath->text(), nativeOf(root));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
}

// The real chooser: titled, opening where asked, a folder accepted comes back in the system's separators.
TEST(RealDialogs, TheFolderChooserGivesTheFolderChosen) {
    TempDir dir;
    const fs::path chosen = dir.path() / fs::u8path("仙剑 游戏");
    fs::create_directories(chosen);
    QtDialogs dialogs;
    QString title, opened;
    // The watcher passes each modal widget that appears to the lambda, which answers it as a
    // player would.
    ModalWatcher watcher([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        title = chooser->windowTitle();
        opened = chooser->directory().absolutePath();
        // The chosen folder is selected by its full path, which the chooser accepts whatever
        // directory it shows.
        chooser->selectFile(QString::fromStdU16String(chosen.u16string()));
        static_cast<QDialog*>(chooser)->accept();  // through the public slot, QFileDialog's own check of the choice
    });
    const QString answer = dialogs.chooseFolder(nullptr, QStringLiteral("选择游戏安装目录"), nativeOf(dir.path()));
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(title, QStringLiteral("选择游戏安装目录"));
    // QFileDialog reports its directory with forward slashes, so both sides are compared in native
    // form.
    EXPECT_EQ(QDir::toNativeSeparators(opened), nativeOf(dir.path()));
    EXPECT_EQ(answer, nativeOf(chosen));

    // Rejecting the dialog is a cancel, and chooseFolder returns an empty string for it.
    ModalWatcher cancel([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_TRUE(dialogs.chooseFolder(nullptr, QStringLiteral("选择游戏安装目录"), {}).isEmpty());
    EXPECT_TRUE(cancel.seen());
}

}  // namespace
