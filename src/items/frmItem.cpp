/*
 * The item window. On load it scans the chosen save's inventory, lists the recovery item names,
 * and enables the category buttons and 确定 only when the scan is usable. Each category button opens
 * that category's picker, with this window as both the picks target and the owner. SetItem and
 * SetNumber then write into the row selected in the list. 确定 writes every recorded pick against
 * the bytes loaded at scan time. Closing or destroying the window closes any open pickers.
 */
#include "items/frmItem.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ui/Twips.h"
#include "ui/WindowKit.h"
#include "items/CategoryPicker.h"

namespace {

using Icon = Dialogs::Icon;
using kit::Report;

// An empty report for Listed. The return after the switch covers values outside the enum.
Report loadReport(LoadStatus status) {
    switch (status) {
        case LoadStatus::Listed: return {};
        case LoadStatus::CannotOpen: return msg::cannotOpenSave();
        case LoadStatus::StartNotFound: return msg::itemStartNotFound();
        case LoadStatus::EndNotFound: return msg::itemEndNotFound();
    }
    return {};
}

}  // namespace

frmItem::frmItem(std::shared_ptr<Session> session, Dialogs& dialogs)
    : EditorWindow(std::move(session), dialogs, Holding::WhileLoading, "frmItem", QStringLiteral("修改道具"),
                   QSize(twips(4110), twips(4635))) {
    buildControls();
    // k is captured by value, so each button opens its own category.
    for (int k = 0; k < ItemCatalogue::kCategoryCount; ++k)
        connect(cmdItem[static_cast<std::size_t>(k)], &QPushButton::clicked, this, [this, k] { cmdItem_Click(k); });
}

frmItem::~frmItem() { closePickers(); }

void frmItem::buildControls() {
    labItem = kit::label(this, "labItem", QStringLiteral("已探测到的恢复道具"), twipsRect(120, 120, 2295, 300));
    lisItem = new QListWidget(this);
    lisItem->setObjectName(QStringLiteral("lisItem"));
    lisItem->setAccessibleName(labItem->text());
    lisItem->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keeps list row i aligned with inventory_.rows[i], which selectedRow relies on.
    lisItem->setSortingEnabled(false);
    lisItem->setGeometry(twipsRect(120, 480, 2295, 3510));
    labItem->setBuddy(lisItem);

    fraItem = new QGroupBox(QStringLiteral("修改为"), this);
    fraItem->setObjectName(QStringLiteral("fraItem"));
    fraItem->setGeometry(twipsRect(2520, 420, 1455, 3675));
    for (int k = 0; k < ItemCatalogue::kCategoryCount; ++k) {
        auto* b = kit::button(fraItem, "cmdItem", kit::fromUtf8(ItemCatalogue::caption(k)), twipsRect(120, 360 + 360 * k, 1200, 300));
        b->setProperty("Index", k);
        cmdItem[static_cast<std::size_t>(k)] = b;
    }
    addButtons(QStringLiteral("确定"), twipsRect(600, 4200, 1200, 300), twipsRect(2220, 4200, 1200, 300));
    // The commands stay disabled until Form_Load finds a usable scan.
    setCommandsEnabled(false);
}

void frmItem::setCommandsEnabled(bool enabled) {
    for (QPushButton* b : cmdItem) b->setEnabled(enabled);
    cmdSubmit->setEnabled(enabled);
}

void frmItem::Form_Load() {
    lisItem->clear();
    const SaveFile* save = openChosenSave();
    // If no save opens, the list stays empty and the commands stay disabled.
    if (!save) return;
    const std::int32_t length = session_->selection.SaveLength;
    inventory_ = scanInventory(*save, length);
    loadDone();
    for (std::string_view name : inventory_.names) lisItem->addItem(kit::fromUtf8(name));
    tell(loadReport(inventory_.status));
    setCommandsEnabled(inventory_.usable());
}

InventoryRow* frmItem::selectedRow() {
    const QList<QListWidgetItem*> selected = lisItem->selectedItems();
    if (selected.isEmpty()) return nullptr;
    const int row = lisItem->row(selected.front());
    // Guards against a list row that has no matching inventory row.
    if (row < 0 || row >= static_cast<int>(inventory_.rows.size())) return nullptr;
    return &inventory_.rows[static_cast<std::size_t>(row)];
}

void frmItem::SetItem(std::int16_t nItemCode) {
    if (InventoryRow* row = selectedRow()) {
        row->NewCode = nItemCode;
        return;
    }
    // The selected row is looked up at each call, so a pick lands on whichever row is selected
    // when the picker submits.
    tell(msg::chooseItemRowFirst());
}

void frmItem::SetNumber(std::uint8_t bNum) {
    // Without a selected row SetItem has already told the user.
    if (InventoryRow* row = selectedRow()) row->NewCount = bNum;
}

QWidget* frmItem::picker(int Index) const {
    if (Index < 0 || Index >= ItemCatalogue::kCategoryCount) return nullptr;
    return pickers_[static_cast<std::size_t>(Index)];
}

void frmItem::cmdItem_Click(int Index) {
    // The picker receives this window both as the ItemPicks target and as the owner it checks
    // before handing over.
    kit::showOnce(pickers_[static_cast<std::size_t>(Index)], [this, Index] {
        auto* picker = new CategoryPicker(Index, this, this);
        picker->Form_Load();
        return picker;
    });
}

void frmItem::cmdSubmit_Click() {
    // A refusal keeps the picks, so the user can try again or leave with 退出.
    if (!mayWrite()) return;
    // writePicks uses the offsets and loaded bytes from the scan, so picks are written only where
    // the scanned entries were.
    finish(writePicks(savePath(), inventory_.loaded, inventory_.rows));
}

void frmItem::closeEvent(QCloseEvent* event) {
    // Pickers go first, so none outlives the window it would report to.
    closePickers();
    EditorWindow::closeEvent(event);
}

// A deleted picker leaves a null QPointer, which is skipped.
void frmItem::closePickers() {
    for (QPointer<QWidget>& picker : pickers_)
        if (picker) picker->close();
}
