#include "app/FolderInput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QCompleter>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace folderinput {

namespace {

constexpr int kCompletionRows = 7;
constexpr int kPathRole = Qt::UserRole;

// The subfolders of one folder: their names as the list shows them and their
// paths as the box takes them, sorted alike without regard to letter case.
struct Listing {
    QStringList names;
    QStringList paths;
};

class ListingModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void show(Listing listing) {
        beginResetModel();
        listing_ = std::move(listing);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(listing_.names.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        if (role == Qt::DisplayRole) return listing_.names[index.row()];
        if (role == kPathRole || role == Qt::EditRole) return listing_.paths[index.row()];
        return {};
    }

private:
    Listing listing_;
};

// `folder` is the typed text up to its last separator, kept as typed so that
// the paths offered start with exactly what is in the box. Gives up, with
// nothing, once `stale` says a newer folder has been typed.
Listing listSubfolders(const QString& folder, const std::function<bool()>& stale) {
    std::vector<std::pair<QString, QString>> found;  // name, path
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (found.size() % 256 == 0 && stale()) return {};
        it.next();
        found.emplace_back(it.fileName(), folder + it.fileName());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    Listing listing;
    listing.names.reserve(static_cast<qsizetype>(found.size()));
    listing.paths.reserve(static_cast<qsizetype>(found.size()));
    for (auto& [name, path] : found) {
        listing.names << std::move(name);
        listing.paths << std::move(path);
    }
    return listing;
}

// Built at the first keystroke, so nothing is read from disk at start-up.
// Folders are listed on a thread of its own, so typing never waits for a
// large or slow folder; the list shows when the listing is done.
class FolderCompleter final : public QCompleter {
public:
    explicit FolderCompleter(QLineEdit* box)
        : QCompleter(box), box_(box), model_(new ListingModel(this)), worker_(std::make_unique<QObject>()) {
        setModel(model_);
        setCompletionRole(kPathRole);
        setModelSorting(QCompleter::CaseInsensitivelySortedModel);
        setCaseSensitivity(Qt::CaseInsensitive);
        setMaxVisibleItems(kCompletionRows);
        if (auto* list = qobject_cast<QListView*>(popup())) list->setUniformItemSizes(true);
        box->installEventFilter(this);
        worker_->moveToThread(&thread_);
        thread_.start();
    }
    ~FolderCompleter() override {
        ++*latest_;
        thread_.quit();
        thread_.wait();
    }
    FolderCompleter(const FolderCompleter&) = delete;
    FolderCompleter& operator=(const FolderCompleter&) = delete;

    // Lists the folder being typed in whenever it changes.
    void follow(const QString& typed) {
        const QString folder = typed.left(QDir::fromNativeSeparators(typed).lastIndexOf(QLatin1Char('/')) + 1);
        if (folder == folder_) return;
        folder_ = folder;
        model_->show({});
        if (folder.isEmpty()) return;
        const quint64 request = ++*latest_;
        QMetaObject::invokeMethod(worker_.get(), [this, folder, request, latest = latest_] {
            Listing listing = listSubfolders(folder, [&] { return *latest != request; });
            if (*latest != request) return;
            QMetaObject::invokeMethod(this, [this, request, listing = std::move(listing)]() mutable {
                if (*latest_ == request) showListing(std::move(listing));
            });
        });
    }

protected:
    // While the list is open, Esc closes the list rather than the window, and
    // Enter takes the highlighted folder without checking it yet.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return QCompleter::eventFilter(watched, event);
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (popup()->isVisible()) {
            if (type == QEvent::ShortcutOverride && key.key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            if (type == QEvent::KeyPress && watched == popup() && takeHighlighted(key)) return true;
        }
        return QCompleter::eventFilter(watched, event);
    }

private:
    void showListing(Listing listing) {
        model_->show(std::move(listing));
        if (!box_->hasFocus()) return;
        setCompletionPrefix(box_->text());
        complete();
    }

    bool takeHighlighted(const QKeyEvent& key) {
        if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
        const QModelIndex current = popup()->currentIndex();
        if (!current.isValid()) return false;
        popup()->hide();
        box_->setText(current.data(kPathRole).toString());
        return true;
    }

    QLineEdit* box_;
    ListingModel* model_;
    QString folder_;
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

QString folderText(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.isFile() ? info.absolutePath() : info.absoluteFilePath();
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

void attach(QWidget* window, QLineEdit* box) {
    QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString& typed) {
        auto* completer = dynamic_cast<FolderCompleter*>(box->completer());
        if (!completer) {
            completer = new FolderCompleter(box);
            box->setCompleter(completer);
        }
        completer->follow(typed);
    });
    auto* filler = new DropFiller(window, box);
    window->setAcceptDrops(true);
    window->installEventFilter(filler);
    // Text boxes take text drops themselves, and would paste a dropped file's address.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) edit->installEventFilter(filler);
}

void fillAndCheck(QLineEdit* box, QAbstractButton* check, const QString& path) {
    box->setText(folderText(path));
    check->click();
}

}  // namespace folderinput
