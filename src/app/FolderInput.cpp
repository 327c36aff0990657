#include "app/FolderInput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <optional>

namespace folderinput {

namespace {

constexpr int kCompletionRows = 7;

// Built at the first keystroke, so nothing is read from disk at start-up. The
// model lists folders on a thread of its own, so typing never waits for a
// large folder.
class FolderCompleter final : public QCompleter {
public:
    explicit FolderCompleter(QLineEdit* box) : QCompleter(box), model_(new QFileSystemModel(this)) {
        // Hidden folders too: game folders under Wine live below ~/.wine or ~/.local.
        model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot);
        model_->setRootPath(QString());
        setModel(model_);
        setCaseSensitivity(Qt::CaseInsensitive);
        setMaxVisibleItems(kCompletionRows);
        box->installEventFilter(this);
    }

    // The model lists a folder only once the completer reaches it, one level
    // per keystroke; a path pasted or typed fast would stop at the first level
    // not yet listed. Asking for the typed folder itself lists it at once.
    void follow(const QString& typed) {
        const QString plain = QDir::fromNativeSeparators(typed);
        const QString folder = plain.left(plain.lastIndexOf(QLatin1Char('/')) + 1);
        if (folder.isEmpty() || folder == folder_) return;
        folder_ = folder;
        const QModelIndex index = model_->index(folder);
        if (model_->canFetchMore(index)) model_->fetchMore(index);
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
    bool takeHighlighted(const QKeyEvent& key) {
        if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
        auto* proxy = qobject_cast<QAbstractProxyModel*>(completionModel());
        const QModelIndex current = popup()->currentIndex();
        if (!proxy || !current.isValid()) return false;
        popup()->hide();
        if (auto* box = qobject_cast<QLineEdit*>(widget())) box->setText(pathFromIndex(proxy->mapToSource(current)));
        return true;
    }

    QFileSystemModel* model_;
    QString folder_;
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
