#pragma once
// The backup history of the chosen slot and of the compendium: every copy
// the program keeps, with what tells them apart, and bringing one back.

#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "backup/History.h"
#include "ui/Dialogs.h"
#include "ui/Session.h"
#include "ui/WindowKit.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmHistory : public QWidget {
    Q_OBJECT
public:
    frmHistory(std::shared_ptr<Session> session, Dialogs& dialogs, int slot);

    // Lists the copies of `slot` and of the compendium as the folder holds them now.
    void showSlot(int slot);
    [[nodiscard]] int slot() const { return slot_; }

    // A moment in the player's local time, as the window and the slot list show it.
    [[nodiscard]] static QString localTime(std::chrono::system_clock::time_point when);

    QLabel* labCopies;
    QTreeWidget* lstCopies;
    QLabel* labRule;
    QPushButton* cmdRestore;
    QPushButton* cmdExit;

private:
    enum class Group { Slot, Compendium };

    void cmdRestore_Click();
    void lstCopies_Changed();

    void fillGroup(QTreeWidgetItem* group, const std::vector<KeptCopy>& copies, Group kind);
    [[nodiscard]] const KeptCopy* chosenCopy(Group* kind) const;
    [[nodiscard]] QString ownerText(Group kind) const;

    std::shared_ptr<Session> session_;
    Dialogs& dialogs_;
    int slot_;
    std::vector<KeptCopy> slotCopies_;
    std::vector<KeptCopy> compendiumCopies_;
};
