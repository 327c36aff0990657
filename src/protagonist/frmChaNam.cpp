/*
 * Builds the special-name window: fourteen radio options in two columns of seven, then the 确定 and
 * exit buttons, all laid out in twips. Form_Load opens the chosen save and keeps the name block it
 * finds in atLoad_. Clicking an option only records its index. 确定 checks the main window's
 * protagonist, reopens the save, gets the block for now from atLoad_, and applies the planned
 * writes, reporting the outcome through finish.
 */
#include "protagonist/frmChaNam.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "ui/Twips.h"
#include "ui/WindowKit.h"

namespace {

// Two columns of seven options, then the two buttons.
constexpr int kColumnLeft[] = {240, 1680};
constexpr int kOptionWidth = 1200, kOptionHeight = 300;
constexpr int kRowTop = 120, kRowPitch = 330, kPerColumn = 7;
constexpr int kButtonTop = 2580, kButtonWidth = 1080, kButtonHeight = 300;
constexpr int kClientWidth = 3120, kClientHeight = 3000;
// Every special name needs a place in the two seven-row columns, so a change to the table's size
// stops compilation here.
static_assert(2 * kPerColumn == static_cast<int>(kSpecialNames.size()));

}  // namespace

frmChaNam::frmChaNam(std::shared_ptr<Session> session, Dialogs& dialogs)
    : EditorWindow(std::move(session), dialogs, Holding::UntilClosed, "frmChaNam", QStringLiteral("更换主角姓名"),
                   QSize(twips(kClientWidth), twips(kClientHeight))) {
    buildControls();
}

void frmChaNam::buildControls() {
    auto* group = new QButtonGroup(this);
    for (std::size_t i = 0; i < optName.size(); ++i) {
        const int index = static_cast<int>(i);
        auto* option = new QRadioButton(kit::fromUtf8(kSpecialNames[i].caption), this);
        option->setObjectName(QStringLiteral("optName"));
        option->setProperty("Index", index);
        option->setAccessibleName(option->text());
        // Index 9 goes to column 9 / 7 = 1 at left 1680, and to row 9 % 7 = 2 at top 120 + 2 * 330
        // = 780.
        option->setGeometry(twipsRect(kColumnLeft[index / kPerColumn], kRowTop + kRowPitch * (index % kPerColumn),
                                      kOptionWidth, kOptionHeight));
        // The group id is the table index, which idClicked passes to optName_Click.
        group->addButton(option, index);
        optName[i] = option;
    }
    // nNameIndex starts at 0, so the option that 确定 would write is shown chosen.
    optName[0]->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &frmChaNam::optName_Click);

    // The two buttons get equal gaps: (3120 - 2 * 1080) / 3 = 320, so they start at 320 and 1720.
    const int gap = (kClientWidth - 2 * kButtonWidth) / 3;
    addButtons(QStringLiteral("确定"), twipsRect(gap, kButtonTop, kButtonWidth, kButtonHeight),
               twipsRect(2 * gap + kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight));
    for (std::size_t i = 0; i + 1 < optName.size(); ++i) QWidget::setTabOrder(optName[i], optName[i + 1]);
    QWidget::setTabOrder(optName.back(), cmdSubmit);
    QWidget::setTabOrder(cmdSubmit, cmdExit);
}

void frmChaNam::Form_Load() {
    const SaveFile* save = openChosenSave();
    if (!save) return;
    atLoad_ = findNameBlock(*save, session_->selection.SaveLength);
    loadDone();
    cmdSubmit->setEnabled(true);
}

void frmChaNam::optName_Click(int Index) { nNameIndex = static_cast<std::int16_t>(Index); }

void frmChaNam::cmdSubmit_Click() {
    if (!mayWrite()) return;
    // The protagonist and the length are the main window's as they are now.
    const int protagonist = session_->nameChoice;
    // The choice is read at click time, so it follows the main window even after this one has
    // loaded.
    if (protagonist < 0 || protagonist >= kNameSlots) {
        tell(msg::chooseProtagonistFirst());
        return;
    }
    auto save = SaveFile::open(savePath());
    if (!save) {
        finish(openRefusal(savePath()));
        return;
    }
    const NameBlock block = nameBlockForNow(*save, atLoad_, session_->selection.SaveLength);
    switch (block.status) {
        case ScanStatus::NothingToScan: return;
        case ScanStatus::NotFound: tell(msg::nameBlockNotFound()); return;
        case ScanStatus::Found: break;
    }
    // Planned in the block's bytes as they were read; the patch confirms them first.
    const std::vector<PlannedWrite> writes = nameWrites(block.offset, protagonist, nNameIndex, block.end);
    finish(writes.empty() ? PatchResult::PlaceGone : applyWrites(*save, writes, block.loaded));
}
