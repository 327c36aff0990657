#pragma once
// The special-name changer: renames the protagonist chosen in the main window
// to one of the special names. It holds the save open from its load until it
// closes.

#include <array>
#include <cstdint>
#include <memory>

#include "ui/EditorWindow.h"
#include "protagonist/SpecialNames.h"

class QPushButton;
class QRadioButton;

class frmChaNam : public EditorWindow {
    Q_OBJECT
public:
    frmChaNam(std::shared_ptr<Session> session, Dialogs& dialogs);

    // Opens the save; the name block is sought only when 确定 is pressed.
    void Form_Load() override;

    std::array<QRadioButton*, kSpecialNames.size()> optName{};

private:
    void optName_Click(int Index);
    void cmdSubmit_Click() override;

    void buildControls();

    std::int16_t nNameIndex = 0;
    LoadedBytes loaded_;  // the name block as found at load, if it was
};
