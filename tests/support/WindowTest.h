#pragma once
// Helpers for driving real widgets the way a user does.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

// Types text, Chinese included, into the focused widget (QTest::keyClicks
// cannot type characters outside Latin-1).
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Replaces a line edit's text as a user would: select everything, type.
inline void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

// Top-level windows of one kind that are open now.
template <class Window>
std::vector<Window*> openWindows() {
    std::vector<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible()) found.push_back(window);
    return found;
}

// Picks an entry of a combo box from its drop-down list with the mouse.
inline void pickEntry(QComboBox* combo, int index) {
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QApplication::processEvents();
}

// Polls for a modal dialog from a timer owned by the test, so a box that
// never appears fails the test instead of hanging it, and a box that does is
// handed to `handle` (which must close it).
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> handle) : handle_(std::move(handle)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                timer_.stop();
                seen_ = true;
                handle_(modal);
            }
        });
        timer_.start(20);
    }
    ~ModalWatcher() {
        timer_.stop();
        if (QWidget* left = QApplication::activeModalWidget()) left->close();
    }
    [[nodiscard]] bool seen() const { return seen_; }

private:
    std::function<void(QWidget*)> handle_;
    QTimer timer_;
    bool seen_ = false;
};
