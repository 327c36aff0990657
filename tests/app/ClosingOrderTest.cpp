// Windows closed in any order: the main window before its editors and
// pickers, the item window before its pickers, a picker confirmed once its
// item window is gone. Nothing may crash or write elsewhere than the edits
// say, and the program ends when its last window closes, not before.

#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "EditorKinds.h"
#include "FolderSnapshot.h"
#include "items/CategoryPicker.h"
#include "catalogue/ItemCatalogue.h"

using namespace editors;

namespace {

class ClosingOrder : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        game.slot(0, editorsSave());
        openMain(0);
        before = snapshotOf(dir.path());
    }

    template <class Editor>
    typename Editor::Window* openEdited() {
        QTest::mouseClick(Editor::prepare(*main, dialogs), Qt::LeftButton);
        const auto open = openWindows<typename Editor::Window>();
        EXPECT_EQ(open.size(), 1u);
        if (open.empty()) return nullptr;
        Editor::edit(*open.front());
        return open.front();
    }
    CategoryPicker* openPicker(frmItem* item, int category) {
        QTest::mouseClick(item->cmdItem[static_cast<std::size_t>(category)], Qt::LeftButton);
        auto* picker = qobject_cast<CategoryPicker*>(item->picker(category));
        EXPECT_NE(picker, nullptr);
        return picker;
    }
    static void chooseFirstOption(CategoryPicker* picker) { picker->opt.front()->click(); }

    // Runs the steps from the program's own event loop, one per turn of it,
    // as a player's clicks come. True when every step ran and the loop then
    // ended because the last window had closed; false when it ended early or
    // not at all (a guard ends it after a long while so the test cannot hang).
    static bool lastWindowEndsTheLoopAfter(std::vector<std::function<void()>> steps) {
        QObject context;
        std::size_t ran = 0;
        std::function<void()> next = [&] {
            if (ran == steps.size()) return;
            steps[ran++]();
            QTimer::singleShot(0, &context, next);
        };
        QTimer::singleShot(0, &context, next);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
        guard.start(20000);
        const int status = QApplication::exec();
        EXPECT_EQ(ran, steps.size()) << "the program ended before the last window closed";
        EXPECT_EQ(status, 0) << "the program did not end when its last window closed";
        return ran == steps.size() && status == 0;
    }

    FolderSnapshot before;
};

TEST_F(ClosingOrder, EditorsAndPickersOutliveTheMainWindowAndTheLastOneEndsTheProgram) {
    QPointer<frmPer> attributes = openEdited<AttributeEditor>();
    QPointer<frmChaNam> name = openEdited<NameChanger>();
    QPointer<frmFaBao> treasures = openEdited<TreasureWindow>();
    QPointer<frmItem> items = openEdited<ItemWindow>();
    ASSERT_TRUE(attributes && name && treasures && items);
    QPointer<CategoryPicker> recovery = openPicker(items, 0), charms = openPicker(items, 7);
    ASSERT_TRUE(recovery && charms);
    ASSERT_TRUE(dialogs.messages().empty());

    auto submit = [](EditorWindow* w) { QTest::mouseClick(w->cmdSubmit, Qt::LeftButton); };
    const bool ended = lastWindowEndsTheLoopAfter({
        [&] { main->close(); },
        [&] {
            EXPECT_FALSE(main->isVisible());
            for (QWidget* w : std::initializer_list<QWidget*>{attributes, name, treasures, items, recovery, charms})
                EXPECT_TRUE(w && w->isVisible()) << "a window closed with the main window";
        },
        [&] {
            // A pick confirmed now still reaches the item window's selected row.
            items->lisItem->setCurrentRow(1);
            chooseFirstOption(recovery);
            QTest::mouseClick(recovery->cmdSubmit, Qt::LeftButton);
        },
        [&] { submit(attributes); },
        [&] { submit(name); },
        [&] { QTest::mouseClick(charms->cmdExit, Qt::LeftButton); },
        [&] { submit(treasures); },
        [&] { submit(items); },
    });
    EXPECT_TRUE(ended);
    flushDeletes();
    EXPECT_TRUE(dialogs.messages().empty());
    for (QObject* w : std::initializer_list<QObject*>{attributes, name, treasures, items, recovery, charms})
        EXPECT_EQ(w, nullptr);

    FolderSnapshot expected = before;
    auto& bytes = expected.at("Save/0.sav").bytes;
    for (auto change : {&AttributeEditor::change, &NameChanger::change, &TreasureWindow::change, &ItemWindow::change})
        change(bytes);
    put16(bytes, kFirstEntry + 4, static_cast<std::uint16_t>(*ItemCatalogue::code(0, 0)));
    bytes[kFirstEntry + 4 + 2] = 1;
    EXPECT_EQ(differences(expected, snapshotOf(dir.path())), std::vector<std::string>{});
}

TEST_F(ClosingOrder, ClosingTheItemWindowAnyWayClosesItsPickers) {
    const std::function<void(frmItem*)> ways[] = {
        [](frmItem* w) { QTest::mouseClick(w->cmdExit, Qt::LeftButton); },
        [](frmItem* w) { w->close(); },
        [](frmItem* w) { QTest::mouseClick(w->cmdSubmit, Qt::LeftButton); },  // writes, then closes
        [](frmItem* w) { delete w; },
    };
    for (const auto& closeIt : ways) {
        QPointer<frmItem> items = openEdited<ItemWindow>();
        ASSERT_TRUE(items);
        QPointer<CategoryPicker> a = openPicker(items, 1), b = openPicker(items, 5);
        ASSERT_TRUE(a && b);
        chooseFirstOption(a);
        closeIt(items);
        EXPECT_FALSE(a && a->isVisible());
        EXPECT_FALSE(b && b->isVisible());
        flushDeletes();
        EXPECT_TRUE(items.isNull());
        EXPECT_TRUE(a.isNull());
        EXPECT_TRUE(b.isNull());
        EXPECT_TRUE(dialogs.messages().empty());
    }
    FolderSnapshot expected = before;
    ItemWindow::change(expected.at("Save/0.sav").bytes);
    EXPECT_EQ(differences(expected, snapshotOf(dir.path())), std::vector<std::string>{}) << "only 确定 wrote";
}

// A click already on its way reaches the picker after the item window has
// gone: it must hand nothing over and write nothing.
TEST_F(ClosingOrder, APickerConfirmedAfterItsItemWindowWentDoesNothing) {
    const std::function<void(frmItem*)> ways[] = {
        [](frmItem* w) { w->close(); },
        [](frmItem* w) { delete w; },
    };
    for (const auto& closeIt : ways) {
        QPointer<frmItem> items = openEdited<ItemWindow>();
        ASSERT_TRUE(items);
        QPointer<CategoryPicker> picker = openPicker(items, 2);
        ASSERT_TRUE(picker);
        chooseFirstOption(picker);
        closeIt(items);
        if (items) QCoreApplication::sendPostedEvents(items, QEvent::DeferredDelete);
        ASSERT_TRUE(items.isNull());
        ASSERT_FALSE(picker.isNull()) << "the picker's own deletion is still to come";
        picker->cmdSubmit->click();
        flushDeletes();
        EXPECT_TRUE(picker.isNull());
        EXPECT_TRUE(dialogs.messages().empty());
    }
    EXPECT_EQ(differences(before, snapshotOf(dir.path())), std::vector<std::string>{});
}

}  // namespace
