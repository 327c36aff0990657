// What every editor window promises, written once: each editor gives a small
// traits struct (how it is opened, one edit, the bytes that edit changes).

#include <QPointer>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "EditorKinds.h"
#include "FileFaults.h"

namespace fs = std::filesystem;
using namespace editors;

namespace {

// A typed fixture run once for each editor traits struct. Editor supplies prepare, edit, change,
// readPlace and the Window type.
template <class Editor>
class EditorContract : public EditorFixture {
protected:
    using Window = typename Editor::Window;
    QPointer<Window> w;
    // The save's bytes as written to slot 0. They are the base for edited() and for the copies
    // that are restored.
    std::vector<std::uint8_t> original;

    // Every test starts with slot 0 holding editorsSave and the main window open on it.
    void SetUp() override {
        EditorFixture::SetUp();
        original = editorsSave().data();
        game.slot(0, editorsSave());
        openMain(0);
    }
    // The bytes that a successful submit must leave: original with the editor's change applied.
    std::vector<std::uint8_t> edited() const {
        auto bytes = original;
        Editor::change(bytes);
        return bytes;
    }

    // Presses the editor's button in the main window; the window now open, or nullptr.
    Window* press() {
        QTest::mouseClick(Editor::prepare(*main, dialogs), Qt::LeftButton);
        const auto open = openWindows<Window>();
        // w is a QPointer, so later checks can also tell whether this window was deleted.
        w = open.empty() ? nullptr : open.front();
        return w;
    }
    // Opens the window and makes the edit; no message on the way.
    void openAndEdit() {
        ASSERT_TRUE(press());
        ASSERT_TRUE(w->cmdSubmit->isEnabled());
        Editor::edit(*w);
        ASSERT_TRUE(dialogs.messages().empty());
    }
    // Returns only the messages this submit caused. flushDeletes lets a closed window's QPointer
    // turn null before the caller checks it.
    std::vector<ShownMessage> submit() {
        dialogs.clear();
        QTest::mouseClick(w->cmdSubmit, Qt::LeftButton);
        flushDeletes();
        return dialogs.messages();
    }
    // Restores slot 0 from `backup` in the main window, as a player does.
    void restoreFrom(const std::vector<std::uint8_t>& backup) {
        // Plants the backup first, then presses restore and requires both the success message and
        // the save holding exactly those bytes.
        writeFileBytes(game.backupPath(0), backup);
        dialogs.clear();
        QTest::mouseClick(main->cmdRecover, Qt::LeftButton);
        ASSERT_EQ(dialogs.messages(), std::vector{info(QStringLiteral("恢复成功！"))});
        ASSERT_EQ(readFileBytes(save()), backup);
    }
};

using Editors = ::testing::Types<AttributeEditor, NameChanger, TreasureWindow, ItemWindow>;
TYPED_TEST_SUITE(EditorContract, Editors);

TYPED_TEST(EditorContract, OpensOnceIsRaisedAndLoadsAnewAfterClosing) {
    using Window = typename TypeParam::Window;
    Window* first = this->press();
    ASSERT_TRUE(first);
    TypeParam::edit(*first);
    // What a second load would read: had it run, the edit would go through.
    auto other = this->original;
    // Flipping one bit at a byte the editor reads makes the file differ from what the window
    // loaded.
    other[static_cast<std::size_t>(TypeParam::readPlace())] ^= 0x01;
    writeFileBytes(this->save(), other);
    EXPECT_EQ(this->press(), first) << "a second press only raises the window";
    EXPECT_EQ(openWindows<Window>().size(), 1u);
    // The submit compares the file with the bytes read at the first press, so the bit flipped
    // above is caught.
    EXPECT_EQ(this->submit(), std::vector{error(kSaveChangedText)}) << "it kept what it read at its one load";
    ASSERT_FALSE(this->w.isNull());

    QTest::mouseClick(this->w->cmdExit, Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(this->w.isNull());
    ASSERT_TRUE(this->press());
    EXPECT_NE(this->w.data(), nullptr);
    TypeParam::edit(*this->w);
    // After the window closes, a new press loads the changed file, so the edit lands on top of the
    // flipped bit.
    EXPECT_TRUE(this->submit().empty()) << "a new opening reads the save as it is now";
    auto expected = other;
    TypeParam::change(expected);
    EXPECT_EQ(readFileBytes(this->save()), expected);
}

// A window opened on a backed-up save, whose slot is then chosen again
// without a backup, writes nothing until a later choice makes one: 恢复 would
// otherwise bring back an older save than the one edited.
TYPED_TEST(EditorContract, WritesNothingWhileTheSlotsLastChoiceMadeNoBackup) {
    this->openAndEdit();
    {
        // Only the copy that makes the backup fails, and only inside this scope, so the slot is
        // chosen again without a backup.
        files::testing::ScopedFailure failure(files::testing::Op::Copy);
        pickEntry(this->main->combNum, 0);
    }
    const auto refusal = std::vector{
        error(QStringLiteral("选择存档0时未能备份，未做任何修改！请确认游戏目录可以写入，再重新选择存档0。"))};
    EXPECT_EQ(this->submit(), refusal);
    EXPECT_EQ(readFileBytes(this->save()), this->original);
    ASSERT_TRUE(this->w) << "the window stays, with the player's edit";
    this->dialogs.clear();
    // A second choice with copying working makes the backup, after which the same window writes
    // without a message.
    pickEntry(this->main->combNum, 0);
    ASSERT_TRUE(this->dialogs.messages().empty());
    EXPECT_TRUE(this->submit().empty());
    EXPECT_EQ(readFileBytes(this->save()), this->edited());
}

TYPED_TEST(EditorContract, AVanishedSaveOpensTheWindowStopped) {
    fs::remove(this->save());
    ASSERT_TRUE(this->press());
    EXPECT_EQ(this->dialogs.messages(),
              std::vector{error(QStringLiteral("无法打开存档文件！请重新检查游戏目录并选择存档。"))});
    // A load that fails leaves submit disabled while exit stays usable.
    EXPECT_FALSE(this->w->cmdSubmit->isEnabled());
    EXPECT_TRUE(this->w->cmdExit->isEnabled());
    EXPECT_FALSE(fs::exists(this->save())) << "no save is created";
}

TYPED_TEST(EditorContract, AFailedWriteIsReportedAndTheWindowStays) {
    this->openAndEdit();
    {
        // Fails the first write of a value. The save must stay untouched, and the window must
        // remain for a retry.
        files::testing::ScopedFailure failure(files::testing::Op::Write, files::testing::kFirstValueWrite);
        EXPECT_EQ(this->submit(), std::vector{error(kWriteFailedText)});
    }
    ASSERT_FALSE(this->w.isNull());
    EXPECT_TRUE(this->w->isVisible());
    EXPECT_EQ(readFileBytes(this->save()), this->original);
    EXPECT_TRUE(this->submit().empty()) << "the retry writes";
    EXPECT_EQ(readFileBytes(this->save()), this->edited());
    EXPECT_TRUE(this->w.isNull());
}

TYPED_TEST(EditorContract, ExitEscapeAndTheCloseBoxWriteNothingAndReleaseTheSave) {
    using Window = typename TypeParam::Window;
    // Three ways to close without saving: the exit button, Escape on the focused widget, and the
    // window's own close.
    const std::function<void(Window*)> ways[] = {
        [](Window* w) { QTest::mouseClick(w->cmdExit, Qt::LeftButton); },
        [](Window* w) {
            // Escape reaches the window only when it is active, so the window is activated and
            // waited for first.
            QApplication::setActiveWindow(w);
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
        },
        [](Window* w) { w->close(); },
    };
    for (const auto& closeIt : ways) {
        this->openAndEdit();
        closeIt(this->w);
        flushDeletes();
        EXPECT_TRUE(this->w.isNull());
        // handlesTo counts open handles on the save, and none may remain once the window is gone.
        EXPECT_EQ(handlesTo(this->save()), 0);
        EXPECT_EQ(readFileBytes(this->save()), this->original);
        EXPECT_TRUE(this->dialogs.messages().empty());
    }
}

TYPED_TEST(EditorContract, ASaveRestoredSinceTheLoadTakesTheEditWhereItsBytesAreUnchanged) {
    this->openAndEdit();
    this->restoreFrom(this->original);  // a new file at the save path, with the same bytes
    // Identical bytes count as unchanged even though the file was replaced, so the edit goes
    // through.
    EXPECT_TRUE(this->submit().empty());
    EXPECT_EQ(readFileBytes(this->save()), this->edited());
    EXPECT_TRUE(this->w.isNull());
}

TYPED_TEST(EditorContract, ASaveRestoredSinceTheLoadWithOtherBytesIsNotWritten) {
    this->openAndEdit();
    auto other = this->original;
    other[static_cast<std::size_t>(TypeParam::readPlace())] ^= 0x01;
    this->restoreFrom(other);
    EXPECT_EQ(this->submit(), std::vector{error(kSaveChangedText)});
    EXPECT_EQ(readFileBytes(this->save()), other);
    ASSERT_FALSE(this->w.isNull()) << "the window stays";

    // With the save removed, the next submit fails to open it and must not create the file.
    fs::remove(this->save());
    EXPECT_EQ(this->submit(), std::vector{error(kCannotOpenAtWriteText)});
    EXPECT_FALSE(fs::exists(this->save())) << "no save is created";
}

TYPED_TEST(EditorContract, MoneyWrittenMeanwhileIsKeptBesideTheEdit) {
    this->openAndEdit();
    // Money is written through the main window while the editor stays open, and the editor's later
    // submit must keep that value beside its own change.
    retype(this->main->txtMoney, "500");
    QTest::mouseClick(this->main->cmdMoney, Qt::LeftButton);
    ASSERT_EQ(this->dialogs.messages(), std::vector{info(QStringLiteral("修改成功！"))});
    EXPECT_TRUE(this->submit().empty());
    auto expected = this->edited();
    put16(expected, kBlock + 53, 500);
    EXPECT_EQ(readFileBytes(this->save()), expected);
}

}  // namespace
