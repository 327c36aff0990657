/*
 * Shows the chosen slot's kept copies and the compendium's as two fixed group rows, each copy row
 * tagged with its group and its index into slotCopies_ or compendiumCopies_. The restore button is
 * enabled only while the selected row resolves to a readable copy. A restore asks for
 * confirmation, calls the slot or compendium restore, then relists both groups before reporting
 * the result. Row indices stay valid because showSlot replaces both vectors and the rows together.
 */
#include "backup/frmHistory.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "savefile/GameFolder.h"
#include "ui/Twips.h"

namespace {

using Icon = Dialogs::Icon;
using kit::Report;

constexpr int kWidth = 7800, kHeight = 5100;
constexpr int kLeft = 120, kInner = kWidth - 2 * kLeft;
// The buttons are right-aligned: exit starts at 7800 - 120 - 1200 = 6480, and restore starts at
// 7800 - 120 - 2400 - 120 = 5160, ending 120 before exit.
constexpr int kButtonWidth = 1200, kButtonTop = 4620, kRowHeight = 300;
// Kept in column 0 of each copy row; group rows and the "no copies" row carry no index role, and
// chosenCopy rejects rows without one.
constexpr int kKindRole = Qt::UserRole, kIndexRole = Qt::UserRole + 1;

// ---- Texts this window adds (one function per outcome). ----
QString historyTitle() { return QStringLiteral("备份历史"); }
QString slotOwner(int slot) { return QStringLiteral("存档%1（Save/%1.sav）").arg(slot); }
QString compendiumOwner() { return QStringLiteral("神魔异事录（Fame.dat）"); }
QString listCaption(int slot) {
    return slotOwner(slot) + QStringLiteral("和") + compendiumOwner() + QStringLiteral("的备份，最新的在前：");
}
QString keepingRule() {
    return QStringLiteral("每个存档的备份历史最多保留%1份，最早的一份始终保留。").arg(kHistoryPerSlot);
}
QString noCopies() { return QStringLiteral("（没有备份）"); }
QString backupNote() { return QStringLiteral("选择存档时的备份"); }
QString sameNote() { return QStringLiteral("与现在的文件相同"); }
QString unreadableNote() { return QStringLiteral("无法读取"); }
QString sizeText(std::int64_t size) { return QStringLiteral("%1 字节").arg(size); }
QString question(const QString& when, const QString& owner) {
    return QStringLiteral("用%1的备份恢复%2？现在的文件会先保留在备份历史中，可以再恢复回来。").arg(when, owner);
}
Report restoredReport() {
    return {QStringLiteral("恢复成功！恢复之前的文件已保留在备份历史中。"), Icon::Information};
}
Report copyGoneReport() { return {QStringLiteral("未能读取这份备份！未做任何修改。")}; }
Report busyReport(const QString& owner) {
    return {owner + QStringLiteral("正被另一个程序修改！未做任何修改，请稍后再试。")};
}
Report keepFailedReport(const QString& owner) {
    return {QStringLiteral("未能把现在的") + owner +
            QStringLiteral("保留在备份历史中！未做任何修改，请确认游戏目录可以写入。")};
}
Report failedReport() { return {QStringLiteral("未能成功恢复！未做任何修改，请确认游戏目录可以写入。")}; }
// ---- End of the texts. ----

Report restoreReport(CopyRestore result, const QString& owner) {
    // Each outcome maps to its own report; only Busy and KeepFailed name the file's owner.
    switch (result) {
        case CopyRestore::Restored: return restoredReport();
        case CopyRestore::CopyGone: return copyGoneReport();
        case CopyRestore::Busy: return busyReport(owner);
        case CopyRestore::KeepFailed: return keepFailedReport(owner);
        case CopyRestore::Failed: return failedReport();
    }
    // Reached only by a value outside the listed enumerators.
    return failedReport();
}

// A row can carry several notes, e.g. the backup that matches the current file reads
// "backup，same"; a copy with no flags gets an empty note.
QString noteOf(const KeptCopy& copy) {
    QStringList notes;
    if (copy.isBackup) notes << backupNote();
    if (!copy.readable) notes << unreadableNote();
    if (copy.sameAsNow) notes << sameNote();
    return notes.join(QStringLiteral("，"));
}

}  // namespace

// Goes through whole milliseconds since the epoch, then local time; the format shows seconds only.
QString frmHistory::localTime(std::chrono::system_clock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

frmHistory::frmHistory(std::shared_ptr<Session> session, Dialogs& dialogs, int slot)
    : session_(std::move(session)), dialogs_(dialogs), slot_(slot) {
    kit::makeToolWindow(this, "frmHistory", historyTitle(), QSize(twips(kWidth), twips(kHeight)));
    labCopies = kit::label(this, "labCopies", listCaption(slot), twipsRect(kLeft, 120, kInner, kRowHeight));
    lstCopies = new QTreeWidget(this);
    lstCopies->setObjectName(QStringLiteral("lstCopies"));
    lstCopies->setGeometry(twipsRect(kLeft, 480, kInner, 3600));
    lstCopies->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("大小"), QStringLiteral("金钱"),
                                QStringLiteral("说明")});
    lstCopies->setRootIsDecorated(false);
    lstCopies->setItemsExpandable(false);
    lstCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    lstCopies->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lstCopies->header()->setStretchLastSection(true);
    labCopies->setBuddy(lstCopies);
    labRule = kit::label(this, "labRule", keepingRule(), twipsRect(kLeft, 4200, kInner, kRowHeight));
    cmdRestore = kit::button(this, "cmdRestore", QStringLiteral("恢复"),
                             twipsRect(kWidth - kLeft - 2 * kButtonWidth - 120, kButtonTop, kButtonWidth, kRowHeight),
                             QStringLiteral("恢复所选的备份"));
    cmdExit = kit::button(this, "cmdExit", QStringLiteral("退出"),
                          twipsRect(kWidth - kLeft - kButtonWidth, kButtonTop, kButtonWidth, kRowHeight));
    kit::setCancelButton(this, cmdExit);
    setTabOrder(lstCopies, cmdRestore);
    setTabOrder(cmdRestore, cmdExit);

    connect(cmdRestore, &QPushButton::clicked, this, &frmHistory::cmdRestore_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(lstCopies, &QTreeWidget::itemSelectionChanged, this, &frmHistory::lstCopies_Changed);
    // Called after the signals are connected, so lstCopies_Changed sets the restore button from
    // the fresh, unselected list.
    showSlot(slot);
}

void frmHistory::showSlot(int slot) {
    // Set first: ownerText and a later restore read slot_.
    slot_ = slot;
    labCopies->setText(listCaption(slot));
    lstCopies->setAccessibleName(labCopies->text());
    slotCopies_ = listSlotCopies(session_->selection, slot);
    compendiumCopies_ = listCompendiumCopies(session_->selection);
    lstCopies->clear();
    fillGroup(new QTreeWidgetItem(lstCopies, {slotOwner(slot)}), slotCopies_, Group::Slot);
    fillGroup(new QTreeWidgetItem(lstCopies, {compendiumOwner()}), compendiumCopies_, Group::Compendium);
    lstCopies->expandAll();
    // A relisted tree has no selected copy, so the button state is recomputed here rather than
    // left from the previous list.
    lstCopies_Changed();
}

void frmHistory::fillGroup(QTreeWidgetItem* group, const std::vector<KeptCopy>& copies, Group kind) {
    // Enabled but not selectable, so a group row can never be chosen for restore; the span lets
    // the owner's name cross every column.
    group->setFlags(Qt::ItemIsEnabled);
    group->setFirstColumnSpanned(true);
    if (copies.empty()) {
        auto* none = new QTreeWidgetItem(group, {noCopies()});
        none->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const KeptCopy& copy = copies[i];
        // The compendium has no money column value; a slot copy without a money block shows a dash
        // instead.
        const QString money = kind == Group::Compendium ? QString()
                              : copy.money             ? QString::number(*copy.money)
                                                       : QStringLiteral("—");
        auto* item = new QTreeWidgetItem(group, {copy.when ? localTime(*copy.when) : QStringLiteral("—"),
                                                 copy.readable ? sizeText(copy.size) : QStringLiteral("—"), money,
                                                 noteOf(copy)});
        // The file name stays reachable as a tooltip, since the time column may be a dash.
        item->setToolTip(0, kit::fromUtf8(copy.name));
        item->setData(0, kKindRole, static_cast<int>(kind));
        item->setData(0, kIndexRole, static_cast<int>(i));
        // Dropping ItemIsSelectable keeps unreadable copies from being chosen; chosenCopy checks
        // readable as well.
        if (!copy.readable) item->setFlags(Qt::ItemIsEnabled);
    }
}

// Null for no current item, an unselected one, a row without an index, an index past the vector's
// end or an unreadable copy; *kind is written only once an index exists.
const KeptCopy* frmHistory::chosenCopy(Group* kind) const {
    const QTreeWidgetItem* item = lstCopies->currentItem();
    if (!item || !item->isSelected() || !item->data(0, kIndexRole).isValid()) return nullptr;
    *kind = static_cast<Group>(item->data(0, kKindRole).toInt());
    const auto& copies = *kind == Group::Slot ? slotCopies_ : compendiumCopies_;
    const auto index = static_cast<std::size_t>(item->data(0, kIndexRole).toInt());
    return index < copies.size() && copies[index].readable ? &copies[index] : nullptr;
}

QString frmHistory::ownerText(Group kind) const {
    return kind == Group::Slot ? slotOwner(slot_) : compendiumOwner();
}

void frmHistory::lstCopies_Changed() {
    Group kind{};
    cmdRestore->setEnabled(chosenCopy(&kind) != nullptr);
}

void frmHistory::cmdRestore_Click() {
    Group kind{};
    const KeptCopy* copy = chosenCopy(&kind);
    if (!copy) return;
    const QString owner = ownerText(kind);
    // Without a known time, the question names the copy by its file name.
    const QString when = copy->when ? localTime(*copy->when) : kit::fromUtf8(copy->name);
    if (!dialogs_.confirm(this, kMessageTitle, question(when, owner))) return;
    // The path is taken as its own value because `copy` points into a member vector that showSlot
    // below replaces.
    const files::Path path = copy->path;
    const CopyRestore result = kind == Group::Slot ? restoreSlotCopy(session_->selection, slot_, path)
                                                   : restoreCompendiumCopy(session_->selection, path);
    // Relisted before the report so the list already shows the restored state, including the
    // history copy of the file just replaced.
    showSlot(slot_);
    kit::tell(dialogs_, this, restoreReport(result, owner));
}
