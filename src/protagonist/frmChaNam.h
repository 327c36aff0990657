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

    // Opens the save and finds the name block; what it found is said and
    // written at 确定, where the block is sought again when the load's search
    // does not answer for the window of then.
    void Form_Load() override;

    std::array<QRadioButton*, kSpecialNames.size()> optName{};

private:
    void optName_Click(int Index);
    void cmdSubmit_Click() override;

    void buildControls();

    std::int16_t nNameIndex = 0;
    NameBlock atLoad_;  // the name block as the load found it, if it did
};
