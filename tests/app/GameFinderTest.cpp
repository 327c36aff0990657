// Finding the game folder from the main window: the folder chooser, the
// recent folders and the installations found.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "SaveBuilder.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WindowTest.h"
#include "app/frmMain.h"

namespace fs = std::filesystem;

namespace {

const QString kInitial = QStringLiteral("请在此键入游戏安装目录");
const QString kPathOk = QStringLiteral("路径正确！");

QString nativeOf(const fs::path& path) { return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string())); }

class GameFinder : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<frmMain> w;

    void SetUp() override { open(); }

    void open() {
        w = std::make_unique<frmMain>(std::make_shared<Session>(), dialogs);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    fs::path game(const char* name) {
        const fs::path root = dir.path() / name;
        GameFolderBuilder{root}.slot(2, SaveBuilder(100));
        return root;
    }
};

TEST_F(GameFinder, BrowseFillsTheBoxAndChecksIt) {
    const fs::path root = game("仙剑 游戏");
    EXPECT_EQ(w->mnuFolder->title(), QStringLiteral("游戏目录"));
    EXPECT_TRUE(w->mnuBrowse->text().startsWith(QStringLiteral("浏览")));
    EXPECT_EQ(w->mnuBrowse->shortcut(), QKeySequence(QKeySequence::Open));

    dialogs.folderAnswer(QString());  // cancelled: nothing changes
    QTest::keyClick(w->txtPath, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w->txtPath->text(), kInitial);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(dialogs.chooserStarts(), std::vector{QString()}) << "the initial text names no folder to start in";

    dialogs.folderAnswer(nativeOf(root));
    QTest::keyClick(w->txtPath, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w->txtPath->text(), nativeOf(root));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
    EXPECT_TRUE(w->cmdRecover->isEnabled());
    EXPECT_EQ(w->combNum->count(), 1);

    // The chooser opens in the folder the box names; its Save folder chosen names the game.
    dialogs.clear();
    dialogs.folderAnswer(nativeOf(root / "Save"));
    w->mnuBrowse->trigger();
    EXPECT_EQ(dialogs.chooserStarts(), std::vector{nativeOf(root)});
    EXPECT_EQ(w->txtPath->text(), nativeOf(root));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
}

TEST_F(GameFinder, TheFolderBoxsOwnMenuOffersBrowseFirst) {
    const fs::path root = game("game");
    QStringList seen;
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000)) return;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) seen << action->text();
        dialogs.folderAnswer(nativeOf(root));
        menu->actions().value(0)->trigger();
        menu->close();
    });
    emit w->txtPath->customContextMenuRequested(QPoint(5, 5));
    ASSERT_GE(seen.size(), 3);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("浏览")));
    EXPECT_TRUE(seen[1].isEmpty()) << "a separator before the editing commands";
    EXPECT_GT(seen.size(), 4) << "the box's own editing commands stay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages().empty(); }, 2000));
    EXPECT_EQ(w->txtPath->text(), nativeOf(root));
    EXPECT_EQ(dialogs.messages(), std::vector{info(kPathOk)});
}

}  // namespace
