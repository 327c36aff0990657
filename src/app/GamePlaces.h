#pragma once
// The places the main window offers for the game folder: the recent folders
// (kept in the settings between runs) and the installations a search found.
// Disk work runs on threads of its own, so the window never waits on a slow
// or vanished drive; the answers arrive as signals on the window's thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stop_token>

#include "locate/Installations.h"

class QSettings;
class QThread;

// The recent folders in the settings: `save-editor.ini` beside the program
// when it stands there (the portable folder), else the platform's place
// (the registry on Windows, ~/.config on Linux); or the INI file given.
// Nothing is read until the list is first asked for.
class RecentStore {
public:
    explicit RecentStore(QString iniFile = {});
    ~RecentStore();
    RecentStore(const RecentStore&) = delete;
    RecentStore& operator=(const RecentStore&) = delete;

    [[nodiscard]] QStringList load();
    void save(const QStringList& folders);

private:
    QSettings& settings();
    QString iniFile_;
    std::unique_ptr<QSettings> settings_;
};

class GamePlaces final : public QObject {
    Q_OBJECT
public:
    explicit GamePlaces(QObject* parent);
    ~GamePlaces() override;

    // Without a store nothing is remembered.
    void useStore(std::unique_ptr<RecentStore> store);
    // Instead of the system's places, for the search.
    void searchIn(locate::Places places) { places_ = std::move(places); }

    [[nodiscard]] QStringList recent();
    // A folder that just passed the check goes first.
    void remember(const QString& folder);
    void forget(const QString& folder);
    void forgetAll();
    // Tests each recent folder as the check would; told by recentChecked.
    void checkRecent();
    // Whether the last test of `folder` found it failing.
    [[nodiscard]] bool failed(const QString& folder) const { return failing_.contains(folder); }

    void startSearch();
    void cancelSearch();
    [[nodiscard]] bool searching() const { return search_ != nullptr; }
    [[nodiscard]] bool searched() const { return searched_; }
    [[nodiscard]] const QStringList& found() const { return found_; }

signals:
    void recentChanged();
    void recentChecked(const QString& folder, bool passes);
    void searchProgress(int done, int total);
    void searchFound(const QString& folder);
    void searchEnded();

private:
    void finishSearch();

    std::unique_ptr<RecentStore> store_;
    std::optional<QStringList> recent_;
    QStringList failing_;
    std::optional<locate::Places> places_;
    QThread* search_ = nullptr;
    std::stop_source stop_;
    QStringList found_;
    bool searched_ = false;
    QList<QThread*> checks_;
};
