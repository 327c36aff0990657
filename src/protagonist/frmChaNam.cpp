#include "protagonist/frmChaNam.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "app/Twips.h"
#include "app/WindowKit.h"

namespace {

using Icon = Dialogs::Icon;
using kit::Report;

// Two columns of seven options, then the two buttons.
constexpr int kColumnLeft[] = {240, 1680};
constexpr int kOptionWidth = 1200, kOptionHeight = 300;
constexpr int kRowTop = 120, kRowPitch = 330, kPerColumn = 7;
constexpr int kButtonTop = 2580, kButtonWidth = 1080, kButtonHeight = 300;
constexpr int kClientWidth = 3120, kClientHeight = 3000;
static_assert(2 * kPerColumn == static_cast<int>(kSpecialNames.size()));

Report nameReport(NameResult result) {
    switch (result) {
        case NameResult::Written:
        case NameResult::NothingToScan: return {};
        case NameResult::NotFound: return {QStringLiteral("未能发现姓名保存的地址！")};
        case NameResult::NoProtagonist: return {QStringLiteral("请先选择主角吧！"), Icon::Information};
        case NameResult::PlaceGone: return kit::saveChangedNothingWritten();
        case NameResult::WriteFailed: return kit::saveWriteFailed();
    }
    return {};
}

}  // namespace

frmChaNam::frmChaNam(std::shared_ptr<Session> session, Dialogs& dialogs)
    : session_(std::move(session)), dialogs_(dialogs) {
    kit::makeToolWindow(this, "frmChaNam", QStringLiteral("更换主角姓名"),
                        QSize(twips(kClientWidth), twips(kClientHeight)));
    buildControls();
    connect(cmdSubmit, &QPushButton::clicked, this, &frmChaNam::cmdSubmit_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmChaNam::cmdExit_Click);
    kit::setCancelButton(this, cmdExit);
}

void frmChaNam::buildControls() {
    auto* group = new QButtonGroup(this);
    for (std::size_t i = 0; i < optName.size(); ++i) {
        const int index = static_cast<int>(i);
        auto* option = new QRadioButton(kit::qs(kSpecialNames[i].caption), this);
        option->setObjectName(QStringLiteral("optName"));
        option->setProperty("Index", index);
        option->setAccessibleName(option->text());
        option->setGeometry(twipsRect(kColumnLeft[index / kPerColumn], kRowTop + kRowPitch * (index % kPerColumn),
                                      kOptionWidth, kOptionHeight));
        group->addButton(option, index);
        optName[i] = option;
    }
    // nNameIndex starts at 0, so the option that 确定 would write is shown chosen.
    optName[0]->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &frmChaNam::optName_Click);

    const int gap = (kClientWidth - 2 * kButtonWidth) / 3;
    cmdSubmit = kit::button(this, "cmdSubmit", QStringLiteral("确定"),
                            twipsRect(gap, kButtonTop, kButtonWidth, kButtonHeight));
    cmdExit = kit::button(this, "cmdExit", QStringLiteral("退出"),
                          twipsRect(2 * gap + kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight));
    for (std::size_t i = 0; i + 1 < optName.size(); ++i) QWidget::setTabOrder(optName[i], optName[i + 1]);
    QWidget::setTabOrder(optName.back(), cmdSubmit);
    QWidget::setTabOrder(cmdSubmit, cmdExit);
}

bool frmChaNam::Form_Load() {
    save_ = SaveFile::open(paths::savePath(session_->selection));
    if (!save_) kit::tell(dialogs_, this, kit::cannotOpenSave());
    return save_.has_value();
}

void frmChaNam::optName_Click(int Index) { nNameIndex = static_cast<std::int16_t>(Index); }

void frmChaNam::cmdSubmit_Click() {
    if (!save_) return;
    // The protagonist and the length are the main window's as they are now.
    const NameResult result = changeSpecialName(*save_, session_->selection.SaveLength, session_->nameChoice, nNameIndex);
    kit::tell(dialogs_, this, nameReport(result));
    if (result == NameResult::Written) close();
}

void frmChaNam::cmdExit_Click() { close(); }

void frmChaNam::closeEvent(QCloseEvent* event) {
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmChaNam::Form_Unload() { save_.reset(); }
