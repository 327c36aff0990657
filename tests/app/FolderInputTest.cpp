// Folder completion, drops on the main window, and the folder given at start-up.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <fstream>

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

void touch(const fs::path& file) { std::ofstream(file) << "x"; }

class FolderInput : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<frmMain> w;

    void SetUp() override {
        w = std::make_unique<frmMain>(std::make_shared<Session>(), dialogs);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    // The completions the popup offers once it has appeared.
    QStringList offered() {
        QCompleter* completer = w->txtPath->completer();
        if (!completer || !QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000)) return {};
        QStringList names;
        QAbstractItemModel* model = completer->completionModel();
        for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
        names.sort(Qt::CaseInsensitive);
        return names;
    }
};

TEST_F(FolderInput, TypingCompletesFolderNamesOnly) {
    EXPECT_EQ(w->txtPath->completer(), nullptr) << "nothing is read from disk before the user types";
    for (const char* name : {"alpha", "Alpine", ".alter", "beta"}) fs::create_directory(dir.path() / name);
    touch(dir.path() / "alps.txt");
    fs::create_directory(dir.path() / "alpha" / "Save");

    retype(w->txtPath, plainOf(dir.path()) + QStringLiteral("/al"));
    EXPECT_EQ(offered(), (QStringList{"alpha", "Alpine"})) << "files and unmatched folders are left out";

    QWidget* popup = w->txtPath->completer()->popup();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(QDir::fromNativeSeparators(w->txtPath->text()), plainOf(dir.path() / "alpha"));
    EXPECT_TRUE(dialogs.messages().empty()) << "Enter on a completion takes it; the next Enter checks";
    QTest::keyClick(w->txtPath, Qt::Key_Return);
    EXPECT_EQ(dialogs.messages(), std::vector{info(QStringLiteral("路径正确！"))});

    // Hidden folders complete too (a Wine prefix is one), and the next level goes on.
    retype(w->txtPath, plainOf(dir.path()) + QStringLiteral("/.a"));
    EXPECT_EQ(offered(), (QStringList{".alter"}));
    retype(w->txtPath, plainOf(dir.path() / "alpha") + QStringLiteral("/s"));
    EXPECT_EQ(offered(), (QStringList{"Save"}));
    EXPECT_EQ(w->txtPath->text(), plainOf(dir.path() / "alpha") + QStringLiteral("/s")) << "typing is not overwritten";
}

TEST_F(FolderInput, TypingOnAfterTheListClosesKeepsEveryCharacter) {
    fs::create_directory(dir.path() / "alpha");
    retype(w->txtPath, plainOf(dir.path()) + QStringLiteral("/a"));
    ASSERT_EQ(offered(), (QStringList{"alpha"}));
    // While the list is open it has the keys; once nothing matches it closes
    // and hands the focus back to the box, which must not select its text.
    QWidget* popup = w->txtPath->completer()->popup();
    QTest::keyClicks(popup, QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 5000));
    QApplication::processEvents();
    QTest::keyClicks(w->txtPath, QStringLiteral("yz"));
    EXPECT_EQ(w->txtPath->text(), plainOf(dir.path()) + QStringLiteral("/axyz"));
}

TEST_F(FolderInput, EscapeClosesTheCompletionsNotTheWindow) {
    fs::create_directory(dir.path() / "alpha");
    retype(w->txtPath, plainOf(dir.path()) + QStringLiteral("/a"));
    ASSERT_EQ(offered(), (QStringList{"alpha"}));
    QTest::keyClick(w->txtPath->completer()->popup(), Qt::Key_Escape);
    EXPECT_FALSE(w->txtPath->completer()->popup()->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtPath->text(), plainOf(dir.path()) + QStringLiteral("/a"));
    QTest::keyClick(w->txtPath, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible()) << "with the list closed, Esc presses 退出 as before";
}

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
    return {drop.isAccepted(), drop.dropAction()};
}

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
    Case cases[] = {
        {"a folder over a label", w->labNum, {}, all, true, Qt::CopyAction, nativeOf(game)},
        {"a file in the folder box", w->txtPath, {}, all, true, Qt::CopyAction, nativeOf(game)},
        {"a folder in the money box", w->txtMoney, {}, all, true, Qt::CopyAction, nativeOf(game / "Save")},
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
        w->txtPath->setText(untouched);
        w->txtMoney->clear();
        // Real drags reach the nearest widget that takes drops.
        QWidget* target = c.target;
        while (!target->acceptDrops()) target = target->parentWidget();
        const DropOutcome outcome = dropOn(target, *c.mime, c.actions);
        EXPECT_EQ(outcome.accepted, c.accepted) << c.what;
        EXPECT_EQ(outcome.action, c.action) << c.what << ": never a move, so the file manager keeps it";
        EXPECT_EQ(w->txtPath->text(), c.folderBox) << c.what;
        EXPECT_EQ(w->txtMoney->text(), QString()) << c.what;
    }
    EXPECT_TRUE(dialogs.messages().empty()) << "a drop fills the box; the check waits for 检查";
}

TEST_F(FolderInput, TextDraggedIntoABoxStillLandsThere) {
    QMimeData text;
    text.setText(QStringLiteral("1234"));
    const DropOutcome outcome = dropOn(w->txtMoney, text, Qt::CopyAction);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(w->txtMoney->text(), QStringLiteral("1234"));
    EXPECT_EQ(w->txtPath->text(), QStringLiteral("请在此键入游戏安装目录"));
}

TEST_F(FolderInput, FolderGivenAtStartIsFilledAndChecked) {
    GameFolderBuilder game(dir.path());
    game.slot(0, SaveBuilder(64));
    game.slot(5, SaveBuilder(64));
    touch(dir.path() / "game.exe");

    struct Case {
        fs::path given;
        std::vector<ShownMessage> messages;
        int entries;
    };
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
    EXPECT_EQ(w->txtPath->text(), nativeOf(dir.path() / "missing")) << "a failed check leaves what was given in view";
}

TEST(FolderText, IsTheAbsoluteFolderOfThePath) {
    TempDir dir;
    fs::create_directory(dir.path() / "游戏");
    touch(dir.path() / "游戏" / "1.sav");
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(plainOf(dir.path())));
    struct Case {
        QString given;
        fs::path folder;
    };
    const Case cases[] = {
        {QStringLiteral("游戏"), dir.path() / "游戏"},
        {QStringLiteral("游戏/"), dir.path() / "游戏"},
        {QStringLiteral("./游戏/1.sav"), dir.path() / "游戏"},
        {QStringLiteral("游戏/../游戏/无此目录"), dir.path() / "游戏" / "无此目录"},
        {plainOf(dir.path()) + QStringLiteral("//游戏"), dir.path() / "游戏"},
    };
    for (const Case& c : cases) EXPECT_EQ(folderinput::folderText(c.given), nativeOf(c.folder)) << c.given.toStdString();
    QDir::setCurrent(current);
}

}  // namespace
