#pragma once
// The magic-treasure window: lists the treasures the chosen save records and
// sets the experience of the selected ones to their maximum. It holds the
// save open from its load to its unload, so it always writes into the save it
// scanned, whatever slot the main window has chosen since.

#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "app/Dialogs.h"
#include "app/Session.h"
#include "savefile/SaveFile.h"
#include "treasure/Treasures.h"

class QLabel;
class QListWidget;
class QPushButton;

class frmFaBao : public QWidget {
    Q_OBJECT
public:
    frmFaBao(std::shared_ptr<Session> session, Dialogs& dialogs);
    ~frmFaBao() override;

    // Opens the chosen save and lists its treasures. False when the save
    // cannot be opened (the user has been told): there is nothing to show.
    [[nodiscard]] bool Form_Load();

    QLabel* labFaBao;
    QListWidget* lisFaBao;
    QPushButton* cmdSubmit;
    QPushButton* cmdExit;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cmdSubmit_Click();
    void cmdExit_Click();
    void Form_Unload();
    [[nodiscard]] std::vector<std::size_t> selectedRows() const;

    std::shared_ptr<Session> session_;
    Dialogs& dialogs_;
    std::optional<SaveFile> save_;
    TreasureRows rows_;
};
