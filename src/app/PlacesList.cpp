/*
 * Drives a popup QListWidget under the folder line edit from the data GamePlaces holds, and never
 * takes the focus from the box. Event filters on the box, on its window and, while the list is
 * open, on the whole application route keys, clicks, focus changes and window changes here.
 * keyPressed moves the highlight, and take acts on the chosen row. While the list is open, every
 * GamePlaces signal triggers fill, which rebuilds all rows from recent(), failed(), found() and
 * searching(). Closing hides the view, removes the application filter and cancels any search.
 */
#include "app/PlacesList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <algorithm>

#include "app/FolderInput.h"
#include "app/GamePlaces.h"
#include "ui/Messages.h"
#include "ui/Twips.h"

namespace {

// Each item stores its kind under kKindRole, so take and Delete know what a row does without
// reading its text.
enum class Row { Recent, Found, Search, Progress, Note };
constexpr int kKindRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
// The row count passed to placeUnder as the list's limit.
constexpr int kRows = 7;
constexpr int kMargin = 120;  // twips, the rows' margin in the main window

// Undoes the static_cast<int>(kind) that fill stores under kKindRole.
Row kindOf(const QListWidgetItem* item) { return static_cast<Row>(item->data(kKindRole).toInt()); }

}  // namespace

// The box is the parent, so this object goes when the box goes. The view's parent is the box's
// window, so it can be wider than the box and lie over the controls below. initial_ keeps the
// box's text as it was at construction, for startsHere.
PlacesList::PlacesList(QLineEdit* box, GamePlaces* places, std::function<void(const QString&)> pick)
    : QObject(box), box_(box), places_(places), pick_(std::move(pick)), view_(new QListWidget(box->window())),
      initial_(box->text()) {
    view_->setObjectName(QStringLiteral("lstPlaces"));
    view_->setAccessibleName(box->accessibleName() + QStringLiteral(" 最近和找到的目录"));
    view_->setTextElideMode(Qt::ElideMiddle);
    view_->setUniformItemSizes(true);
    folderinput::prepareListUnder(view_);
    connect(view_, &QListWidget::itemClicked, this, &PlacesList::take);
    // Any edit typed into the box closes the list.
    connect(box, &QLineEdit::textEdited, this, &PlacesList::close);
    const auto refill = [this] { if (isOpen()) fill(); };
    connect(places, &GamePlaces::recentChanged, this, refill);
    connect(places, &GamePlaces::searchFound, this, refill);
    connect(places, &GamePlaces::searchEnded, this, refill);
    connect(places, &GamePlaces::recentChecked, this, refill);
    // The counts are kept even while the list is closed, so opening it shows the latest progress.
    connect(places, &GamePlaces::searchProgress, this, [this](int done, int total) {
        done_ = done;
        total_ = total;
        if (isOpen()) fill();
    });
    box->installEventFilter(this);
    // The window's filter brings its Move, Resize, WindowDeactivate and Hide events here, and each
    // of them closes the list.
    box->window()->installEventFilter(this);
}

// The window owns the view, not this object. If the window has already deleted it, the QPointer is
// null and the delete does nothing.
PlacesList::~PlacesList() { delete view_.data(); }

bool PlacesList::isOpen() const { return view_ && view_->isVisible(); }

// With initial_ "D:\Game", the text "D:\Game" or "" counts as the starting state; "D:\Gam" does
// not.
bool PlacesList::startsHere() const { return box_->text().isEmpty() || box_->text() == initial_; }

void PlacesList::open() {
    // Tested now, when the player asks, and never at start-up.
    places_->checkRecent();
    // With the view empty, fill reads currentRow as -1, so nothing is highlighted.
    view_->clear();  // the highlight starts at none: the box as it is
    fill();
    place();
    // The application-wide filter sees mouse presses on any widget, which is how a click elsewhere
    // closes the list; close() removes it.
    qApp->installEventFilter(this);
}

void PlacesList::search() {
    box_->setFocus(Qt::OtherFocusReason);
    places_->startSearch();
    // Reset before opening, so counts from an earlier search do not show.
    done_ = total_ = 0;
    open();
}

void PlacesList::fill() {
    // The highlight survives the rebuild, clamped to the new length. Row 4 with 3 rows left
    // becomes row 2; an empty list gives min(…, -1), which is no highlight.
    const int current = view_->currentRow();
    view_->clear();
    auto add = [this](const QString& text, Row kind, const QString& path = {}) {
        auto* item = new QListWidgetItem(text, view_);
        item->setData(kKindRole, static_cast<int>(kind));
        item->setData(kPathRole, path);
        item->setToolTip(text);
        item->setData(Qt::AccessibleDescriptionRole, text);
        if (kind == Row::Progress || kind == Row::Note) item->setForeground(view_->palette().brush(QPalette::PlaceholderText));
    };
    const QStringList recent = places_->recent();
    for (const QString& folder : recent)
        add(places_->failed(folder) ? folder + msg::placeFails() : folder, Row::Recent, folder);
    if (places_->searching()) add(msg::searching(done_, total_), Row::Progress);
    for (const QString& folder : places_->found())
        if (!recent.contains(folder)) add(folder, Row::Found, folder);
    // Shown only after a search has finished and found nothing.
    if (!places_->searching() && places_->searched() && places_->found().isEmpty()) add(msg::nothingFound(), Row::Note);
    if (recent.isEmpty() && !places_->searching()) add(msg::searchInstalled(), Row::Search);
    highlight(std::min(current, view_->count() - 1));
    // The row count has changed, so the height and position are worked out again.
    if (isOpen()) place();
}

void PlacesList::place() {
    const int rowHeight = folderinput::fitToBoxFont(box_, view_);
    // Every row gets the same height, to match the box's font, as setUniformItemSizes assumes.
    for (int i = 0; i < view_->count(); ++i) view_->item(i)->setSizeHint({1, rowHeight});
    // Wider than the box: the rows are whole paths.
    const int left = box_->parentWidget()->mapTo(box_->window(), QPoint(twips(kMargin), 0)).x();
    const int width = box_->parentWidget()->width() - 2 * twips(kMargin);
    folderinput::placeUnder(box_, view_, left, width, view_->count(), kRows, rowHeight);
    view_->show();
}

void PlacesList::close() {
    if (!view_ || !view_->isVisible()) return;
    view_->hide();
    qApp->removeEventFilter(this);
    // places_ is a QPointer and may already be null.
    if (places_) places_->cancelSearch();
}

void PlacesList::highlight(int row) {
    // -1 means no highlight: the box itself is current, and Enter then checks its text.
    if (row < 0) {
        view_->setCurrentRow(-1);
        view_->clearSelection();
        return;
    }
    view_->setCurrentRow(row);
    view_->scrollToItem(view_->currentItem());
}

void PlacesList::take(QListWidgetItem* item) {
    if (!item) return;
    switch (kindOf(item)) {
        case Row::Recent:
        case Row::Found: {
            const QString folder = item->data(kPathRole).toString();
            // The list closes, and any search is cancelled, before the pick fills the box.
            close();
            pick_(folder);
            return;
        }
        case Row::Search:
            // The list stays open and refills with the progress row in place of the search entry.
            places_->startSearch();
            done_ = total_ = 0;
            fill();
            return;
        case Row::Progress: places_->cancelSearch(); return;
        case Row::Note: return;
    }
}

// Up and Down move the highlight, Enter takes it, Delete forgets a recent
// folder, Esc closes; with no highlight, Enter checks the box as typed.
bool PlacesList::keyPressed(int key) {
    // While the list is closed, only Down opens it, and only in the starting state.
    if (!isOpen()) {
        if (key != Qt::Key_Down || !startsHere()) return false;
        open();
        return true;
    }
    const int rows = view_->count();
    const int current = view_->currentRow();
    switch (key) {
        case Qt::Key_Escape: close(); return true;
        // Down wraps through the box: with 3 rows, row 2 goes to -1, and the next Down goes to row
        // 0.
        case Qt::Key_Down: highlight(current + 1 < rows ? current + 1 : -1); return true;
        // Up from -1 goes to the last row, and Up from row 0 goes back to -1.
        case Qt::Key_Up: highlight(current < 0 ? rows - 1 : current - 1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current >= 0) {
                take(view_->currentItem());
                return true;
            }
            // Returning false lets the box handle Enter, and its returnPressed presses the Check
            // button.
            close();
            return false;
        case Qt::Key_Delete:
            // forget emits recentChanged, and that refills the list.
            if (current >= 0 && kindOf(view_->currentItem()) == Row::Recent) {
                places_->forget(view_->currentItem()->data(kPathRole).toString());
                return true;
            }
            // Not consumed, so Delete still edits the text when no recent row is highlighted.
            return false;
        default: return false;
    }
}

bool PlacesList::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // While the list is open, Esc closes the list rather than the window.
            if (watched == box_ && isOpen() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Keys held with Ctrl, Alt or Meta pass on, so shortcuts such as Ctrl+O still reach
            // the window.
            if (watched != box_ || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
                return false;
            return keyPressed(key->key());
        }
        case QEvent::FocusIn: {
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            // Focus set by code uses other reasons, so it does not open the list. search() gives
            // OtherFocusReason on purpose and opens the list itself.
            if (watched == box_ && startsHere() && !isOpen() &&
                (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::MouseFocusReason))
                open();
            return false;
        }
        case QEvent::MouseButtonPress: {
            auto* pressed = qobject_cast<QWidget*>(watched);
            if (!pressed || !view_) return false;
            // The view's children, such as its viewport, count as the list.
            const bool onList = pressed == view_ || view_->isAncestorOf(pressed);
            // A click on a box that already has the focus opens the list; a click that brings the
            // focus in is handled by FocusIn.
            if (pressed == box_ && !isOpen() && startsHere() && box_->hasFocus()) open();
            else if (!onList && pressed != box_) close();
            return false;
        }
        case QEvent::FocusOut:
        case QEvent::WindowDeactivate:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
            // The same events coming from other widgets are ignored here.
            if (watched == box_ || watched == box_->window()) close();
            return false;
        default: return false;
    }
}
