/*
 * Drives the name-changing window frmChaNam through Qt Test against a temporary game folder with
 * slot 0 chosen. open() sets session->nameChoice before building the window. When the window comes
 * from the main window's button, the name combo's choice at submit time decides the protagonist.
 * The window shows fourteen radio options for the special names and, on 确定, writes the checked one
 * into that protagonist's slot. Tests check layout and focus order, the bytes that reach the file,
 * the dialogs shown on failure, whether the window closes or stays, and that the save's handle is
 * released once it closes.
 */
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "FileFaults.h"
#include "WindowTest.h"
#include "app/frmMain.h"
#include "protagonist/frmChaNam.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kLength = 62000;
constexpr std::int64_t kBlock = 59000;
const QString kNotFound = QStringLiteral("未能发现姓名保存的地址！");

// Noise seeded with 21 and a name-block signature at 59000, inside the window for 62000 bytes.
SaveBuilder nameSave(std::size_t length = kLength) {
    SaveBuilder save(length);
    save.noise(21).signature(kBlock, kNameBlock);
    return save;
}

// The expected file after writing name into the protagonist's slot at kBlock + 12 + 16 *
// protagonist.
std::vector<std::uint8_t> withName(const SaveBuilder& save, int protagonist, int name) {
    auto bytes = save.data();
    const auto& b = kSpecialNames[static_cast<std::size_t>(name)].bytes;
    std::copy(b.begin(), b.end(), bytes.begin() + kBlock + 12 + 16 * protagonist);
    return bytes;
}

class NameChanger : public EditorFixture {
protected:
    QPointer<frmChaNam> w;

    // Sets the protagonist before building the window, then runs Form_Load and shows it. w is a
    // QPointer, so it becomes null once the window deletes itself.
    frmChaNam* open(int protagonist) {
        session->nameChoice = protagonist;
        w = new frmChaNam(session, dialogs);
        w->Form_Load();
        w->show();
        return w;
    }
    // Clears earlier messages, clicks 确定 and flushes deferred deletes, so a window that closed is
    // already gone when w is checked. Returns the dialogs the click raised.
    std::vector<ShownMessage> submit() {
        dialogs.clear();
        QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialogs.messages();
    }
};

TEST_F(NameChanger, FourteenOptionsInTwoColumnsOfSeven) {
    choose(nameSave());
    open(0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("更换主角姓名"));
    EXPECT_EQ(w->objectName(), QStringLiteral("frmChaNam"));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    for (std::size_t i = 0; i < w->optName.size(); ++i) {
        QRadioButton* o = w->optName[i];
        EXPECT_EQ(o->objectName(), QStringLiteral("optName"));
        EXPECT_EQ(o->property("Index").toInt(), static_cast<int>(i));
        EXPECT_EQ(o->text(), kit::fromUtf8(kSpecialNames[i].caption));
        EXPECT_TRUE(o->accessibleName().startsWith(o->text()));
        EXPECT_LE(o->geometry().right(), w->width());
        // Each option's text must fit with 20 pixels to spare inside the button's width.
        EXPECT_LE(o->fontMetrics().horizontalAdvance(o->text()) + 20, o->width()) << i << " is cut off";
        // The first column holds options 0..6 and the second 7..13, each option level with its
        // partner seven earlier.
        const QRadioButton* columnTop = w->optName[i < 7 ? 0 : 7];
        EXPECT_EQ(o->x(), columnTop->x()) << i;
        if (i % 7 != 0) {
            EXPECT_GT(o->y(), w->optName[i - 1]->geometry().bottom()) << i;
        }
        if (i >= 7) {
            EXPECT_EQ(o->y(), w->optName[i - 7]->y()) << i;
        }
    }
    EXPECT_LT(w->optName[0]->geometry().right(), w->optName[7]->x());
    EXPECT_TRUE(w->optName[0]->isChecked()) << "option 0 is what 确定 writes until another is clicked";
    EXPECT_GT(w->cmdSubmit->y(), w->optName[6]->geometry().bottom());
    EXPECT_LT(w->cmdSubmit->x(), w->cmdExit->x());
    EXPECT_EQ(w->cmdSubmit->text(), QStringLiteral("确定"));
    EXPECT_EQ(w->cmdExit->text(), QStringLiteral("退出"));

    QStringList order;
    QWidget* at = w->optName[0];
    // Walks sixteen focus stops from option 0, skipping widgets that take no focus. Options are
    // named by their Index property and other widgets by objectName.
    for (int i = 0; i < 16; ++i, at = at->nextInFocusChain()) {
        while (at->focusPolicy() == Qt::NoFocus) at = at->nextInFocusChain();
        order << (at->property("Index").isValid() ? QString::number(at->property("Index").toInt()) : at->objectName());
    }
    EXPECT_EQ(order, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
                                  "cmdSubmit", "cmdExit"}));
}

// One handle is held from the load. A silent submit writes option 0, deletes the window and
// releases the handle.
TEST_F(NameChanger, SubmitWithoutAClickWritesOption0AndClosesSilently) {
    const SaveBuilder original = nameSave();
    choose(original);
    open(1);
    EXPECT_EQ(handlesTo(save()), 1) << "the save is open from the load";
    EXPECT_TRUE(submit().empty());
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(handlesTo(save()), 0);
    EXPECT_EQ(readFileBytes(save()), withName(original, 1, 0));
}

TEST_F(NameChanger, TheClickedOptionGoesIntoTheChosenSlot) {
    const SaveBuilder original = nameSave();
    choose(original);
    open(2);  // 卡玛
    QTest::mouseClick(w->optName[1], Qt::LeftButton, Qt::NoModifier, QPoint(6, w->optName[1]->height() / 2));
    EXPECT_TRUE(submit().empty());
    auto expected = original.data();
    const std::uint8_t bytes[] = {0xBF, 0x50, 0xA8, 0xAA, 0xC1, 0xF8};
    std::copy(std::begin(bytes), std::end(bytes), expected.begin() + kBlock + 44);
    EXPECT_EQ(readFileBytes(save()), expected) << "only F+44 to F+49 change";

    // The arrow keys move among the options and choose as they go.
    choose(original);
    open(3);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(w->optName[7], Qt::LeftButton, Qt::NoModifier, QPoint(6, w->optName[7]->height() / 2));
    ASSERT_EQ(QApplication::focusWidget(), w->optName[7]);
    QTest::keyClick(w->optName[7], Qt::Key_Down);
    EXPECT_TRUE(w->optName[8]->isChecked());
    EXPECT_TRUE(submit().empty());
    EXPECT_EQ(readFileBytes(save()), withName(original, 3, 8));
}

// A missing block gives one error and leaves the window up. Each submit searches again, so
// rewriting the file lets the same window succeed.
TEST_F(NameChanger, ANameBlockNotFoundIsReportedAndALaterSubmitSearchesAgain) {
    SaveBuilder without(kLength);
    without.noise(21);
    choose(without);
    open(0);
    EXPECT_EQ(submit(), std::vector{error(kNotFound)});
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(readFileBytes(save()), without.data());

    // The block appears (the game saved meanwhile): the same window finds it now.
    const SaveBuilder with = nameSave();
    writeFileBytes(save(), with.data());
    EXPECT_TRUE(submit().empty());
    EXPECT_EQ(readFileBytes(save()), withName(with, 0, 0));
}

// 60848 bytes leave no candidate, so submit shows nothing, writes nothing and keeps the window.
TEST_F(NameChanger, ASaveTooShortToSearchDoesNothingAtAll) {
    const SaveBuilder shortSave = nameSave(60848);
    choose(shortSave);
    open(0);
    EXPECT_TRUE(submit().empty());
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(readFileBytes(save()), shortSave.data());

    // One byte more gives the window its one candidate, 58800.
    SaveBuilder oneCandidate(60849);
    oneCandidate.noise(3).signature(58800, kNameBlock);
    w->close();
    choose(oneCandidate);
    open(0);
    EXPECT_TRUE(submit().empty());
    EXPECT_TRUE(w.isNull());
}

// An injected failure of the first value write shows an error starting with 写入存档文件失败, keeps the
// window and leaves the file unchanged.
TEST_F(NameChanger, AFailedWriteIsReportedAndTheWindowStays) {
    const SaveBuilder original = nameSave();
    choose(original);
    open(0);
    {
        files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
        const auto shown = submit();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].icon, Dialogs::Icon::Error);
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("写入存档文件失败")));
    }
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(readFileBytes(save()), original.data());
}

TEST_F(NameChanger, ASaveThatShrankIsNotWrittenAndNoRestoreIsAskedFor) {
    const SaveBuilder original = nameSave();
    choose(original);
    open(3);
    // The cut ends one byte into slot 3, which is protagonist 3's slot.
    const std::vector<std::uint8_t> cut(original.data().begin(), original.data().begin() + kBlock + 12 + 16 * 3 + 5);
    writeFileBytes(save(), cut);
    EXPECT_EQ(submit(), std::vector{error(kSaveChangedText)});
    EXPECT_EQ(readFileBytes(save()), cut);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
}

// Both 退出 and Escape close the window after option 4 was clicked, without writing it. The save is
// released and no dialog appears.
TEST_F(NameChanger, ExitAndEscapeWriteNothingAndReleaseTheSave) {
    const SaveBuilder original = nameSave();
    choose(original);
    for (bool escape : {false, true}) {
        open(0);
        w->optName[4]->click();
        if (escape) {
            QApplication::setActiveWindow(w);
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w->optName[4], Qt::Key_Escape);
        } else {
            QTest::mouseClick(w->cmdExit, Qt::LeftButton);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull()) << escape;
        EXPECT_EQ(handlesTo(save()), 0) << escape;
        EXPECT_EQ(readFileBytes(save()), original.data()) << escape;
    }
    EXPECT_TRUE(dialogs.messages().empty());
}

// Opens the main window on slot 0 instead of setting nameChoice. press clicks cmdName and takes
// the open frmChaNam, or null when none is open.
class NameChangerFromMain : public NameChanger {
protected:
    SaveBuilder original = nameSave();

    void SetUp() override {
        NameChanger::SetUp();
        game.slot(0, original);
        openMain(0);
    }
    frmChaNam* press() {
        QTest::mouseClick(main->cmdName, Qt::LeftButton);
        const auto open = openWindows<frmChaNam>();
        w = open.empty() ? nullptr : open.front();
        return w;
    }
};

// Picking protagonist 3 after the window opened on 1 sends the name to slot 3.
TEST_F(NameChangerFromMain, TheProtagonistIsTheOneChosenWhenSubmitIsPressed) {
    pickEntry(main->combName, 1);
    ASSERT_TRUE(press());
    pickEntry(main->combName, 3);
    EXPECT_TRUE(submit().empty());
    EXPECT_EQ(readFileBytes(save()), withName(original, 3, 0));
}

TEST_F(NameChangerFromMain, NoProtagonistChosenAtSubmitWritesNothing) {
    pickEntry(main->combName, 1);
    ASSERT_TRUE(press());
    typeText(main->combName->lineEdit(), QStringLiteral("x"));  // typing withdraws the choice
    // With no protagonist chosen at submit, an information message appears, the window stays and
    // the file is untouched.
    EXPECT_EQ(submit(), std::vector{info(QStringLiteral("请先选择主角吧！"))});
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(readFileBytes(save()), original.data());
}

// A second press returns the same window with its click kept. After 退出, the next opening starts
// checked at option 0 again.
TEST_F(NameChangerFromMain, OpensOnceAndEveryOpeningStartsAtOption0) {
    pickEntry(main->combName, 0);
    frmChaNam* first = press();
    ASSERT_TRUE(first);
    first->optName[5]->click();
    EXPECT_EQ(press(), first) << "a second press only raises it";
    EXPECT_EQ(openWindows<frmChaNam>().size(), 1u);
    EXPECT_TRUE(first->optName[5]->isChecked());
    QTest::mouseClick(first->cmdExit, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(press());
    EXPECT_TRUE(w->optName[0]->isChecked());
    EXPECT_TRUE(submit().empty());
    EXPECT_EQ(readFileBytes(save()), withName(original, 0, 0));
}

// Removing the save before the press gives one error and a window with 确定 disabled, and no file is
// created again.
TEST_F(NameChangerFromMain, AVanishedSaveIsReportedAndTheWindowOpensStopped) {
    pickEntry(main->combName, 0);
    fs::remove(save());
    ASSERT_TRUE(press());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Error);
    EXPECT_FALSE(w->cmdSubmit->isEnabled());
    EXPECT_FALSE(fs::exists(save()));
}

}  // namespace
