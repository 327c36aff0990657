// Every window, as a player opens it: each control has an accessible name
// that starts with the text it shows (a field: with its row's label), and
// each command can be reached with the keyboard.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "DemoFolder.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "WindowTest.h"
#include "app/frmMain.h"
#include "items/frmItem.h"

namespace {

bool isField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}
bool isControl(const QWidget* w) {
    return isField(w) || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QGroupBox*>(w);
}

QString withoutMnemonic(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?=[^&])"))); }

// The text a control shows itself; empty for a field, which shows the user's data.
QString shownText(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return withoutMnemonic(b->text());
    if (auto* l = qobject_cast<const QLabel*>(w)) return withoutMnemonic(l->text());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return withoutMnemonic(g->title());
    return {};
}

// What a screen reader announces.
QString spokenName(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// The controls a person sees, leaving out the parts of a control (a combo
// box's text box, a list's scroll bars).
std::vector<QWidget*> controlsOf(QWidget* window) {
    std::vector<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window || !isControl(w)) continue;
        bool part = false;
        for (QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
            part = part || isField(up) || qobject_cast<QAbstractScrollArea*>(up);
        if (!part) found.push_back(w);
    }
    return found;
}

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// A field's label: the label it is the buddy of, else the nearest label on its
// row to its left, else the nearest one just above it.
const QLabel* rowLabel(const QWidget* field, const std::vector<QWidget*>& controls) {
    const QLabel* best = nullptr;
    int bestDistance = 0;
    const QRect f = inWindow(field);
    for (QWidget* c : controls) {
        auto* label = qobject_cast<const QLabel*>(c);
        if (!label || label->text().isEmpty()) continue;
        if (label->buddy() == field) return label;
        const QRect l = inWindow(label);
        const bool sameRow = l.center().y() >= f.top() && l.center().y() <= f.bottom() && l.right() <= f.left() + 2;
        const bool above = l.bottom() <= f.top() + 2 && l.right() >= f.left() && l.left() <= f.right();
        const int distance = sameRow ? f.left() - l.right() : above ? 10000 + f.top() - l.bottom() : -1;
        if (distance >= 0 && (!best || distance < bestDistance)) {
            best = label;
            bestDistance = distance;
        }
    }
    return best;
}

std::string nameOf(const QWidget* w) {
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()).toStdString();
}

// The accessible name a control carries. Qt on Linux announces a combo box by
// its current entry, and its label through the label relation, which a
// label's buddy sets.
QString accessibleNameOf(QWidget* w) { return w->accessibleName().isEmpty() ? spokenName(w) : w->accessibleName(); }

bool labelledBy(QWidget* field, const QLabel* label) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(field);
    if (!face) return false;
    for (const auto& [other, relation] : face->relations(QAccessible::Label))
        if (other->object() == label) return true;
    return false;
}

void expectNamesStartWithTheirText(QWidget* window) {
    const std::vector<QWidget*> controls = controlsOf(window);
    ASSERT_FALSE(controls.empty());
    for (QWidget* c : controls) {
        const QString name = accessibleNameOf(c);
        const QLabel* label = qobject_cast<QLabel*>(c) ? nullptr : rowLabel(c, controls);
        const QString labelText = label ? withoutMnemonic(label->text()) : QString();
        if (isField(c)) {
            ASSERT_NE(label, nullptr) << nameOf(c) << " in " << nameOf(window) << " has no label on its row";
            EXPECT_TRUE(name.startsWith(labelText)) << nameOf(c) << " in " << nameOf(window) << " is named \""
                                                    << name.toStdString() << "\", not after its label \""
                                                    << labelText.toStdString() << "\"";
            EXPECT_TRUE(spokenName(c).startsWith(labelText) || labelledBy(c, label))
                << nameOf(c) << " in " << nameOf(window) << ": a screen reader hears neither \""
                << labelText.toStdString() << "\" as its name nor as its label (no buddy)";
            continue;
        }
        const QString shown = shownText(c);
        if (shown.isEmpty() && qobject_cast<QLabel*>(c)) continue;  // an empty label shows nothing
        EXPECT_FALSE(name.isEmpty()) << nameOf(c) << " in " << nameOf(window) << " has no name";
        EXPECT_TRUE(name.startsWith(shown) || (label && name.startsWith(labelText)))
            << nameOf(c) << " in " << nameOf(window) << " is named \"" << name.toStdString()
            << "\", starting neither with its text \"" << shown.toStdString() << "\" nor with its row's label";
    }
}

// Tabs through the window from its first control and checks that every
// command and field is reached; a group of option buttons counts as reached
// when one of them is (the arrow keys move within it).
void expectEveryCommandReachedByTab(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << nameOf(window);
    std::vector<QWidget*> wanted;
    for (QWidget* c : controlsOf(window))
        if (c->isEnabled() && !qobject_cast<QLabel*>(c) && !qobject_cast<QGroupBox*>(c)) wanted.push_back(c);
    ASSERT_FALSE(wanted.empty());
    wanted.front()->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    for (std::size_t i = 0; i < 2 * wanted.size() + 2; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        for (QWidget* w = focus; w; w = w->parentWidget()) reached.insert(w);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget* c : wanted) {
        bool ok = reached.count(c) > 0;
        if (!ok && qobject_cast<QRadioButton*>(c)) {
            for (QObject* sibling : c->parentWidget()->children())
                ok = ok || (qobject_cast<QRadioButton*>(sibling) && reached.count(static_cast<QWidget*>(sibling)));
        }
        EXPECT_TRUE(ok) << nameOf(c) << " in " << nameOf(window) << " cannot be reached with Tab";
    }
}

std::set<QWidget*> shownWindows() {
    std::set<QWidget*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->inherits("QMenu") && !top->inherits("QComboBoxPrivateContainer")) shown.insert(top);
    return shown;
}

class EveryWindow : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<frmMain> main;

    // The demo game folder, whose saves hold something for every editor.
    void SetUp() override {
        ASSERT_EQ(QProcess::execute(QStringLiteral(DEMO_FOLDER_TOOL), {QString::fromStdString(dir.typed())}), 0);
        main = std::make_unique<frmMain>(std::make_shared<Session>(), dialogs);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        retype(main->txtPath, QString::fromStdString(dir.typed()));
        QTest::keyClick(main->txtPath, Qt::Key_Return);
        pickEntry(main->combNum, 0);
        pickEntry(main->combName, 0);
        pickEntry(main->combPer, 0);
        ASSERT_TRUE(main->cmdMoney->isEnabled());
    }
    void TearDown() override {
        for (QWidget* top : shownWindows())
            if (top != main.get()) top->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The window that pressing `button` brings up.
    static QWidget* opens(QAbstractButton* button) {
        return opensBy([button] { QTest::mouseClick(button, Qt::LeftButton); }, nameOf(button));
    }
    // The window that choosing the menu entry `action` brings up.
    static QWidget* opens(QAction* action) {
        return opensBy([action] { action->trigger(); }, action->objectName().toStdString());
    }
    static QWidget* opensBy(const std::function<void()>& press, const std::string& what) {
        const std::set<QWidget*> before = shownWindows();
        press();
        for (QWidget* top : shownWindows())
            if (!before.count(top)) return top;
        ADD_FAILURE() << what << " opened no window";
        return nullptr;
    }

    // Every window of the program, each opened the way a player opens it.
    std::vector<QWidget*> everyWindow() {
        std::vector<QWidget*> windows{main.get()};
        auto add = [&](QWidget* w) {
            if (w) windows.push_back(w);
            return w;
        };
        // The five values the demo's protagonist record holds, asked for at load.
        for (std::int64_t known : demo::kAnswers) dialogs.answer(QString::number(known));
        add(opens(main->cmdPer));
        add(opens(main->cmdName));
        add(opens(main->cmdFaBao));
        if (auto* items = qobject_cast<frmItem*>(add(opens(main->cmdItem)))) {
            for (QPushButton* category : items->cmdItem) add(opens(category));
        }
        add(opens(main->mnuHistory));
        return windows;
    }
};

TEST_F(EveryWindow, EachControlIsAnnouncedByItsTextOrItsRowsLabel) {
    QStringList names;
    for (QWidget* window : everyWindow()) {
        names << window->objectName();
        expectNamesStartWithTheirText(window);
    }
    EXPECT_EQ(names, (QStringList{"frmMain", "frmPer", "frmChaNam", "frmFaBao", "frmItem", "frmRecover", "frmFuZhu", "frmIFaBao", "frmWeapon",
                                  "frmShield", "frmLives", "frmQita", "frmFU", "frmHistory"}))
        << "every window is walked";
}

TEST_F(EveryWindow, EachCommandIsReachedWithTab) {
    for (QWidget* window : everyWindow()) expectEveryCommandReachedByTab(window);
}

// Run again at 150 % and 200 % (QT_SCALE_FACTOR, see tests/CMakeLists.txt),
// where glyphs are drawn at other sizes and may come out wider.
TEST_F(EveryWindow, EachCaptionFitsItsBox) {
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    for (QWidget* window : everyWindow()) {
        EXPECT_DOUBLE_EQ(window->devicePixelRatio(), scale) << nameOf(window);
        for (QWidget* c : controlsOf(window)) {
            const QString text = shownText(c);
            if (text.isEmpty()) continue;
            QRect room = c->contentsRect();
            if (auto* b = qobject_cast<QPushButton*>(c)) {
                QStyleOptionButton option;
                option.initFrom(b);
                option.text = b->text();
                room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
            }
            const QFontMetrics metrics = c->fontMetrics();
            EXPECT_LE(metrics.horizontalAdvance(text), room.width())
                << "\"" << text.toStdString() << "\" (" << nameOf(c) << " in " << nameOf(window) << ") is cut off at "
                << c->devicePixelRatio() * 100 << " %";
            EXPECT_LE(metrics.height(), room.height()) << nameOf(c) << " in " << nameOf(window) << " is too low";
        }
    }
}

// Alt puts the keyboard on the menu bar (as on every desktop); from there the
// arrow keys and Enter reach both help items.
TEST_F(EveryWindow, TheHelpMenuIsReachedWithTheKeyboard) {
    const QString titles[] = {QStringLiteral("使用方法"), QStringLiteral("Quen剑三修改器制作成员介绍")};
    for (int downs = 0; downs < 2; ++downs) {
        dialogs.clear();
        QApplication::setActiveWindow(main.get());
        main->txtPath->setFocus();
        QTest::keyClick(main->txtPath, Qt::Key_Alt);
        ASSERT_TRUE(main->menuBar()->hasFocus()) << "Alt does not reach the menu bar";
        QTest::keyClick(main->menuBar(), Qt::Key_Down);
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->mnuHelp->isVisible(); }, 2000));
        for (int i = 0; i < downs; ++i) QTest::keyClick(main->mnuHelp, Qt::Key_Down);
        QTest::keyClick(main->mnuHelp, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages().empty(); }, 2000));
        EXPECT_EQ(dialogs.messages().front().title, titles[downs]);
    }
}

// Right from 帮助 is 备份, whose one item opens the backup folder.
TEST_F(EveryWindow, TheBackupMenuIsReachedWithTheKeyboard) {
    dialogs.clear();
    QApplication::setActiveWindow(main.get());
    main->txtPath->setFocus();
    QTest::keyClick(main->txtPath, Qt::Key_Alt);
    ASSERT_TRUE(main->menuBar()->hasFocus()) << "Alt does not reach the menu bar";
    QTest::keyClick(main->menuBar(), Qt::Key_Right);
    QTest::keyClick(main->menuBar(), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->mnuBackup->isVisible(); }, 2000));
    QTest::keyClick(main->mnuBackup, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.openedFolders().empty(); }, 2000));
    EXPECT_EQ(dialogs.openedFolders(), std::vector{QString::fromStdString(files::utf8FromPath(dir.path() / "Back-Up"))});
    EXPECT_TRUE(dialogs.messages().empty());
}

}  // namespace
