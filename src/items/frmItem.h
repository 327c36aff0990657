#pragma once
// The item window: lists the save's recovery-item entries, collects one pick
// per row from the category pickers, and writes the picks on 确定.

#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>

#include "ui/EditorWindow.h"
#include "items/Inventory.h"
#include "items/ItemPicks.h"
#include "catalogue/ItemCatalogue.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class frmItem : public EditorWindow, public ItemPicks {
    Q_OBJECT
public:
    frmItem(std::shared_ptr<Session> session, Dialogs& dialogs);
    ~frmItem() override;

    // Scans the save chosen now; runs once per opening.
    void Form_Load() override;

    // Called by a picker, SetItem first: both land on the row selected at the
    // moment of the call. A pick while no row is selected is not recorded.
    void SetItem(std::int16_t nItemCode) override;
    void SetNumber(std::uint8_t bNum) override;

    [[nodiscard]] const std::vector<InventoryRow>& rows() const { return inventory_.rows; }
    // The open picker of a category, or nullptr.
    [[nodiscard]] QWidget* picker(int Index) const;

    QLabel* labItem;
    QListWidget* lisItem;
    QGroupBox* fraItem;
    std::array<QPushButton*, ItemCatalogue::kCategoryCount> cmdItem{};

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cmdItem_Click(int Index);
    void cmdSubmit_Click() override;
    void buildControls();
    void setCommandsEnabled(bool enabled);
    [[nodiscard]] InventoryRow* selectedRow();
    void closePickers();

    InventoryList inventory_;
    std::array<QPointer<QWidget>, ItemCatalogue::kCategoryCount> pickers_;
};
