#pragma once
// The special-name changer: renames the protagonist chosen in the main window
// to one of the special names. It holds the save open from its load until it
// closes.

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/Dialogs.h"
#include "app/Session.h"
#include "protagonist/SpecialNames.h"
#include "savefile/SaveFile.h"

class QPushButton;
class QRadioButton;

class frmChaNam : public QWidget {
    Q_OBJECT
public:
    frmChaNam(std::shared_ptr<Session> session, Dialogs& dialogs);

    // Opens the save; false (after telling why) when it cannot be opened.
    [[nodiscard]] bool Form_Load();

    std::array<QRadioButton*, kSpecialNames.size()> optName{};
    QPushButton* cmdSubmit;
    QPushButton* cmdExit;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void optName_Click(int Index);
    void cmdSubmit_Click();
    void cmdExit_Click();
    void Form_Unload();

    void buildControls();

    std::shared_ptr<Session> session_;
    Dialogs& dialogs_;
    std::optional<SaveFile> save_;  // the save opened at load, until the window closes
    std::int16_t nNameIndex = 0;
};
