#include "app/FolderInput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "savefile/GameFolder.h"
#include "ui/WindowKit.h"

namespace folderinput {

namespace {

constexpr int kCompletionRows = 7;
constexpr int kPathRole = Qt::UserRole;

// The subfolders of one folder, sorted without regard to letter case. Their
// paths, as the box takes them, are the folder as typed and a name.
struct Listing {
    QString folder;
    QStringList names;
};

// The subfolders whose paths start with what is in the box, in listing order.
class MatchModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setListing(Listing listing) {
        beginResetModel();
        listing_ = std::move(listing);
        rows_.clear();
        typed_ = QString();
        endResetModel();
    }
    // A reset loses the highlight, so only when the matches change.
    void match(const QString& typed) {
        if (typed == typed_ && !typed_.isNull()) return;
        std::vector<int> rows;
        if (typed.startsWith(listing_.folder)) {
            const QStringView rest = QStringView(typed).mid(listing_.folder.size());
            auto keep = [&](int i) {
                if (QStringView(listing_.names[i]).startsWith(rest, Qt::CaseInsensitive)) rows.push_back(i);
            };
            // Typing on only narrows the matches already found.
            if (!typed_.isNull() && typed.startsWith(typed_) && typed_.startsWith(listing_.folder)) {
                for (int i : rows_) keep(i);
            } else {
                for (int i = 0; i < listing_.names.size(); ++i) keep(i);
            }
        }
        typed_ = typed;
        if (rows == rows_) return;
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const QString& name = listing_.names[rows_[static_cast<std::size_t>(index.row())]];
        if (role == Qt::DisplayRole) return name;
        if (role == kPathRole) return listing_.folder + name;
        if (role == Qt::SizeHintRole && rowSize_.isValid()) return rowSize_;
        return {};
    }
    // Every row this size: the view takes one row's size for all, and a
    // Latin name's row is lower than a Chinese one's.
    // True when it changed.
    bool setRowSize(QSize size) {
        if (size == rowSize_) return false;
        rowSize_ = size;
        return true;
    }

private:
    Listing listing_;
    std::vector<int> rows_;
    QString typed_;  // what the rows match; null: match anew
    QSize rowSize_;
};

// `folder` is the typed text up to its last separator, kept as typed so that
// the paths offered start with exactly what is in the box. Gives up, with
// nothing, once `stale` says a newer folder has been typed.
Listing listSubfolders(const QString& folder, const std::function<bool()>& stale) {
    Listing listing{folder, {}};
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (listing.names.size() % 256 == 0 && stale()) return {};
        it.next();
        listing.names << it.fileName();
    }
    std::sort(listing.names.begin(), listing.names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return listing;
}

// Tells of every widget pressed with the mouse, anywhere in the program, while it watches.
class PressWatch final : public QObject {
public:
    explicit PressWatch(std::function<void(QWidget*)> pressed) : pressed_(std::move(pressed)) {}
    void watch(bool on) {
        if (on) qApp->installEventFilter(this);
        else qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            if (auto* widget = qobject_cast<QWidget*>(watched)) pressed_(widget);
        return false;
    }

private:
    std::function<void(QWidget*)> pressed_;
};

QString folderOf(const QString& typed) {
    return typed.left(QDir::fromNativeSeparators(typed).lastIndexOf(QLatin1Char('/')) + 1);
}

// The matching subfolders, in a list laid over the window just under the
// box. The list is a plain child of the window, never a popup or a window of
// its own: it cannot take the keyboard focus, grab the mouse or activate, so
// every key and input-method text goes on reaching the box, and a click
// elsewhere lands where it is aimed. The box's own keys work the list.
// Nothing is read from disk before the first keystroke. Folders are listed on
// a thread of their own, so typing never waits for a large or slow folder;
// the list shows when the listing is done.
class FolderList final : public QObject {
public:
    explicit FolderList(QLineEdit* box)
        : QObject(box),
          box_(box),
          window_(box->window()),
          model_(new MatchModel(this)),
          view_(new QListView(box->window())),
          worker_(std::make_unique<QObject>()) {
        view_->setObjectName(QStringLiteral("lstPath"));
        view_->setAccessibleName(box->accessibleName() + QStringLiteral(" 子目录"));
        view_->setModel(model_);
        view_->setUniformItemSizes(true);
        prepareListUnder(view_);
        connect(view_, &QListView::clicked, this, &FolderList::take);
        connect(box, &QLineEdit::textEdited, this, &FolderList::follow);
        connect(box, &QLineEdit::textChanged, this, &FolderList::textChanged);
        box->installEventFilter(this);
        window_->installEventFilter(this);
        worker_->moveToThread(&thread_);
    }
    ~FolderList() override {
        ++*latest_;
        thread_.quit();
        thread_.wait();
        delete view_.data();
    }
    FolderList(const FolderList&) = delete;
    FolderList& operator=(const FolderList&) = delete;

    // Typing opens the list on what matches, and lists the folder being
    // typed in whenever it changes.
    void follow(const QString& typed) {
        wanted_ = true;
        const QString folder = folderOf(typed);
        if (folder != folder_) {
            folder_ = folder;
            model_->setListing({});
            if (!folder.isEmpty()) list(folder);
        }
        refresh();
    }

    // Text put into the box by other means (a drop) keeps the list in step.
    void textChanged(const QString& text) {
        if (folderOf(text) != folder_) close();
        else if (isOpen()) refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                // While the list is open, Esc closes the list rather than the window.
                if (watched == box_ && isOpen() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    event->accept();
                    return true;
                }
                return false;
            case QEvent::KeyPress: return watched == box_ && keyPressed(*static_cast<QKeyEvent*>(event));
            // Leaving the box or the window, or moving it, closes the list.
            case QEvent::FocusOut:
            case QEvent::WindowDeactivate:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Hide: close(); return false;
            default: return false;
        }
    }

private:
    void list(const QString& folder) {
        if (!thread_.isRunning()) thread_.start();
        const quint64 request = ++*latest_;
        QMetaObject::invokeMethod(worker_.get(), [this, folder, request, latest = latest_] {
            Listing listing = listSubfolders(folder, [&] { return *latest != request; });
            if (*latest != request) return;
            QMetaObject::invokeMethod(this, [this, request, listing = std::move(listing)]() mutable {
                if (*latest_ != request) return;
                model_->setListing(std::move(listing));
                refresh();
            });
        });
    }

    // Shows what matches the box, when wanted; while nothing does (or the
    // listing is still on its way), the list is out of sight.
    void refresh() {
        if (!view_) return;
        const int rowHeight = fitToBoxFont(box_, view_);
        if (model_->setRowSize({box_->width(), rowHeight})) view_->doItemsLayout();
        model_->match(box_->text());
        const int rows = model_->rowCount();
        if (rows == 0 || !wanted_ || !box_->hasFocus() || !window_->isActiveWindow()) {
            setShown(false);
            return;
        }
        const int left = box_->mapTo(window_, QPoint(0, 0)).x();
        placeUnder(box_, view_, left, box_->width(), rows, kCompletionRows, rowHeight);
        setShown(true);
    }

    bool isOpen() const { return view_ && view_->isVisible(); }

    // Closed, it stays so until the next keystroke in the box.
    void close() {
        wanted_ = false;
        setShown(false);
    }

    void setShown(bool shown) {
        if (!view_ || view_->isVisible() == shown) return;
        view_->setVisible(shown);
        pressWatch_.watch(shown);
    }

    // Up, Down, Page Up and Page Down move the highlight, Enter takes it, Esc
    // closes the list; with no highlight, Enter checks as if there were no list.
    bool keyPressed(const QKeyEvent& key) {
        if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        if (!isOpen()) {
            if (key.key() != Qt::Key_Down) return false;
            follow(box_->text());  // Down opens a closed list again
            return isOpen();
        }
        const int rows = model_->rowCount();
        const int page = std::max(1, view_->viewport()->height() / std::max(1, view_->sizeHintForRow(0)));
        const int current = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
        switch (key.key()) {
            case Qt::Key_Escape: close(); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (current >= 0) {
                    take(view_->currentIndex());
                    return true;
                }
                close();
                return false;
            // Past either end, the highlight goes back to none: the folder as typed.
            case Qt::Key_Down: highlight(current + 1 < rows ? current + 1 : -1); return true;
            case Qt::Key_Up: highlight(current < 0 ? rows - 1 : current - 1); return true;
            case Qt::Key_PageDown: highlight(std::min(current + page, rows - 1)); return true;
            case Qt::Key_PageUp: highlight(std::max(current - page, 0)); return true;
            default: return false;
        }
    }

    void highlight(int row) {
        if (row < 0) {
            view_->setCurrentIndex({});
            view_->clearSelection();
            return;
        }
        view_->setCurrentIndex(model_->index(row, 0));
        view_->scrollTo(view_->currentIndex());
    }

    void take(const QModelIndex& index) {
        const QString path = index.data(kPathRole).toString();
        close();
        box_->setText(path);
    }

    QLineEdit* box_;
    QWidget* window_;
    MatchModel* model_;
    QPointer<QListView> view_;
    QString folder_;
    bool wanted_ = false;  // typed into since the list was last closed
    // A press anywhere but on the list or the box closes the list, and goes on.
    PressWatch pressWatch_{[this](QWidget* pressed) {
        if (view_ && pressed != box_ && pressed != view_ && !view_->isAncestorOf(pressed)) close();
    }};
    // Each listing asked for gets the next number; a listing whose number is
    // no longer the latest is dropped, or stopped where it is.
    std::shared_ptr<std::atomic<quint64>> latest_ = std::make_shared<std::atomic<quint64>>(0);
    QThread thread_;
    std::unique_ptr<QObject> worker_;  // lives on thread_
};

std::optional<QString> droppedPath(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return std::nullopt;
}

// Takes a drop as a copy or a link, never as a move, so that the file manager
// never removes what was dropped.
bool acceptWithoutMove(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    return false;
}

class DropFiller final : public QObject {
public:
    DropFiller(QObject* parent, QLineEdit* box) : QObject(parent), box_(box) {}

protected:
    // Drops of anything else (text dragged into a box) pass on as before.
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<QString> path = droppedPath(drop->mimeData());
        if (!path || !acceptWithoutMove(drop)) return false;
        if (type == QEvent::Drop) box_->setText(folderText(*path));
        return true;
    }

private:
    QLineEdit* box_;
};

}  // namespace

namespace {
bool holdsSaveFolder(const QString& folder) {
    const SaveSelection there{normaliseGameFolder(QDir::toNativeSeparators(folder).toStdString()), {}, 0};
    return paths::saveFolder(there).has_value();
}

bool isSaveFolderName(const QString& name) {
    return name.compare(kit::fromUtf8(paths::kSaveFolder), Qt::CaseInsensitive) == 0;
}

// "3.sav" names slot 3; "03.sav" or "99.sav" no slot.
std::optional<int> slotOfFile(const QString& name) {
    static const QRegularExpression shape(QStringLiteral("^(0|[1-9][0-9]?)\\.sav$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = shape.match(name);
    if (!match.hasMatch()) return std::nullopt;
    const int slot = match.captured(1).toInt();
    return slot < kSlotCount ? std::optional<int>(slot) : std::nullopt;
}

QString native(const QString& path) { return QDir::toNativeSeparators(QDir::cleanPath(path)); }
}  // namespace

std::optional<GamePath> gameOf(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        const QFileInfo parent(info.absolutePath());
        if (isSaveFolderName(info.fileName()) && holdsSaveFolder(parent.absoluteFilePath()))
            return GamePath{native(parent.absoluteFilePath()), std::nullopt};
        return std::nullopt;
    }
    if (!info.isFile()) return std::nullopt;
    const QFileInfo folder(info.absolutePath());
    if (isSaveFolderName(folder.fileName())) {
        const QString game = folder.absolutePath();
        if (holdsSaveFolder(game)) return GamePath{native(game), slotOfFile(info.fileName())};
    }
    if (holdsSaveFolder(folder.absoluteFilePath())) return GamePath{native(folder.absoluteFilePath()), std::nullopt};
    return std::nullopt;
}

QString folderText(const QString& path) {
    if (const auto game = gameOf(path)) return game->slot ? native(QFileInfo(path).absoluteFilePath()) : game->folder;
    const QFileInfo info(path);
    const QString folder = info.isFile() ? info.absolutePath() : info.absoluteFilePath();
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

void attach(QWidget* window, QLineEdit* box) {
    new FolderList(box);
    auto* filler = new DropFiller(window, box);
    window->setAcceptDrops(true);
    window->installEventFilter(filler);
    // Text boxes take text drops themselves, and would paste a dropped file's address.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) edit->installEventFilter(filler);
}

void prepareListUnder(QAbstractItemView* view) {
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QWidget* part : {static_cast<QWidget*>(view), view->viewport(), static_cast<QWidget*>(view->verticalScrollBar())})
        part->setFocusPolicy(Qt::NoFocus);
    view->hide();
}

int fitToBoxFont(const QLineEdit* box, QAbstractItemView* view) {
    QFont font = box->font();
    font.setResolveMask(QFont::AllPropertiesResolved);
    view->setFont(font);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("游戏目录Ag");
    return std::max(1, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).height());
}

void placeUnder(const QLineEdit* box, QAbstractItemView* view, int left, int width, int rows, int most, int rowHeight) {
    QWidget* window = box->window();
    const QPoint under = box->mapTo(window, QPoint(0, box->height()));
    const int frame = 2 * view->frameWidth();
    const int room = std::max(1, (window->height() - under.y() - frame) / rowHeight);
    view->setGeometry(left, under.y(), width, std::min({rows, most, room}) * rowHeight + frame);
    view->raise();
}

void fillAndCheck(QLineEdit* box, QAbstractButton* check, const QString& path) {
    box->setText(folderText(path));
    check->click();
}

}  // namespace folderinput
