#include "ui/EditorWindow.h"

#include <QCloseEvent>
#include <QPushButton>

#include "savefile/SaveSelection.h"

EditorWindow::EditorWindow(std::shared_ptr<Session> session, Dialogs& dialogs, Holding holding, const char* name,
                           const QString& title, const QSize& client)
    : session_(std::move(session)), dialogs_(dialogs), holding_(holding) {
    kit::makeToolWindow(this, name, title, client);
}

EditorWindow::~EditorWindow() { Form_Unload(); }

void EditorWindow::addButtons(const QString& submitCaption, const QRect& submit, const QRect& exit) {
    cmdSubmit = kit::button(this, "cmdSubmit", submitCaption, submit);
    cmdExit = kit::button(this, "cmdExit", QStringLiteral("退出"), exit);
    cmdSubmit->setEnabled(false);
    connect(cmdSubmit, &QPushButton::clicked, this, &EditorWindow::cmdSubmit_Click);
    connect(cmdExit, &QPushButton::clicked, this, &EditorWindow::cmdExit_Click);
    kit::setCancelButton(this, cmdExit);
}

const SaveFile* EditorWindow::openChosenSave() {
    savePath_ = paths::savePath(session_->selection);
    save_ = SaveFile::open(savePath_);
    if (!save_) {
        tell(kit::cannotOpenSave());
        return nullptr;
    }
    return &*save_;
}

void EditorWindow::loadDone() {
    if (holding_ == Holding::WhileLoading) save_.reset();
}

void EditorWindow::writeAndClose(const LoadedBytes& loaded, std::span<const PlannedWrite> writes) {
    finish(patchSave(savePath_, loaded, writes));
}

void EditorWindow::finish(PatchResult result) {
    if (result != PatchResult::Written) {
        // The window stays with what the user chose, to try again or leave with 退出.
        tell(kit::patchReport(result));
        return;
    }
    close();
}

void EditorWindow::tell(const kit::Report& report) { kit::tell(dialogs_, this, report); }

void EditorWindow::cmdExit_Click() { close(); }

void EditorWindow::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void EditorWindow::Form_Unload() { save_.reset(); }

namespace kit {

Report patchReport(PatchResult result) {
    switch (result) {
        case PatchResult::Written: return {};
        case PatchResult::CannotOpen:
            return {QStringLiteral("无法打开存档文件！没有作任何修改，请重新检查游戏目录并选择存档。")};
        case PatchResult::Changed:
            return {QStringLiteral("存档文件在本窗口打开之后已被改动（例如单击了“恢复”），没有作任何修改。"
                                   "请关闭本窗口后重新打开。")};
        case PatchResult::PlaceGone: return saveChangedNothingWritten();
        case PatchResult::WriteFailed: return saveWriteFailed();
        case PatchResult::Busy: return {QStringLiteral("存档正被另一个程序修改，没有作任何修改，请稍后再试。")};
        case PatchResult::Linked:
            return {QStringLiteral("这个文件在别处还有一个名字（硬链接），写入会同时改动别处的文件，未做任何修改。")};
        case PatchResult::NoJournal:
            return {QStringLiteral("无法在备份目录中记下这次修改，没有作任何修改。请确认游戏目录可以写入。")};
        case PatchResult::Recovered:
            return {QStringLiteral("上次对存档的修改没有完成，已把存档恢复为修改之前的样子，这次没有作任何修改。"
                                   "请再试一次。")};
        case PatchResult::JournalKept:
            return {QStringLiteral("上次对存档的修改没有完成，而存档此后又被改动过，没有作任何修改。请重新检查游戏目录。")};
        case PatchResult::RollbackFailed:
            return {QStringLiteral("写入存档文件失败，已写入的部分也未能改回！请先不要用游戏打开该存档，"
                                   "重新检查游戏目录时本程序会再把它恢复为修改之前的样子。"), Dialogs::Icon::Error};
    }
    return {};
}

Report recoveryReport(const RecoveryNote& note) {
    const QString name = QString::fromStdString(note.file);
    const bool slot = name.endsWith(QStringLiteral(".sav"), Qt::CaseInsensitive);
    const QString file = slot ? QStringLiteral("存档") + name : name;
    const QString journal = QString::fromStdString(std::string(paths::kBackupFolder)) + QChar(paths::kSeparator) +
                            name + QStringLiteral(".journal");
    // "存档3（Save/3.sav）", where the file matters.
    const QString where = slot ? QStringLiteral("存档%1（%2%3%4）")
                                     .arg(name.left(name.size() - 4), QString::fromStdString(std::string(paths::kSaveFolder)),
                                          QChar(paths::kSeparator), name)
                               : name;
    switch (note.outcome) {
        case Recovery::None:
        case Recovery::Discarded: return {};
        case Recovery::RolledBack:
            return {QStringLiteral("上次对%1的修改没有完成，已把它恢复为修改之前的样子。").arg(file), Dialogs::Icon::Information};
        case Recovery::Kept:
            return {QStringLiteral("上次对%1的修改没有完成，而它此后又被改动过或已不在，没有作任何修改。"
                                   "那次修改记在%2中，确认不再需要后可以删除它。").arg(file, journal)};
        case Recovery::Stale:
            return {QStringLiteral("%1在上次未完成的修改之后已被重新写过，那次修改没有还原，未做任何修改。"
                                   "那次修改记在%2中，确认不再需要后可以删除它。").arg(where, journal)};
        case Recovery::SetAside:
            return {QStringLiteral("%1在上次未完成的修改之后已被重新写过，那次修改没有还原，未做任何修改。"
                                   "那次修改的记录已改名为%2.stale，不再使用，可以删除。").arg(where, journal)};
        case Recovery::Linked:
            return {QStringLiteral("上次对%1的修改没有完成，但它在别处还有一个名字（硬链接），没有还原，未做任何修改。"
                                   "请先去掉别处的名字，再重新检查。").arg(where)};
        case Recovery::Failed:
            return {QStringLiteral("上次对%1的修改没有完成，未能把它恢复为修改之前的样子！请确认游戏目录可以写入后重新检查。")
                        .arg(file), Dialogs::Icon::Error};
        case Recovery::Busy:
            return {QStringLiteral("%1正被另一个程序修改，请稍后重新检查。").arg(file)};
    }
    return {};
}

}  // namespace kit
