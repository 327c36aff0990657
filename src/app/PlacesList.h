#pragma once
// The list of places under the folder box, where the player starts: with the
// box empty or holding its first text, Down (or coming into the box with Tab
// or the mouse) shows the recent folders, each marked once it is known to
// fail the check, and, when there are none, an entry that searches the usual
// installation places; a search's progress and what it found show there too.
// Like the completion list it never takes the focus: the box's keys work it.
// Enter (or a click) on a folder fills the box and checks it; Delete removes
// a recent folder; Esc closes the list and stops a search.

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/GamePlaces.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;

class PlacesList final : public QObject {
public:
    PlacesList(QLineEdit* box, GamePlaces* places, std::function<void(const QString&)> pick);
    ~PlacesList() override;
    PlacesList(const PlacesList&) = delete;
    PlacesList& operator=(const PlacesList&) = delete;

    void open();
    // Opens the list and starts a search there.
    void search();
    [[nodiscard]] bool isOpen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void place();
    void close();
    bool keyPressed(int key);
    void take(QListWidgetItem* item);
    void highlight(int row);
    [[nodiscard]] bool startsHere() const;

    QLineEdit* box_;
    QPointer<GamePlaces> places_;  // the window may drop it before the box
    std::function<void(const QString&)> pick_;
    QPointer<QListWidget> view_;
    QString initial_;
    int done_ = 0, total_ = 0;
};
