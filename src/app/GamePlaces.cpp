/*
 * Keeps the list of recent game folders in a settings store, and runs the disk work on threads of
 * its own. RecentStore opens its QSettings on first use, reading from the INI file it was given,
 * else a save-editor.ini beside the program if one exists, else the native user settings.
 * GamePlaces caches the list in recent_ after the first load, and writes each change back at once
 * before it emits recentChanged. checkRecent and startSearch each run a QThread that sends every
 * answer back through a queued invokeMethod, so failing_, found_ and the signals change only on
 * the object's own thread.
 */
#include "app/GamePlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include "locate/RecentFolders.h"
#include "savefile/GameFolder.h"
#include "ui/WindowKit.h"

namespace {

// The one settings key under which the whole folder list is stored.
const QString kRecentKey = QStringLiteral("RecentFolders");

// The recent:: functions work on std::string. toStdString gives UTF-8, and qt() turns the result
// back through kit::fromUtf8.
std::vector<std::string> utf8(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

QStringList qt(const std::vector<std::string>& list) {
    QStringList out;
    for (const std::string& s : list) out << kit::fromUtf8(s);
    return out;
}

}  // namespace

RecentStore::RecentStore(QString iniFile) : iniFile_(std::move(iniFile)) {}
RecentStore::~RecentStore() = default;

// Built once and then reused, so every load and save after that goes through the same QSettings
// object.
QSettings& RecentStore::settings() {
    if (settings_) return *settings_;
    QString file = iniFile_;
    if (file.isEmpty()) {
        const QString portable = QCoreApplication::applicationDirPath() + QStringLiteral("/save-editor.ini");
        // Only an existing regular file switches to portable mode; a folder with that name does
        // not.
        if (QFileInfo(portable).isFile()) file = portable;
    }
    settings_ = file.isEmpty()
                    ? std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                  QStringLiteral("save-editor"), QStringLiteral("save-editor"))
                    : std::make_unique<QSettings>(file, QSettings::IniFormat);
    return *settings_;
}

QStringList RecentStore::load() {
    const QVariant value = settings().value(kRecentKey);
    // A hand-edited file may hold anything: only text counts.
    QStringList stored;
    // Any other stored type, such as a number, leaves the list empty before recent::parse sees it.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QString) stored = value.toStringList();
    return qt(recent::parse(utf8(stored)));
}

void RecentStore::save(const QStringList& folders) {
    settings().setValue(kRecentKey, folders);
    // sync writes to storage now, rather than when the QSettings object is destroyed.
    settings().sync();
}

GamePlaces::GamePlaces(QObject* parent) : QObject(parent) {}

GamePlaces::~GamePlaces() {
    // Stop is requested before the waits, so the search thread's token sees it and wait() is not
    // left waiting for a whole search to finish.
    stop_.request_stop();
    for (QThread* thread : checks_) {
        thread->wait();
        delete thread;
    }
    if (search_) {
        search_->wait();
        delete search_;
    }
}

void GamePlaces::useStore(std::unique_ptr<RecentStore> store) {
    store_ = std::move(store);
    // Dropping the cache makes the next recent() load from the new store.
    recent_.reset();
}

QStringList GamePlaces::recent() {
    // With no store, an empty list is cached; useStore clears that cache.
    if (!recent_) recent_ = store_ ? store_->load() : QStringList();
    return *recent_;
}

void GamePlaces::remember(const QString& folder) {
    if (!store_) return;
    recent_ = qt(recent::add(utf8(recent()), folder.toStdString()));
    // The folder has just been checked, so any earlier fail mark is dropped.
    failing_.removeAll(folder);
    store_->save(*recent_);
    emit recentChanged();
}

void GamePlaces::forget(const QString& folder) {
    if (!store_) return;
    recent_ = qt(recent::remove(utf8(recent()), folder.toStdString()));
    store_->save(*recent_);
    emit recentChanged();
}

void GamePlaces::forgetAll() {
    if (!store_) return;
    recent_ = QStringList();
    store_->save(*recent_);
    emit recentChanged();
}

void GamePlaces::checkRecent() {
    const QStringList folders = recent();
    if (folders.isEmpty()) return;
    // folders is captured by value, so the worker never touches recent_. Each folder's answer is
    // queued back as soon as its own test ends.
    QThread* thread = QThread::create([this, folders] {
        for (const QString& folder : folders) {
            const bool passes = wouldPassCheck(folder.toStdString());
            QMetaObject::invokeMethod(this, [this, folder, passes] {
                // Removing before appending keeps at most one entry per folder in failing_.
                failing_.removeAll(folder);
                if (!passes) failing_ << folder;
                emit recentChecked(folder, passes);
            }, Qt::QueuedConnection);
        }
    });
    // Several checks may run at once, since each opening of the list or menu starts one. checks_
    // lets the destructor wait for all of them.
    checks_ << thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        checks_.removeAll(thread);
        thread->deleteLater();
    });
    thread->start();
}

void GamePlaces::startSearch() {
    // Only one search runs at a time; a second call while one runs does nothing.
    if (search_) return;
    found_.clear();
    // A stop_source that was stopped stays stopped, so every search gets a fresh one. The lambda
    // captures its token by value.
    stop_ = std::stop_source();
    // places_ is copied into the lambda, so a later searchIn does not change a search that is
    // already running.
    search_ = QThread::create([this, stop = stop_.get_token(), places = places_] {
        const locate::Places where = places ? *places : locate::systemPlaces();
        const auto progress = [this](const locate::Progress& p) {
            QMetaObject::invokeMethod(this, [this, done = static_cast<int>(p.done), total = static_cast<int>(p.total)] {
                emit searchProgress(done, total);
            }, Qt::QueuedConnection);
        };
        const auto hit = [this](const files::Path& folder) {
            // Native separators, the form remember() stores, so PlacesList's recent.contains test
            // can match a found folder against a recent one.
            const QString name = QDir::toNativeSeparators(kit::fromUtf8(files::utf8FromPath(folder)));
            QMetaObject::invokeMethod(this, [this, name] {
                found_ << name;
                emit searchFound(name);
            }, Qt::QueuedConnection);
        };
        (void)locate::search(where, stop, progress, hit);
    });
    // The finished signal is queued to this object after the worker's hits and progress, so found_
    // is complete by the time searchEnded is emitted.
    connect(search_, &QThread::finished, this, &GamePlaces::finishSearch);
    search_->start();
}

// This only requests the stop; finishSearch runs once locate::search returns and the thread ends.
void GamePlaces::cancelSearch() { stop_.request_stop(); }

void GamePlaces::finishSearch() {
    if (!search_) return;
    // deleteLater, because this runs from the thread's own finished signal.
    search_->deleteLater();
    search_ = nullptr;
    // Set even after a cancelled search; PlacesList reads it to decide whether to show the
    // nothing-found note.
    searched_ = true;
    emit searchEnded();
}
