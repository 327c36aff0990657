#include "ui/WindowKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QEventLoop>
#include <QShortcut>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <limits>
#include <utility>

#include "savefile/FileSystem.h"
#include "savefile/NumberInput.h"

namespace kit {

namespace {

class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued, so that the paint and its flush to the screen come first.
            QMetaObject::invokeMethod(this, [this] {
                then_();
                deleteLater();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> then_;
};

class BusyWait final : public files::WaitHook {
public:
    void waitStarted() override {
        if (onGuiThread()) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void waitFor(std::chrono::milliseconds pause) override {
        if (!onGuiThread()) {
            QThread::msleep(static_cast<unsigned long>(pause.count()));
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(pause, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    void waitEnded() override {
        if (onGuiThread()) QApplication::restoreOverrideCursor();
    }

private:
    static bool onGuiThread() { return qApp && QThread::currentThread() == qApp->thread(); }
};

}  // namespace

void installBusyWait() {
    static BusyWait wait;
    files::setWaitHook(&wait);
}

QLabel* showValue(QSlider* slider, const QString& widest) {
    auto* shown = new QLabel(slider->parentWidget());
    shown->setObjectName(slider->objectName() + QStringLiteral("Value"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int width = shown->fontMetrics().horizontalAdvance(widest) + shown->fontMetrics().averageCharWidth();
    QRect place = slider->geometry();
    slider->setGeometry(place.adjusted(0, 0, -width, 0));
    place.setLeft(place.right() - width + 1);
    shown->setGeometry(place);
    // Announced as the number it shows, then whose number it is.
    auto follow = [shown, slider] {
        shown->setText(QString::number(slider->value()));
        shown->setAccessibleName(shown->text() + QLatin1Char(' ') + slider->accessibleName());
    };
    QObject::connect(slider, &QSlider::valueChanged, shown, follow);
    QObject::connect(slider, &QSlider::rangeChanged, shown, follow);
    follow();
    return shown;
}

void tell(Dialogs& dialogs, QWidget* parent, const Report& report) {
    if (!report.text.isEmpty()) dialogs.showMessage(parent, kMessageTitle, report.text, report.icon);
}

void fitCaption(QWidget* widget, const QString& text) {
    QFont font = widget->font();
    const int room = widget->contentsRect().width();
    for (int spacing = 100; spacing >= 80; spacing -= 2) {
        font.setLetterSpacing(QFont::PercentageSpacing, spacing);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
    }
    widget->setFont(font);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    fitCaption(l, text);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                    const QString& accessible) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(accessible.isEmpty() ? text : accessible);
    b->setAutoDefault(false);  // the windows have a cancel button and no default one
    b->setGeometry(geometry);
    return b;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAccessibleName(accessible);
    e->setMaxLength(std::numeric_limits<int>::max());
    e->setGeometry(geometry);
    return e;
}

void setCancelButton(QWidget* window, QAbstractButton* cancel) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, cancel, &QAbstractButton::click);
}

void makeToolWindow(QWidget* window, const char* name, const QString& title, const QSize& client) {
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(title);
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Tool windows would not keep the program alive by default; an editor left
    // open after the main window has closed must.
    window->setAttribute(Qt::WA_QuitOnClose, true);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->setFixedSize(client);
}

std::string typedText(const QString& text) { return text.toStdString(); }

std::optional<std::int64_t> typedNumber(const QString& text, std::int64_t min, std::int64_t max, Fraction fraction) {
    return readWholeNumber(typedText(text), min, max, fraction);
}

void SelectAllLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The focus comes back from a popup (a context menu) while
    // the user is typing: selecting then would let the next key wipe the text.
    if (event->reason() == Qt::PopupFocusReason) return;
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

ChoiceCombo::ChoiceCombo(QWidget* parent, const char* name, const QString& accessible, const QRect& geometry)
    : QComboBox(parent) {
    setObjectName(QLatin1String(name));
    setAccessibleName(accessible);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);  // typing never adds an entry
    setCompleter(nullptr);
    setGeometry(geometry);
    // The combo box would take a typed text that equals an entry as a choice
    // when the text part loses the focus or gets Enter. Only picks choose here.
    QObject::disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);
    connect(this, &QComboBox::activated, this, [this](int index) { setChoice(index); });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { setChoice(-1); });
}

void ChoiceCombo::wheelEvent(QWheelEvent* event) {
    // A notch of the wheel over the closed list would pick the next entry.
    event->ignore();
}

void ChoiceCombo::showPopup() {
    if (opening_) opening_();
    QComboBox::showPopup();
}

void ChoiceCombo::setChoice(int choice) {
    choice_ = choice;
    if (changed_) changed_(choice);
}

void afterFirstPaint(QWidget* window, std::function<void()> then) { new FirstPaintWatch(window, std::move(then)); }

void showOnce(QPointer<QWidget>& slot, const std::function<QWidget*()>& make, QWidget* opener) {
    if (!slot) {
        // Taken first: while the window loads, its prompts are the active windows.
        const QPointer<QWidget> anchor = opener ? opener : QApplication::activeWindow();
        QWidget* window = make();
        if (!window) return;
        slot = window;
        placeOver(window, anchor);
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

QWidget* anchorFor(QWidget* parent) {
    // Between two prompts no window may be active for a moment: the one last
    // found stands in.
    static QPointer<QWidget> last;
    QWidget* window = parent ? parent->window() : nullptr;
    if (!window || !window->isVisible()) window = QApplication::activeWindow();
    if (window && window->isVisible()) last = window;
    return last && last->isVisible() ? last.data() : nullptr;
}

void placeOver(QWidget* window, const QWidget* anchor) {
    QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // Before it is shown the window's frame is unknown: allow for a title bar
    // and borders as high as two lines of text.
    const int frame = 2 * window->fontMetrics().height();
    // A window laid out by its layout has its size only once the layout has run.
    if (window->layout()) window->layout()->activate();
    const QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    const QPoint centre = anchor ? anchor->frameGeometry().center() : room.center();
    QPoint at = centre - QPoint(size.width() / 2, size.height() / 2);
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
    at.setY(std::clamp(at.y(), room.top() + frame, std::max(room.top() + frame, room.bottom() - size.height())));
    window->move(at);
}

int titleWidth(const QString& title) {
    // Title bars often use a bolder font than the window's; the buttons and
    // the icon beside the title take about six lines' height.
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

}  // namespace kit
