#include "treasure/frmFaBao.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/Twips.h"
#include "app/WindowKit.h"

namespace {

using Icon = Dialogs::Icon;
using kit::Report;

Report cannotOpen() { return {QStringLiteral("无法打开存档文件！请重新检查游戏目录并选择存档。")}; }

Report scanReport(TreasureScanStatus status) {
    switch (status) {
        case TreasureScanStatus::Listed: return {};
        case TreasureScanStatus::NoStopValue: return {QStringLiteral("未能发现法宝数据！没有可以修改的法宝。")};
    }
    return {};
}

Report writeReport(TreasureWrite result) {
    switch (result) {
        case TreasureWrite::Written: return {};
        case TreasureWrite::PlaceGone: return kit::saveChangedNothingWritten();
        case TreasureWrite::WriteFailed: return kit::saveWriteFailed();
    }
    return {};
}

}  // namespace

frmFaBao::frmFaBao(std::shared_ptr<Session> session, Dialogs& dialogs)
    : session_(std::move(session)), dialogs_(dialogs) {
    kit::makeToolWindow(this, "frmFaBao", QStringLiteral("更改法宝经验值"), QSize(twips(3795), twips(3195)));

    labFaBao = kit::label(this, "labFaBao", QStringLiteral("已探测到的法宝"), twipsRect(120, 120, 1215, 315));
    lisFaBao = new QListWidget(this);
    lisFaBao->setObjectName(QStringLiteral("lisFaBao"));
    lisFaBao->setAccessibleName(labFaBao->text());
    lisFaBao->setSelectionMode(QAbstractItemView::MultiSelection);  // a click toggles a row
    lisFaBao->setSortingEnabled(false);
    lisFaBao->setGeometry(twipsRect(1440, 120, 2115, 2310));
    labFaBao->setBuddy(lisFaBao);
    cmdSubmit = kit::button(this, "cmdSubmit", QStringLiteral("修改经验值"), twipsRect(660, 2640, 1200, 300));
    cmdExit = kit::button(this, "cmdExit", QStringLiteral("退出"), twipsRect(2100, 2640, 1200, 300));
    QWidget::setTabOrder(lisFaBao, cmdSubmit);
    QWidget::setTabOrder(cmdSubmit, cmdExit);

    connect(cmdSubmit, &QPushButton::clicked, this, &frmFaBao::cmdSubmit_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmFaBao::cmdExit_Click);
    kit::setCancelButton(this, cmdExit);
}

frmFaBao::~frmFaBao() { Form_Unload(); }

bool frmFaBao::Form_Load() {
    save_ = SaveFile::open(paths::savePath(session_->selection));
    if (!save_) {
        kit::tell(dialogs_, this, cannotOpen());
        return false;
    }
    TreasureScan scan = scanTreasures(*save_, session_->selection.SaveLength);
    rows_ = std::move(scan.rows);
    for (std::string_view name : rows_.names()) lisFaBao->addItem(kit::qs(name));
    kit::tell(dialogs_, this, scanReport(scan.status));
    return true;
}

std::vector<std::size_t> frmFaBao::selectedRows() const {
    std::vector<std::size_t> rows;
    for (int i = 0; i < lisFaBao->count(); ++i)
        if (lisFaBao->item(i)->isSelected()) rows.push_back(static_cast<std::size_t>(i));
    return rows;
}

void frmFaBao::cmdSubmit_Click() {
    if (rows_.empty() || !save_) return;
    // A refused or failed write keeps the window, so the user can try again or leave.
    const Report failure = writeReport(writeMaxExp(*save_, rows_, selectedRows()));
    if (!failure.text.isEmpty()) {
        kit::tell(dialogs_, this, failure);
        return;
    }
    close();
}

void frmFaBao::cmdExit_Click() { close(); }

void frmFaBao::Form_Unload() { save_.reset(); }

void frmFaBao::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}
