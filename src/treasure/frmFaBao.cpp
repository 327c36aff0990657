/*
 * Builds the treasure window and ties it to the scan and write code in Treasures.h. Form_Load
 * opens the chosen save, scans it from the session's recorded save length, and fills the list from
 * the scan's rows, so list row i is scan row i. A click on 修改经验值 turns the selected list rows into
 * maximum-experience writes and passes them, with the bytes the scan read, to patchSave. The
 * window keeps the save open from load to close.
 */
#include "treasure/frmFaBao.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ui/Twips.h"
#include "ui/WindowKit.h"

namespace {

using kit::Report;

// Listed gives the empty report even when the scan found no rows; in that case only the disabled
// 修改经验值 button shows that nothing can be changed.
Report scanReport(TreasureScanStatus status) {
    switch (status) {
        case TreasureScanStatus::Listed: return {};
        case TreasureScanStatus::NoStopValue: return msg::treasuresNotFound();
    }
    // Reached only for a value outside the two enumerators, such as one cast from an integer.
    return {};
}

}  // namespace

frmFaBao::frmFaBao(std::shared_ptr<Session> session, Dialogs& dialogs)
    : EditorWindow(std::move(session), dialogs, Holding::UntilClosed, "frmFaBao", QStringLiteral("更改法宝经验值"),
                   QSize(twips(3795), twips(3195))) {
    labFaBao = kit::label(this, "labFaBao", QStringLiteral("已探测到的法宝"), twipsRect(120, 120, 1215, 315));
    lisFaBao = new QListWidget(this);
    lisFaBao->setObjectName(QStringLiteral("lisFaBao"));
    lisFaBao->setAccessibleName(labFaBao->text());
    lisFaBao->setSelectionMode(QAbstractItemView::MultiSelection);  // a click toggles a row
    // Sorting stays off so that list row i keeps naming scan row i, which selectedRows and
    // maxExpWrites rely on.
    lisFaBao->setSortingEnabled(false);
    lisFaBao->setGeometry(twipsRect(1440, 120, 2115, 2310));
    labFaBao->setBuddy(lisFaBao);
    addButtons(QStringLiteral("修改经验值"), twipsRect(660, 2640, 1200, 300), twipsRect(2100, 2640, 1200, 300));
    QWidget::setTabOrder(lisFaBao, cmdSubmit);
    QWidget::setTabOrder(cmdSubmit, cmdExit);
}

void frmFaBao::Form_Load() {
    const SaveFile* save = openChosenSave();
    if (!save) return;
    scan_ = scanTreasures(*save, session_->selection.SaveLength);
    // This window holds its save UntilClosed, so loadDone keeps the handle open here.
    loadDone();
    for (std::string_view name : scan_.rows.names()) lisFaBao->addItem(kit::fromUtf8(name));
    tell(scanReport(scan_.status));
    // With no rows, 修改经验值 stays disabled, as addButtons left it.
    cmdSubmit->setEnabled(!scan_.rows.empty());
}

std::vector<std::size_t> frmFaBao::selectedRows() const {
    std::vector<std::size_t> rows;
    for (int i = 0; i < lisFaBao->count(); ++i)
        if (lisFaBao->item(i)->isSelected()) rows.push_back(static_cast<std::size_t>(i));
    return rows;
}

void frmFaBao::cmdSubmit_Click() {
    // Stops before anything is written when the slot was left without a backup; the window stays
    // open.
    if (!mayWrite()) return;
    finish(patchSave(savePath(), scan_.loaded, maxExpWrites(scan_.rows, selectedRows())));
}
