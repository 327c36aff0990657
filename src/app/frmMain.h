#pragma once
// The main window: one command per row, the slot list and the two
// protagonist lists, and the gates that keep editors from opening before the
// choices they need are made.

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/Session.h"
#include "ui/WindowKit.h"

class GamePlaces;
class PlacesList;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    frmMain(std::shared_ptr<Session> session, Dialogs& dialogs, QWidget* parent = nullptr);

    [[nodiscard]] static QString usageText();
    [[nodiscard]] static QString creditsText();

    // The chosen entry of the slot list, -1 for none.
    [[nodiscard]] int chosenSlotEntry() const { return combNum->choice(); }

    QLabel* labPath;
    QLabel* labNum;
    QLabel* labName;
    QLabel* labMoney;
    QLabel* labPer;
    QLabel* labFaBao;
    QLabel* labMon;
    QLabel* labItem;
    QLineEdit* txtPath;
    QLineEdit* txtMoney;
    kit::ChoiceCombo* combNum;
    kit::ChoiceCombo* combName;
    kit::ChoiceCombo* combPer;
    QPushButton* cmdTest;
    QPushButton* cmdRecover;
    QPushButton* cmdName;
    QPushButton* cmdMoney;
    QPushButton* cmdPer;
    QPushButton* cmdFaBao;
    QPushButton* cmdMon;
    QPushButton* cmdItem;
    QPushButton* cmdExit;
    QMenu* mnuHelp;
    QAction* mnuUse;
    QAction* mnuMenber;
    QMenu* mnuBackup;
    QAction* mnuOpenBackup;
    QAction* mnuHistory;
    QMenu* mnuFolder;
    QAction* mnuBrowse;
    QMenu* mnuRecent;
    QAction* mnuFind;

    // The recent folders and the installations found.
    [[nodiscard]] GamePlaces& places() { return *places_; }

private:
    void cmdTest_Click();
    void combNum_Click(int index);
    void cmdRecover_Click();
    void cmdName_Click();
    void cmdPer_Click();
    void cmdMoney_Click();
    void cmdFaBao_Click();
    void cmdMon_Click();
    void cmdItem_Click();
    void mnuUse_Click();
    void mnuMenber_Click();
    void mnuOpenBackup_Click();
    void mnuHistory_Click();
    void mnuBrowse_Click();
    void mnuFind_Click();
    // The recent folders, tested afresh each time the menu opens.
    void mnuRecent_Show();
    void fillRecentMenu();
    // A recent or found folder: into the box, and checked.
    void pickFolder(const QString& folder);
    // The folder box's own menu with the folder commands before its editing ones.
    void txtPath_ContextMenu(const QPoint& at);
    // Each slot entry tells when its save was last written, as a tooltip and to screen readers.
    void describeSlotEntries();

    void buildControls();
    void setFocusOrder();
    // The seven commands that stay locked until the first successful folder check.
    void setCommandsEnabled(bool enabled);
    void tell(const kit::Report& report);
    // The money box's hint: what the chosen save holds.
    void showMoneyHint();
    [[nodiscard]] bool requireProtagonist(int choice);
    [[nodiscard]] bool requireSlot();
    // Raises the editor's window when it is open, else builds, loads and shows a new one.
    template <class Editor>
    void openEditor(QPointer<QWidget>& window);

    std::shared_ptr<Session> session_;
    Dialogs& dialogs_;
    std::vector<int> slots_;  // slot number of each entry of combNum
    std::set<std::string> toldKept_;  // unfinished edits' records already told of, by folder and file
    QPointer<QWidget> faBaoWindow_;
    QPointer<QWidget> itemWindow_;
    QPointer<QWidget> nameWindow_;
    QPointer<QWidget> attributeWindow_;
    QPointer<QWidget> historyWindow_;
    GamePlaces* places_;
    PlacesList* placesList_;
};
