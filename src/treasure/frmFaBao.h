#pragma once
// The magic-treasure window: lists the treasures the chosen save records and
// sets the experience of the selected ones to their maximum. It holds the
// save open from its load to its unload, so it always writes into the save it
// scanned, whatever slot the main window has chosen since.

#include <cstddef>
#include <memory>
#include <vector>

#include "ui/EditorWindow.h"
#include "treasure/Treasures.h"

class QLabel;
class QListWidget;
class QPushButton;

class frmFaBao : public EditorWindow {
    Q_OBJECT
public:
    frmFaBao(std::shared_ptr<Session> session, Dialogs& dialogs);

    // Opens the chosen save and lists its treasures.
    void Form_Load() override;

    QLabel* labFaBao;
    QListWidget* lisFaBao;

private:
    void cmdSubmit_Click() override;
    [[nodiscard]] std::vector<std::size_t> selectedRows() const;

    TreasureScan scan_;
};
