#pragma once
// What the four editor windows share: the session and the dialogs, the save
// chosen when the window loaded (its path, and for the windows that hold it
// open, the handle), the 确定/退出 pair with Esc on 退出, one way of writing
// and reporting, and closing.

#include <QWidget>
#include <memory>
#include <optional>

#include "ui/Dialogs.h"
#include "ui/Session.h"
#include "ui/WindowKit.h"
#include "savefile/FileSystem.h"
#include "savefile/Journal.h"
#include "savefile/SaveFile.h"
#include "savefile/SavePatch.h"

class QPushButton;
class QRect;
class QSize;

class EditorWindow : public QWidget {
    Q_OBJECT
public:
    ~EditorWindow() override;

    // Loads the window from the save chosen now; call once, before showing
    // it. A load that stops (the save cannot be opened, a scan fails, the user
    // cancels) leaves the window open with 确定 disabled, after its message.
    virtual void Form_Load() = 0;

    QPushButton* cmdSubmit = nullptr;
    QPushButton* cmdExit = nullptr;

protected:
    // How long the window keeps the save open: only while it loads, or from
    // its load until it closes.
    enum class Holding { WhileLoading, UntilClosed };

    EditorWindow(std::shared_ptr<Session> session, Dialogs& dialogs, Holding holding, const char* name,
                 const QString& title, const QSize& client);

    // The confirm button (its caption given), disabled until a load enables
    // it, and 退出; Esc presses 退出, which closes.
    void addButtons(const QString& submitCaption, const QRect& submit, const QRect& exit);

    // Opens the save the main window has chosen now and remembers its path:
    // every later write goes to the file at that path. nullptr, after the
    // message, when it cannot be opened. The handle lives until the load ends
    // or, for a window that holds the save, until it closes.
    [[nodiscard]] const SaveFile* openChosenSave();
    // The load is over: a window that holds its save only while loading lets go.
    void loadDone();

    // Whether the save may be written: no slot choice since the load left it
    // without a backup. Else tells why, and the window stays.
    [[nodiscard]] bool mayWrite();
    // The one way a window ends a write, whether it patched the save at
    // savePath() (patchSave, applyWrites) or replaced a file whole (which
    // answers as a patch does): closes when it went well, else tells why and
    // stays, with what the user chose, to try again or leave with 退出.
    void finish(PatchResult result);

    void tell(const kit::Report& report);
    [[nodiscard]] const files::Path& savePath() const { return savePath_; }

    virtual void cmdSubmit_Click() = 0;
    void cmdExit_Click();
    void closeEvent(QCloseEvent* event) override;

    std::shared_ptr<Session> session_;
    Dialogs& dialogs_;

private:
    void Form_Unload();

    Holding holding_;
    files::Path savePath_;
    std::optional<SaveFile> save_;
};
