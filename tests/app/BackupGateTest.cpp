// No edit of a slot whose last choice made no backup, the busy save's wait,
// and what the main window tells of the chosen save.
#include <QCursor>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "EditorFixture.h"
#include "EditorKinds.h"
#include "FileFaults.h"
#include "ui/EditorWindow.h"

namespace fs = std::filesystem;

namespace {

class BackupGate : public EditorFixture {
protected:
    // Bytes of the fixture save; each test compares the save, and sometimes its backup, against
    // them to show nothing else was written.
    std::vector<std::uint8_t> original = editors::editorsSave().data();

    void SetUp() override {
        EditorFixture::SetUp();
        game.slot(3, editors::editorsSave());
        openMain(0);
        pickEntry(main->combName, 0);
        pickEntry(main->combPer, 0);
    }
    // Clearing first makes the returned messages only those this click raised.
    std::vector<ShownMessage> press(QPushButton* button) {
        dialogs.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        return dialogs.messages();
    }
    // Another copy of the program writing the save.
    [[nodiscard]] std::optional<files::File> holdSaveElsewhere() const {
        auto other = files::File::openExisting(game.savePath(3));
        EXPECT_TRUE(other && other->lockForWriting());
        return other;
    }
};

// Each cause makes choosing slot 3 fail to back it up. Every edit command is then refused and
// leaves the save untouched, 恢复 still restores the older backup, and choosing the slot again
// without the cause lets edits through.
TEST_F(BackupGate, NoCommandWritesASlotWhoseChoiceMadeNoBackupAndChoosingItAgainLiftsThat) {
    struct Case {
        const char* cause;
        std::function<void()> choose;  // the slot choice, under the cause
        ShownMessage chosen;           // what the choice says
        ShownMessage refused;          // what every edit then says
    };
    const Case cases[] = {
        {"another copy writing the save",
         [&] {
             auto other = holdSaveElsewhere();
             pickEntry(main->combNum, 0);
         },
         error(QStringLiteral("存档3正被另一个程序使用，未能备份，备份之前不能修改它！请稍后重新选择存档3。")),
         error(QStringLiteral("选择存档3时它正被另一个程序使用，没有备份，未做任何修改！请稍后重新选择存档3。"))},
        {"a copy that fails",
         [&] {
             files::testing::ScopedFailure failure(files::testing::Op::Copy);
             pickEntry(main->combNum, 0);
         },
         error(QStringLiteral("未能备份存档3，备份之前不能修改它！原有的备份仍在。请确认游戏目录可以写入，再重新选择存档3。")),
         error(QStringLiteral("选择存档3时未能备份，未做任何修改！请确认游戏目录可以写入，再重新选择存档3。"))},
    };
    for (const Case& c : cases) {
        // The backup is reset to the original bytes so 恢复 has a known backup and the later backup
        // check has a fixed expectation.
        writeFileBytes(game.backupPath(3), original);
        dialogs.clear();
        c.choose();
        EXPECT_EQ(dialogs.messages(), std::vector{c.chosen}) << c.cause;
        retype(main->txtMoney, QStringLiteral("5"));
        for (QPushButton* command : {main->cmdMoney, main->cmdName, main->cmdPer, main->cmdFaBao, main->cmdItem})
            EXPECT_EQ(press(command), std::vector{c.refused}) << c.cause << ", " << command->objectName().toStdString();
        EXPECT_TRUE(openWindows<EditorWindow>().empty()) << c.cause;
        EXPECT_EQ(readFileBytes(game.savePath(3)), original) << c.cause;
        // 恢复 works on the backup that stands.
        writeFileBytes(game.savePath(3), SaveBuilder(100).data());
        EXPECT_EQ(press(main->cmdRecover), std::vector{info(QStringLiteral("恢复成功！"))}) << c.cause;
        EXPECT_EQ(readFileBytes(game.savePath(3)), original) << c.cause;

        dialogs.clear();
        // This time the choice meets no cause, so it is silent and makes the backup that unblocks
        // the money edit.
        pickEntry(main->combNum, 0);
        EXPECT_TRUE(dialogs.messages().empty()) << c.cause;
        EXPECT_EQ(press(main->cmdMoney), std::vector{info(QStringLiteral("修改成功！"))}) << c.cause;
        EXPECT_EQ(readFileBytes(game.backupPath(3)), original) << c.cause << ": the backup is of the save before the edit";
        // Puts the save back so the next case starts from the same bytes.
        writeFileBytes(game.savePath(3), original);
    }
}

// The wait for a save another copy holds lets the window paint, under a busy cursor.
TEST_F(BackupGate, WaitingForABusySaveKeepsTheWindowPaintingUnderABusyCursor) {
    // The wait hook is removed again after the test so later tests do not run under it.
    kit::installBusyWait();
    int ticks = 0;
    bool busyCursor = false;
    QTimer tick;
    // Ticks run only if the event loop turns during the wait. At 50 ms each, ten ticks mean at
    // least about half a second of painting, and any tick that sees the wait cursor records it.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        const QCursor* cursor = QApplication::overrideCursor();
        busyCursor = busyCursor || (cursor && cursor->shape() == Qt::WaitCursor);
    });
    tick.start(50);
    {
        auto other = holdSaveElsewhere();
        retype(main->txtMoney, QStringLiteral("5"));
        EXPECT_EQ(press(main->cmdMoney),
                  std::vector{error(QStringLiteral("存档正被另一个程序使用，未做任何修改！请稍后再试。"))});
    }
    tick.stop();
    files::setWaitHook(nullptr);
    EXPECT_GE(ticks, 10) << "events ran during the wait";
    EXPECT_TRUE(busyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back once the wait is over";
    EXPECT_EQ(readFileBytes(game.savePath(3)), original);
}

// The hint follows the last money written: 300 from the fixture save, then 200 after the edit.
TEST_F(BackupGate, TheMoneyBoxHintsAtTheSavesMoney) {
    // editorsSave's money block holds 300.
    EXPECT_EQ(main->txtMoney->placeholderText(), QStringLiteral("存档中现有金钱300"));
    EXPECT_TRUE(main->txtMoney->text().isEmpty()) << "a hint, not the box's text";
    retype(main->txtMoney, QStringLiteral("200"));
    QTest::mouseClick(main->cmdMoney, Qt::LeftButton);
    EXPECT_EQ(main->txtMoney->placeholderText(), QStringLiteral("存档中现有金钱200"));

    // After a folder check no slot is chosen, so the hint empties. Entry 1 is a save in which the
    // editor reports finding no money.
    game.slot(5, SaveBuilder(62000));
    checkFolder();
    EXPECT_TRUE(main->txtMoney->placeholderText().isEmpty()) << "no slot is chosen after a check";
    pickEntry(main->combNum, 1);
    EXPECT_EQ(main->txtMoney->placeholderText(), QStringLiteral("未能在存档中找到金钱"));
}

// After a failed check GameFolder names the folder that failed.
TEST_F(BackupGate, TheCompendiumWritesOnlyIntoAFolderThatHoldsItsSaveFolder) {
    // The compendium must refuse while the checked folder lacks the save folder, writing neither
    // into it nor into the game directory. It writes only after the right folder is checked.
    const fs::path wrong = dir.path() / "其他";
    fs::create_directory(wrong);
    checkFolder(QString::fromStdString(files::utf8FromPath(wrong)));
    EXPECT_EQ(press(main->cmdMon),
              std::vector{error(QStringLiteral("未找到存档文件目录，未做任何修改！请先键入游戏目录并按“检查”按钮。"))});
    EXPECT_EQ(entriesIn(wrong), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "Fame.dat"));
    checkFolder();
    EXPECT_EQ(press(main->cmdMon)[0], info(QStringLiteral("神魔异事录修改成功！")));
    EXPECT_TRUE(fs::exists(dir.path() / "Fame.dat"));
}

}  // namespace
