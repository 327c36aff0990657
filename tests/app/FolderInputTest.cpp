// Folder completion, drops on the main window, and the folder given at start-up.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>
#include <QUrl>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "FileFaults.h"
#include "SaveBuilder.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WindowTest.h"
#include "app/FolderInput.h"
#include "app/frmMain.h"

namespace fs = std::filesystem;

namespace {

QString nativeOf(const fs::path& path) { return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string())); }
QString plainOf(const fs::path& path) { return QDir::fromNativeSeparators(nativeOf(path)); }

// Writes one byte so the file exists and is not empty; the temporary stream closes at the end of
// the statement, before the file is used.
void touch(const fs::path& file) { std::ofstream(file) << "x"; }

// Each test gets a fresh temporary folder, a `ScriptedDialogs` that records the messages shown,
// and an open main window built on it. Members are destroyed in reverse order, so the window goes
// before `dialogs` and `dir`.
class FolderInput : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<frmMain> w;

    void SetUp() override { openWindow(); }

    // Replaces any earlier window, which destroys it, and starts from a new `Session`, so nothing
    // a previous window chose carries over. A failed ASSERT here only leaves this helper.
    void openWindow() {
        w = std::make_unique<frmMain>(std::make_shared<Session>(), dialogs);
        w->show();
        // The window must be active: the tests check where the focus is and that the list closes
        // when another window becomes active.
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    // The list of completions under the folder box.
    QAbstractItemView* list() { return w->findChild<QAbstractItemView*>(QStringLiteral("lstPath")); }

    // The completions the list offers once it has appeared.
    QStringList offered() {
        // Listing runs apart from typing, so the list may appear later. This waits up to five
        // seconds for it and returns an empty list if it never shows, so an expectation of names
        // fails with `{}` instead of hanging.
        QAbstractItemView* view = list();
        if (!view || !QTest::qWaitFor([&] { return view->isVisible(); }, 5000)) return {};
        QStringList names;
        QAbstractItemModel* model = view->model();
        // Column 0 of each row is read, then sorted case-insensitively, so expectations do not
        // depend on the order in which the disk returns entries; for example "Alpine" and "alpha"
        // always come back as {"alpha", "Alpine"}.
        for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    // Types `text` into the folder box and waits for the list to offer `names`.
    void openOn(const QString& text, const QStringList& names) {
        retype(w->txtPath, text);
        ASSERT_EQ(offered(), names) << text.toStdString();
    }

    // Gives -1 when no row is current, the same value the test tables use for "nothing
    // highlighted".
    int highlighted() {
        const QModelIndex current = list()->currentIndex();
        return current.isValid() ? current.row() : -1;
    }
};

TEST_F(FolderInput, TypingCompletesFolderNamesOnly) {
    ASSERT_NE(list(), nullptr);
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(list()->model()->rowCount(), 0) << "nothing is read from disk before the user types";
    // Only "alpha" and "Alpine" can match "al": ".alter" starts with a dot, "beta" does not match,
    // and "alps.txt" is a file. "Alpine" matching shows that case is ignored.
    for (const char* name : {"alpha", "Alpine", ".alter", "beta"}) fs::create_directory(dir.path() / name);
    touch(dir.path() / "alps.txt");
    // Gives "alpha" a folder of its own so a second level can be completed below.
    fs::create_directory(dir.path() / "alpha" / "Save");

    retype(w->txtPath, plainOf(dir.path()) + QStringLiteral("/al"));
    EXPECT_EQ(offered(), (QStringList{"alpha", "Alpine"})) << "files and unmatched folders are left out";
    EXPECT_EQ(w->txtPath->completer(), nullptr) << "no completer popup, which would take the keys";

    // Down highlights the first row and Return takes it. The expectation that follows shows this
    // row is "alpha".
    QTest::keyClick(w->txtPath, Qt::Key_Down);
    QTest::keyClick(w->txtPath, Qt::Key_Return);
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(QDir::fromNativeSeparators(w->txtPath->text()), plainOf(dir.path() / "alpha"));
    EXPECT_TRUE(dialogs.messages().empty()) << "Enter on a completion takes it; the next Enter checks";
    // With the list closed, Return runs the check. "alpha" holds a Save folder, so the check
    // reports the single info message.
    QTest::keyClick(w->txtPath, Qt::Key_Return);
    EXPECT_EQ(dialogs.messages(), std::vector{info(QStringLiteral("路径正确！"))});

    // Hidden folders complete too (a Wine prefix is one), and the next level goes on.
    retype(w->txtPath, plainOf(dir.path()) + QStringLiteral("/.a"));
    // Of the four folders, only the hidden ".alter" starts with ".a".
    EXPECT_EQ(offered(), (QStringList{".alter"}));
    // A lowercase "s" still offers "Save" one level down.
    retype(w->txtPath, plainOf(dir.path() / "alpha") + QStringLiteral("/s"));
    EXPECT_EQ(offered(), (QStringList{"Save"}));
    EXPECT_EQ(w->txtPath->text(), plainOf(dir.path() / "alpha") + QStringLiteral("/s")) << "typing is not overwritten";
}

// A folder that cannot be listed (gone, a file, or one that may be searched
// but not read) offers nothing; the listing thread goes on to the next folder.
TEST_F(FolderInput, AFolderThatCannotBeListedOffersNothingAndTheNextOneIsListed) {
    // The cases that follow are "locked", which has write and search rights but no read right so
    // it cannot be listed; "gone", which is created and at once removed; and "file", a regular
    // file.
    fs::create_directory(dir.path() / "beta");
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked / "alpha");
    touch(dir.path() / "file");
    fs::create_directory(dir.path() / "gone");
    fs::remove(dir.path() / "gone");
    std::error_code ec;
    // The error code is ignored, so a file system without POSIX rights just leaves "locked"
    // readable.
    fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec, ec);
    {
        const files::testing::ScopedUnprivileged player(dir.path());  // else a privileged run reads any folder
        for (const char* folder : {"locked", "gone", "file"}) {
            SCOPED_TRACE(folder);
            // Asks for a listing under the folder that cannot be listed. The next step at once
            // types in the readable folder and expects "beta", which shows the failed listing did
            // not hold up the next one.
            retype(w->txtPath, plainOf(dir.path() / folder) + QStringLiteral("/a"));
            openOn(plainOf(dir.path()) + QStringLiteral("/b"), {"beta"});
        }
    }
    // Read rights are given back so the temporary folder, with "alpha" inside "locked", can be
    // removed afterwards.
    fs::permissions(locked, fs::perms::owner_all, ec);
    // An unlistable folder shows no dialog to the user.
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(FolderInput, TypingOnAfterTheListClosesKeepsEveryCharacter) {
    fs::create_directory(dir.path() / "alpha");
    openOn(plainOf(dir.path()) + QStringLiteral("/a"), {"alpha"});
    // Once nothing matches the list closes; the box, which kept the focus
    // throughout, must not select its text.
    QTest::keyClicks(w->txtPath, QStringLiteral("x"));
    // Typing "x" leaves no match. The test waits for the list to close, then handles the pending
    // events so any selection made on closing is in place before more keys arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list()->isVisible(); }, 5000));
    QApplication::processEvents();
    QTest::keyClicks(w->txtPath, QStringLiteral("yz"));
    // If closing had selected the box's text, "yz" would have replaced it all, and this comparison
    // would fail.
    EXPECT_EQ(w->txtPath->text(), plainOf(dir.path()) + QStringLiteral("/axyz"));
}

TEST_F(FolderInput, EscapeClosesTheCompletionsNotTheWindow) {
    fs::create_directory(dir.path() / "alpha");
    openOn(plainOf(dir.path()) + QStringLiteral("/a"), {"alpha"});
    QTest::keyClick(w->txtPath, Qt::Key_Escape);
    EXPECT_FALSE(list()->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtPath->text(), plainOf(dir.path()) + QStringLiteral("/a"));
    // The first Escape only closed the list; the second one reaches the window.
    QTest::keyClick(w->txtPath, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible()) << "with the list closed, Esc presses 退出 as before";
}

TEST_F(FolderInput, TheListShowsUnderTheBoxWithoutTakingTheFocusAndTakesAClickedRow) {
    for (const char* name : {"alpha", "alps"}) fs::create_directory(dir.path() / name);
    openOn(plainOf(dir.path()) + QStringLiteral("/al"), {"alpha", "alps"});
    QAbstractItemView* view = list();
    EXPECT_EQ(QApplication::focusWidget(), w->txtPath);
    EXPECT_EQ(QApplication::activeWindow(), w.get());
    // These checks show the list is a child of the main window and not a popup or a window of its
    // own.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a popup would take the keyboard and the mouse";
    EXPECT_EQ(view->window(), w.get()) << "no window of its own to activate";
    const QRect box(w->txtPath->mapTo(w.get(), QPoint(0, 0)), w->txtPath->size());
    // `QRect::bottomLeft` is the last row of pixels, so adding 1 puts the list right under the
    // box. For a box at (10, 20) with height 24, bottomLeft is (10, 43) and the list starts at
    // (10, 44).
    EXPECT_EQ(view->geometry().topLeft(), box.bottomLeft() + QPoint(0, 1));
    EXPECT_EQ(view->width(), box.width());
    // The list's accessible name begins with the label's text, which ties it to the folder box.
    EXPECT_TRUE(view->accessibleName().startsWith(w->labPath->text()));

    // Row 1 is "alps"; a click at its centre takes it, closes the list and leaves the focus in the
    // box.
    const QRect row = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(w->txtPath->text(), plainOf(dir.path() / "alps"));
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w->txtPath);
    EXPECT_TRUE(dialogs.messages().empty()) << "a click takes the folder; the check waits";
}

TEST_F(FolderInput, KeysAndInputMethodTextReachTheBoxWhileTheListOpensAndChanges) {
    // The two names under "alpha" share their first character, and one contains a space, so both
    // the input method and the space key get tested.
    fs::create_directories(dir.path() / "alpha" / "仙剑 目录");
    fs::create_directories(dir.path() / "alpha" / "仙境");
    fs::create_directory(dir.path() / "alpine");
    openOn(plainOf(dir.path()) + QStringLiteral("/a"), {"alpha", "alpine"});
    QString expected = w->txtPath->text();
    // Keeps `expected` in step with what was typed. `processEvents` lets listings arrive between
    // bursts, so keys come in while the list opens and changes.
    auto typed = [&](const QString& text) {
        typeText(w->txtPath, text);
        expected += text;
        QApplication::processEvents();  // the listings in between arrive
    };
    // The first event carries only preedit text, which is shown while composing but is not part of
    // the text. The second commits, so only `commit` is added to `expected`.
    auto composed = [&](const QString& preedit, const QString& commit) {
        QInputMethodEvent composing(preedit, {});
        QApplication::sendEvent(w->txtPath, &composing);
        QInputMethodEvent committed;
        committed.setCommitString(commit);
        QApplication::sendEvent(w->txtPath, &committed);
        expected += commit;
        QApplication::processEvents();
    };
    typed(QStringLiteral("lph"));
    EXPECT_EQ(offered(), (QStringList{"alpha"}));
    // The slash moves the listing into "alpha" while typing goes on.
    typed(QStringLiteral("a/"));  // a new folder is listed while the typing goes on
    composed(QStringLiteral("xian"), QStringLiteral("仙"));
    EXPECT_EQ(offered(), (QStringList{"仙剑 目录", "仙境"}));
    composed(QStringLiteral("jian"), QStringLiteral("剑"));
    // The space must reach the box like any other character, while the list is open.
    typed(QStringLiteral(" 目"));
    EXPECT_EQ(offered(), (QStringList{"仙剑 目录"}));
    typed(QStringLiteral("录x"));  // nothing matches: the list closes
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list()->isVisible(); }, 5000));
    EXPECT_EQ(w->txtPath->text(), expected);
    // Backspace removes the "x", so the one match comes back and the list opens again.
    QTest::keyClick(w->txtPath, Qt::Key_Backspace);  // and opens again
    expected.chop(1);
    EXPECT_EQ(offered(), (QStringList{"仙剑 目录"}));
    EXPECT_EQ(w->txtPath->text(), expected);
    // Everything typed and composed adds up to the full path of the folder.
    EXPECT_EQ(expected, plainOf(dir.path() / "alpha" / "仙剑 目录"));
    EXPECT_EQ(QApplication::focusWidget(), w->txtPath);
}

TEST_F(FolderInput, ArrowsAndPagesMoveTheHighlightAndEnterTakesItOrChecks) {
    // Ten folders, d0 to d9, all match "/d".
    for (int i = 0; i < 10; ++i) fs::create_directory(dir.path() / ("d" + std::to_string(i)));
    struct Case {
        const char* what;
        std::vector<Qt::Key> keys;
        int highlighted;  // -1: none, so Enter checks the folder as typed
    };
    // Up from no highlight wraps to the last row (9), and moving past either end returns to no
    // highlight. Page Down from no highlight lands on row 6; a second one would pass row 9, so it
    // stops there, and Page Up from 6 stops at row 0.
    const Case cases[] = {
        {"Down: the first", {Qt::Key_Down}, 0},
        {"Down twice", {Qt::Key_Down, Qt::Key_Down}, 1},
        {"Up: the last", {Qt::Key_Up}, 9},
        {"Up past the first: none", {Qt::Key_Down, Qt::Key_Up}, -1},
        {"Down past the last: none", {Qt::Key_Up, Qt::Key_Down}, -1},
        {"Page Down: a list's height on", {Qt::Key_PageDown}, 6},
        {"Page Down stops at the last", {Qt::Key_PageDown, Qt::Key_PageDown}, 9},
        {"Page Up stops at the first", {Qt::Key_PageDown, Qt::Key_PageUp}, 0},
        {"nothing", {}, -1},
    };
    const QString typed = plainOf(dir.path()) + QStringLiteral("/d");
    for (const Case& c : cases) {
        // Messages are cleared per case so each case's Enter is judged on its own; `openOn`
        // reopens the list with the same text.
        dialogs.clear();
        openOn(typed, {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"});
        for (Qt::Key key : c.keys) QTest::keyClick(w->txtPath, key);
        EXPECT_EQ(highlighted(), c.highlighted) << c.what;
        EXPECT_EQ(w->txtPath->text(), typed) << c.what << ": moving the highlight leaves the box alone";
        QTest::keyClick(w->txtPath, Qt::Key_Return);
        EXPECT_FALSE(list()->isVisible()) << c.what;
        // With a row highlighted, Enter takes that folder and shows nothing. With none, Enter
        // checks the typed ".../d", which does not exist, so the error message is shown.
        if (c.highlighted >= 0) {
            EXPECT_EQ(w->txtPath->text(), plainOf(dir.path() / ("d" + std::to_string(c.highlighted)))) << c.what;
            EXPECT_TRUE(dialogs.messages().empty()) << c.what;
        } else {
            EXPECT_EQ(w->txtPath->text(), typed) << c.what;
            EXPECT_EQ(dialogs.messages(), std::vector{error(QStringLiteral("未找到存档文件目录！请确认路径是否正确。"))})
                << c.what << ": with nothing highlighted, Enter checks";
        }
        EXPECT_TRUE(w->isVisible()) << c.what;
    }
}

TEST_F(FolderInput, OneClickOnCheckWithTheListOpenChecksOnce) {
    fs::create_directories(dir.path() / "game" / "Save");
    fs::create_directory(dir.path() / "game2");
    // The typed "game" lists both "game" and "game2", since a name matches itself as a prefix.
    openOn(plainOf(dir.path() / "game"), {"game", "game2"});
    // One click while the list is open gives exactly one message, and the box keeps "game" and not
    // the other row.
    QTest::mouseClick(w->cmdTest, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages(), std::vector{info(QStringLiteral("路径正确！"))});
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(w->txtPath->text(), plainOf(dir.path() / "game"));
}

TEST_F(FolderInput, TheListClosesWhenTheBoxOrTheWindowIsLeft) {
    fs::create_directory(dir.path() / "alpha");
    // A second top-level window for the last case. It is declared before the table so the lambdas
    // can capture it by reference.
    QWidget other;
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a click on another box", [&] { QTest::mouseClick(w->txtMoney, Qt::LeftButton); }},
        {"a click on a label", [&] { QTest::mouseClick(w->labNum, Qt::LeftButton); }},
        {"Tab", [&] { QTest::keyClick(w->txtPath, Qt::Key_Tab); }},
        {"the window moved", [&] { w->move(w->pos() + QPoint(20, 10)); }},
        {"the window hidden and shown again", [&] {
             w->hide();
             w->show();
         }},
        // Last: the other window's activation may still be under way.
        {"another window activated",
         [&] {
             other.show();
             QApplication::setActiveWindow(&other);
             EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isActiveWindow(); }, 5000));
         }},
    };
    const QString typed = plainOf(dir.path()) + QStringLiteral("/a");
    for (const Case& c : cases) {
        // An earlier case may have moved activation or focus, so the window is made active again
        // before the list is reopened.
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get())) << c.what;
        openOn(typed, {"alpha"});
        c.act();
        // Closing may follow window events that arrive later, so the test waits instead of
        // checking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list()->isVisible(); }, 5000)) << c.what;
        EXPECT_EQ(w->txtPath->text(), typed) << c.what;
    }
}

TEST_F(FolderInput, TheListDrawsItsNamesInTheWindowsFont) {
    // As under Wine, where item views get the system's icon title font.
    const QFont before = QApplication::font("QAbstractItemView");
    QFont serif(QStringLiteral("Serif"), 20);
    serif.setItalic(true);
    QApplication::setFont(serif, "QAbstractItemView");
    fs::create_directory(dir.path() / "alpha");
    openWindow();
    openOn(plainOf(dir.path()) + QStringLiteral("/a"), {"alpha"});
    // The list uses the window's and the box's font, not the italic serif font set for item views.
    EXPECT_EQ(list()->font().toString(), w->font().toString());
    EXPECT_EQ(list()->font().toString(), w->txtPath->font().toString());
    EXPECT_FALSE(list()->font().italic());
    QApplication::setFont(before, "QAbstractItemView");
}

// The list took the first row's height for every row: below a Latin name, a
// Chinese one was cut in half and a scroll bar appeared for a list that fits.
TEST_F(FolderInput, EveryRowIsHighEnoughForItsChineseAndAListThatFitsDoesNotScroll) {
    for (const char* name : {"Aa", "Ab", "A游戏", "A存档目录", "A剑三"}) fs::create_directory(dir.path() / name);
    openOn(plainOf(dir.path()) + QStringLiteral("/A"), {"Aa", "Ab", "A剑三", "A存档目录", "A游戏"});
    QAbstractItemView* view = list();
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Lays out one line of the name in the list's font. That line's height, rounded up, is the
        // least a row needs to show the name whole.
        QTextLayout layout(index.data().toString(), view->font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        EXPECT_GE(view->visualRect(index).height(), qCeil(line.height())) << index.data().toString().toStdString();
        // Every row must end inside the viewport; a row that is too tall or placed too low would
        // be cut.
        EXPECT_LE(view->visualRect(index).bottom(), view->viewport()->height()) << "row " << row << " is cut";
    }
    // A scroll bar maximum of 0 means nothing scrolls.
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "five rows fit the list";
}

// The defaults stand for a drag that was refused when it entered.
struct DropOutcome {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag that enters `target` and is dropped there, as Qt delivers one from a file manager.
DropOutcome dropOn(QWidget* target, const QMimeData& mime, Qt::DropActions actions) {
    const QPoint at(4, 4);
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return {};
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Reports whether the target accepted the drop and the action it chose.
    return {drop.isAccepted(), drop.dropAction()};
}

// Returns a new `QMimeData` that the caller owns; the callers put it in a `unique_ptr`.
QMimeData* urls(std::initializer_list<QUrl> list) {
    auto* mime = new QMimeData;
    mime->setUrls(QList<QUrl>(list));
    return mime;
}

QUrl fileUrl(const fs::path& path) { return QUrl::fromLocalFile(plainOf(path)); }

TEST_F(FolderInput, DroppedFolderOrFileFillsTheFolderBox) {
    const fs::path game = dir.path() / "剑 三";
    fs::create_directories(game / "Save");
    touch(game / "game.exe");
    const QString untouched = w->txtPath->text();
    // Most cases offer copy, move and link, so the target's own choice of action is tested.
    const auto all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    struct Case {
        const char* what;
        QWidget* target;
        std::unique_ptr<QMimeData> mime;
        Qt::DropActions actions;
        bool accepted;
        Qt::DropAction action;
        QString folderBox;
    };
    // Each row's data is set by index below, so the rows and the `reset` calls must stay in the
    // same order. A file gives its folder, the Save folder gives the game folder, the first local
    // address wins, a web address is skipped, and a move-only drag or a web address alone is
    // refused.
    Case cases[] = {
        {"a folder over a label", w->labNum, {}, all, true, Qt::CopyAction, nativeOf(game)},
        {"a file in the folder box", w->txtPath, {}, all, true, Qt::CopyAction, nativeOf(game)},
        {"the save folder in the money box", w->txtMoney, {}, all, true, Qt::CopyAction, nativeOf(game)},
        {"a folder on a combo's text", w->combPer->lineEdit(), {}, Qt::MoveAction | Qt::LinkAction, true,
         Qt::LinkAction, nativeOf(game)},
        {"a web address first, then a folder", w->cmdTest, {}, all, true, Qt::CopyAction, nativeOf(game)},
        {"a move only", w->labPath, {}, Qt::MoveAction, false, Qt::IgnoreAction, untouched},
        {"only a web address", w->txtPath, {}, all, false, Qt::IgnoreAction, untouched},
    };
    cases[0].mime.reset(urls({fileUrl(game)}));
    cases[1].mime.reset(urls({fileUrl(game / "game.exe")}));
    cases[2].mime.reset(urls({fileUrl(game / "Save"), fileUrl(dir.path())}));
    cases[3].mime.reset(urls({fileUrl(game)}));
    cases[4].mime.reset(urls({QUrl(QStringLiteral("https://example.org/a")), fileUrl(game)}));
    cases[5].mime.reset(urls({fileUrl(game)}));
    cases[6].mime.reset(urls({QUrl(QStringLiteral("https://example.org/a"))}));

    for (Case& c : cases) {
        // Both boxes are reset so each case starts from the same text.
        w->txtPath->setText(untouched);
        w->txtMoney->clear();
        // Real drags reach the nearest widget that takes drops.
        QWidget* target = c.target;
        while (!target->acceptDrops()) target = target->parentWidget();
        const DropOutcome outcome = dropOn(target, *c.mime, c.actions);
        EXPECT_EQ(outcome.accepted, c.accepted) << c.what;
        EXPECT_EQ(outcome.action, c.action) << c.what << ": never a move, so the file manager keeps it";
        EXPECT_EQ(w->txtPath->text(), c.folderBox) << c.what;
        // A URL drop never puts text in the money box, whichever widget it reaches.
        EXPECT_EQ(w->txtMoney->text(), QString()) << c.what;
    }
    EXPECT_TRUE(dialogs.messages().empty()) << "a drop fills the box; the check waits for 检查";
}

TEST_F(FolderInput, TextDraggedIntoABoxStillLandsThere) {
    QMimeData text;
    text.setText(QStringLiteral("1234"));
    // Plain text offers no local file, so the money box takes it as ordinary dropped text.
    const DropOutcome outcome = dropOn(w->txtMoney, text, Qt::CopyAction);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(w->txtMoney->text(), QStringLiteral("1234"));
    // The folder box keeps its initial prompt.
    EXPECT_EQ(w->txtPath->text(), QStringLiteral("请在此键入游戏安装目录"));
}

TEST_F(FolderInput, FolderGivenAtStartIsFilledAndChecked) {
    // Two slots, 0 and 5, give two entries in the slot list.
    GameFolderBuilder game(dir.path());
    game.slot(0, SaveBuilder(64));
    game.slot(5, SaveBuilder(64));
    touch(dir.path() / "game.exe");

    struct Case {
        fs::path given;
        std::vector<ShownMessage> messages;
        int entries;
    };
    // The cases run in order on one window. The "missing" case is last, and it still expects two
    // entries, so a failed check leaves the entries from the earlier checks.
    const Case cases[] = {
        {dir.path(), {info(QStringLiteral("路径正确！"))}, 2},
        {dir.path() / "game.exe", {info(QStringLiteral("路径正确！"))}, 2},
        {dir.path() / "missing", {error(QStringLiteral("未找到存档文件目录！请确认路径是否正确。"))}, 2},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        folderinput::fillAndCheck(w->txtPath, w->cmdTest, nativeOf(c.given));
        EXPECT_EQ(dialogs.messages(), c.messages) << c.given;
        EXPECT_EQ(w->combNum->count(), c.entries) << c.given;
        EXPECT_TRUE(w->cmdMoney->isEnabled());
    }
    // After the loop, the box shows the last path given, the missing one.
    EXPECT_EQ(w->txtPath->text(), nativeOf(dir.path() / "missing")) << "a failed check leaves what was given in view";
}

// The save folder, a file in it or beside it names the game folder; a slot's
// file also chooses its slot, with its backup, as a pick in the list does.
// Given at start, dropped and checked, or typed and checked alike.
TEST_F(FolderInput, APathInsideTheGameOpensTheGameAndASaveFileItsSlot) {
    const fs::path game = dir.path() / "剑 三";
    GameFolderBuilder builder(game);
    // The second argument differs per slot (1 and 5), so the backups of the two slots can be told
    // apart.
    builder.slot(0, SaveBuilder(64, 1)).slot(5, SaveBuilder(64, 5));
    touch(game / "game.exe");
    // A file in Save that is not a slot's save file gives only the game folder.
    touch(game / "Save" / "notes.txt");
    struct Case {
        fs::path given;
        int chosen;  // the entry chosen afterwards, -1 for none
    };
    // `chosen` is an entry index: slot 0 is entry 0 and slot 5 is entry 1.
    const Case cases[] = {
        {game / "Save", -1},
        {game / "game.exe", -1},
        {game / "Save" / "notes.txt", -1},
        {game / "Save" / "5.sav", 1},
        {game / "Save" / "0.sav", 0},
    };
    using Give = std::function<void(const QString&)>;
    const std::pair<const char*, Give> roads[] = {
        {"given at start", [&](const QString& p) { folderinput::fillAndCheck(w->txtPath, w->cmdTest, p); }},
        {"typed", [&](const QString& p) {
             retype(w->txtPath, p);
             QTest::mouseClick(w->cmdTest, Qt::LeftButton);
         }},
        {"dropped", [&](const QString& p) {
             std::unique_ptr<QMimeData> mime(urls({QUrl::fromLocalFile(QDir::fromNativeSeparators(p))}));
             // The drop is sent straight to the window, then the check is clicked as a user would.
             dropOn(w.get(), *mime, Qt::CopyAction);
             QTest::mouseClick(w->cmdTest, Qt::LeftButton);
         }},
    };
    for (const auto& [road, give] : roads) {
        for (const Case& c : cases) {
            // Each case starts without a backup folder and with a new window, so a backup or a
            // choice from the previous case cannot satisfy this one.
            fs::remove_all(game / "Back-Up");
            openWindow();
            dialogs.clear();
            give(nativeOf(c.given));
            const std::string what = std::string(road) + " " + c.given.string();
            EXPECT_EQ(dialogs.messages(), std::vector{info(QStringLiteral("路径正确！"))}) << what;
            // Whatever path was given, the box ends up showing the game folder in native
            // separators.
            EXPECT_EQ(w->txtPath->text(), nativeOf(game)) << what;
            EXPECT_EQ(w->combNum->count(), 2) << what;
            EXPECT_EQ(w->chosenSlotEntry(), c.chosen) << what;
            if (c.chosen >= 0) {
                // Maps the entry back to its slot: entry 0 to slot 0, entry 1 to slot 5.
                const int slot = c.chosen == 0 ? 0 : 5;
                EXPECT_EQ(w->combNum->currentText(), QStringLiteral("存档%1").arg(slot)) << what;
                // Choosing a slot writes its backup, and the backup's bytes match that slot's own
                // save file.
                EXPECT_EQ(readFileBytes(builder.backupPath(slot)), SaveBuilder(64, slot == 0 ? 1 : 5).data()) << what;
            } else {
                // When no slot is chosen, no backup folder is made.
                EXPECT_FALSE(fs::exists(game / "Back-Up")) << what;
            }
        }
    }
}

TEST(FolderText, IsTheAbsoluteFolderOfThePath) {
    TempDir dir;
    fs::create_directory(dir.path() / "游戏");
    touch(dir.path() / "游戏" / "1.sav");
    // Relative paths are resolved against the current folder, so it is set to the temporary folder
    // here and put back at the end.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(plainOf(dir.path())));
    struct Case {
        QString given;
        fs::path folder;
    };
    // A trailing slash is dropped, a file gives its folder, ".." is resolved, a last part that
    // does not exist is kept as the folder, and a doubled slash is collapsed.
    const Case cases[] = {
        {QStringLiteral("游戏"), dir.path() / "游戏"},
        {QStringLiteral("游戏/"), dir.path() / "游戏"},
        {QStringLiteral("./游戏/1.sav"), dir.path() / "游戏"},
        {QStringLiteral("游戏/../游戏/无此目录"), dir.path() / "游戏" / "无此目录"},
        {plainOf(dir.path()) + QStringLiteral("//游戏"), dir.path() / "游戏"},
    };
    // The result is compared in native separators, the form the folder box shows.
    for (const Case& c : cases) EXPECT_EQ(folderinput::folderText(c.given), nativeOf(c.folder)) << c.given.toStdString();
    QDir::setCurrent(current);
}

}  // namespace
