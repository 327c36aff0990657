#pragma once
// What every window of the editor shares: controls built the same way (object
// name, accessible name, no auto-default, twips geometry), captions fitted to
// their fixed boxes, Esc on the cancel button, tool-window set-up, typed
// numbers, and showing a message of the table (ui/Messages.h).

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/Dialogs.h"
#include "ui/Messages.h"
#include "savefile/NumberInput.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QRect;
class QSlider;
class QSize;
class QWheelEvent;

namespace kit {

// A UTF-8 text of the core (names, captions) as the windows show it.
[[nodiscard]] inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Shows the report in the usual box with the editor's title, unless it is silent.
void tell(Dialogs& dialogs, QWidget* parent, const Report& report);

// A caption a little too wide for its fixed box (seven Chinese characters in
// 80 pixels at the common 12-pixel size) is drawn slightly tighter rather than cut.
void fitCaption(QWidget* widget, const QString& text);

// `geometry` is in pixels (see Twips.h). The accessible name is the text shown
// unless a longer one, starting with that text, is given.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry);
QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                    const QString& accessible = {});
QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry);

// Esc presses the window's cancel button, as in every window of the editor.
void setCancelButton(QWidget* window, QAbstractButton* cancel);

// A small fixed-size tool window without minimise and maximise buttons, which
// lives on its own (no parent, so it may outlive the window that opened it),
// keeps the program running while it is open, and is deleted when closed.
void makeToolWindow(QWidget* window, const char* name, const QString& title, const QSize& client);

// A typed text as the core reads it (UTF-8; the core folds full-width digits).
[[nodiscard]] std::string typedText(const QString& text);

// The number typed into a box or a prompt, as readWholeNumber reads it.
[[nodiscard]] std::optional<std::int64_t> typedNumber(const QString& text, std::int64_t min, std::int64_t max,
                                                      Fraction fraction);

// Selects its whole text whenever it receives the focus, by mouse too: the
// press that follows the focus would otherwise put a caret in its place.
class SelectAllLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// A drop-down list with a text part, where only a pick from the list chooses:
// a click on an entry of the open list, or the arrow keys. Typing withdraws
// the choice until the next pick, whatever the text typed; Enter, losing the
// focus and the mouse wheel never choose. `activated` is emitted for picks
// only, also when the same entry is picked again.
class ChoiceCombo : public QComboBox {
public:
    ChoiceCombo(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry);

    // The picked entry, -1 while none is (or after typing).
    [[nodiscard]] int choice() const { return choice_; }
    // Forgets the choice, as after the entries are replaced.
    void withdraw() { setChoice(-1); }
    // Calls `changed` with the new choice whenever it is made or withdrawn.
    void onChoiceChanged(std::function<void(int)> changed) { changed_ = std::move(changed); }
    // Calls `opening` just before the list drops down, to bring its entries up to date.
    void beforePopup(std::function<void()> opening) { opening_ = std::move(opening); }
    void showPopup() override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void setChoice(int choice);

    int choice_ = -1;
    std::function<void(int)> changed_;
    std::function<void()> opening_;
};

// Calls `then` once, soon after `window` has painted for the first time: for
// work that the first sight of the window does not need. Never, if the window
// goes before it paints.
void afterFirstPaint(QWidget* window, std::function<void()> then);

// While a lock waits for a save that another copy of the program is
// writing, the windows go on painting under a busy cursor and take no input
// (no second command starts inside the first). For the life of the program.
void installBusyWait();

// A slider that shows its value: a label at its right end, taken from its
// width, follows it as it moves. `widest` is the widest number it will show.
QLabel* showValue(QSlider* slider, const QString& widest);

// Editor windows exist at most once. A window that is open is raised;
// otherwise `make` builds and loads a new one (nullptr: nothing to show),
// which is then shown over `opener` (the active window when none is given)
// and kept in `slot` until it is closed.
void showOnce(QPointer<QWidget>& slot, const std::function<QWidget*()>& make, QWidget* opener = nullptr);

// The window a box or prompt of `parent` belongs over: the parent's window
// while it is shown, else the active one (an editor still loading is not).
[[nodiscard]] QWidget* anchorFor(QWidget* parent);
// Centres `window` over `anchor` (on the screen when there is none), kept on
// the anchor's screen whole, title bar included.
void placeOver(QWidget* window, const QWidget* anchor);
// How wide a box must be for the window manager to show `title` whole
// beside its buttons.
[[nodiscard]] int titleWidth(const QString& title);

}  // namespace kit
