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
    }
    return {};
}

}  // namespace kit
