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
    // Read-only: a window may stay open while the game runs, and the game
    // must be able to open its save then.
    save_ = SaveFile::openForReading(savePath_);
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
        case PatchResult::HeldOpen:
            return {QStringLiteral("存档正被另一个程序（可能是游戏）打开！未做任何修改。请先退出游戏再试一次。")};
        case PatchResult::ReadOnly:
            return {QStringLiteral("存档文件是只读的！未做任何修改。请在文件属性中取消“只读”后再试一次。")};
        case PatchResult::Denied:
            return {QStringLiteral("不能在存档所在的目录中写入！未做任何修改。"
                                   "请把游戏目录移出“Program Files”，或以管理员身份运行本修改器。")};
    }
    return {};
}

Report recoveryReport(const RecoveryNote& note) {
    const QString name = QString::fromStdString(note.file);
    const bool slot = name.endsWith(QStringLiteral(".sav"), Qt::CaseInsensitive);
    const QString file = slot ? QStringLiteral("存档") + name : name;
    const QString journal = QString::fromStdString(std::string(paths::kBackupFolder)) + QChar(paths::kSeparator) +
                            name + QStringLiteral(".journal");
    switch (note.outcome) {
        case Recovery::None:
        case Recovery::Discarded: return {};
        case Recovery::RolledBack:
            return {QStringLiteral("上次对%1的修改没有完成，已把它恢复为修改之前的样子。").arg(file), Dialogs::Icon::Information};
        case Recovery::Kept:
            return {QStringLiteral("上次对%1的修改没有完成，而它此后又被改动过或已不在，没有作任何修改。"
                                   "那次修改记在%2中，确认不再需要后可以删除它。").arg(file, journal)};
        case Recovery::Failed:
            return {QStringLiteral("上次对%1的修改没有完成，未能把它恢复为修改之前的样子！请确认游戏目录可以写入后重新检查。")
                        .arg(file), Dialogs::Icon::Error};
        case Recovery::Busy:
            return {QStringLiteral("%1正被另一个程序修改，请稍后重新检查。").arg(file)};
    }
    return {};
}

}  // namespace kit
