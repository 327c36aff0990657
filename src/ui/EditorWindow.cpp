/*
 * Carries the lifecycle shared by the editor windows. The constructor makes the tool window, and
 * addButtons wires 确定 to the subclass's cmdSubmit_Click and 退出 to close. openChosenSave fixes the
 * save path and opens the file read-only, and loadDone drops the handle for WhileLoading windows.
 * Before writing, mayWrite looks the path up in the session's map of saves left without a backup,
 * and finish closes on success or reports. Closing and destruction both release the handle through
 * Form_Unload.
 */
#include "ui/EditorWindow.h"

#include <QCloseEvent>
#include <QPushButton>

#include "savefile/SaveSelection.h"

EditorWindow::EditorWindow(std::shared_ptr<Session> session, Dialogs& dialogs, Holding holding, const char* name,
                           const QString& title, const QSize& client)
    : session_(std::move(session)), dialogs_(dialogs), holding_(holding) {
    kit::makeToolWindow(this, name, title, client);
}

// The destructor releases the handle even when no close event came; a second reset of an empty
// optional does nothing.
EditorWindow::~EditorWindow() { Form_Unload(); }

void EditorWindow::addButtons(const QString& submitCaption, const QRect& submit, const QRect& exit) {
    cmdSubmit = kit::button(this, "cmdSubmit", submitCaption, submit);
    cmdExit = kit::button(this, "cmdExit", QStringLiteral("退出"), exit);
    // Stays disabled until a subclass's Form_Load enables it after a load that found something to
    // change.
    cmdSubmit->setEnabled(false);
    connect(cmdSubmit, &QPushButton::clicked, this, &EditorWindow::cmdSubmit_Click);
    connect(cmdExit, &QPushButton::clicked, this, &EditorWindow::cmdExit_Click);
    kit::setCancelButton(this, cmdExit);
}

const SaveFile* EditorWindow::openChosenSave() {
    // The path is taken from the selection at this moment; later slot choices in the session do
    // not move it.
    savePath_ = paths::savePath(session_->selection);
    // Read-only: a window may stay open while the game runs, and the game
    // must be able to open its save then.
    save_ = SaveFile::openForReading(savePath_);
    if (!save_) {
        tell(msg::cannotOpenSave());
        return nullptr;
    }
    // Points into save_, so it stays valid only until loadDone or Form_Unload resets the optional.
    return &*save_;
}

void EditorWindow::loadDone() {
    // UntilClosed windows keep the handle until Form_Unload.
    if (holding_ == Holding::WhileLoading) save_.reset();
}

bool EditorWindow::mayWrite() {
    // The mapped value is whether the file was busy when chosen; notBackedUp uses it to pick
    // between its two texts.
    const auto missing = session_->withoutBackup.find(savePath_);
    if (missing == session_->withoutBackup.end()) return true;
    // Only slots' saves are chosen, so the file's stem is the slot number.
    tell(msg::notBackedUp(QString::fromStdString(files::utf8FromPath(savePath_.stem())).toInt(), missing->second));
    return false;
}

void EditorWindow::finish(PatchResult result) {
    // Any other result is reported and the window stays open with its choices intact.
    if (result != PatchResult::Written) {
        tell(msg::patch(result));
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
