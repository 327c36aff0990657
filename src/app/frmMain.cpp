#include "app/frmMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <limits>

#include "app/FolderInput.h"
#include "app/SaveSlots.h"
#include "ui/Twips.h"
#include "ui/EditorWindow.h"
#include "ui/WindowKit.h"
#include "items/frmItem.h"
#include "protagonist/frmChaNam.h"
#include "protagonist/frmPer.h"
#include "savefile/Compendium.h"
#include "savefile/Money.h"
#include "treasure/frmFaBao.h"

namespace {

using Icon = Dialogs::Icon;
using kit::Report;

constexpr int kLabelLeft = 120, kLabelWidth = 1200;
constexpr int kFieldLeft = 1380, kFieldWidth = 2355;
constexpr int kButtonLeft = 3780, kButtonWidth = 900;
constexpr int kRowHeight = 300, kComboHeight = 315;

Report moneyReport(MoneyResult result) {
    switch (result) {
        case MoneyResult::Written: return {QStringLiteral("修改成功！"), Icon::Information};
        case MoneyResult::NothingToScan: return {};
        case MoneyResult::NotFound: return {QStringLiteral("未能发现保存金钱的地址！")};
        case MoneyResult::TooLargeFor255:
            return {QStringLiteral("数值太大了！您只有在当前金钱大于255后才能改至255以上数值。")};
        case MoneyResult::TooLargeFor65535:
            return {QStringLiteral("数值太大了！您只有在当前金钱大于65535后才能改至65535以上数值。")};
        case MoneyResult::TooMuch: return {QStringLiteral("这么多钱您怎么花得完呀！"), Icon::Information};
        case MoneyResult::MoneyBeyondRange:
            return {QStringLiteral("您的金钱已超过16777215，无法再修改。"), Icon::Information};
        case MoneyResult::BadAmount: return {QStringLiteral("请输入0至2147483647之间的金钱数值！")};
        case MoneyResult::CannotOpen: return kit::cannotOpenSave();
        case MoneyResult::ReadFailed:
            return {QStringLiteral("未能读取金钱数值！存档文件可能已被改动，没有作任何修改。")};
        case MoneyResult::WriteFailed: return kit::saveWriteFailed();
        case MoneyResult::Changed: return kit::saveChangedNothingWritten();
        case MoneyResult::Busy: return kit::patchReport(PatchResult::Busy);
        case MoneyResult::NoJournal: return kit::patchReport(PatchResult::NoJournal);
        case MoneyResult::Recovered: return kit::patchReport(PatchResult::Recovered);
        case MoneyResult::JournalKept: return kit::patchReport(PatchResult::JournalKept);
        case MoneyResult::RollbackFailed: return kit::patchReport(PatchResult::RollbackFailed);
        case MoneyResult::HeldOpen: return kit::patchReport(PatchResult::HeldOpen);
        case MoneyResult::ReadOnly: return kit::patchReport(PatchResult::ReadOnly);
        case MoneyResult::Denied: return kit::patchReport(PatchResult::Denied);
    }
    return {};
}

}  // namespace

frmMain::frmMain(std::shared_ptr<Session> session, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), session_(std::move(session)), dialogs_(dialogs) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quen剑三存档文件全功能修改器"));
    buildControls();
    setFocusOrder();

    connect(cmdTest, &QPushButton::clicked, this, &frmMain::cmdTest_Click);
    // Enter in the folder box checks it, as a player who has just typed the folder expects.
    connect(txtPath, &QLineEdit::returnPressed, cmdTest, &QPushButton::click);
    connect(cmdRecover, &QPushButton::clicked, this, &frmMain::cmdRecover_Click);
    connect(cmdName, &QPushButton::clicked, this, &frmMain::cmdName_Click);
    connect(cmdPer, &QPushButton::clicked, this, &frmMain::cmdPer_Click);
    connect(cmdMoney, &QPushButton::clicked, this, &frmMain::cmdMoney_Click);
    connect(cmdFaBao, &QPushButton::clicked, this, &frmMain::cmdFaBao_Click);
    connect(cmdMon, &QPushButton::clicked, this, &frmMain::cmdMon_Click);
    connect(cmdItem, &QPushButton::clicked, this, &frmMain::cmdItem_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(mnuUse, &QAction::triggered, this, &frmMain::mnuUse_Click);
    connect(mnuMenber, &QAction::triggered, this, &frmMain::mnuMenber_Click);
    connect(mnuOpenBackup, &QAction::triggered, this, &frmMain::mnuOpenBackup_Click);
    kit::setCancelButton(this, cmdExit);

    combName->onChoiceChanged([session = session_](int choice) { session->nameChoice = choice; });
    combPer->onChoiceChanged([session = session_](int choice) { session->attributeChoice = choice; });
    connect(combNum, &QComboBox::activated, this, &frmMain::combNum_Click);
    folderinput::attach(this, txtPath);

    txtPath->setFocus();
    txtPath->selectAll();
}

void frmMain::buildControls() {
    auto* client = new QWidget(this);
    client->setFixedSize(twips(4785), twips(3465));
    setCentralWidget(client);

    auto label = [client](const char* name, const QString& text, int top) {
        return kit::label(client, name, text, twipsRect(kLabelLeft, top, kLabelWidth, kRowHeight));
    };
    auto button = [client](const char* name, const QString& text, const QString& accessible, int left, int top,
                           int width = kButtonWidth) {
        return kit::button(client, name, text, twipsRect(left, top, width, kRowHeight), accessible);
    };
    // A screen reader says the button's own text first, then the row it acts on.
    auto actingOn = [](const QString& shown, const QLabel* row) { return shown + QLatin1Char(' ') + row->text(); };
    auto combo = [client](const char* name, const QString& accessible, int top) {
        return new kit::ChoiceCombo(client, name, accessible, twipsRect(kFieldLeft, top, kFieldWidth, kComboHeight));
    };

    labPath = label("labPath", QStringLiteral("游戏目录"), 120);
    txtPath = new kit::SelectAllLineEdit(QStringLiteral("请在此键入游戏安装目录"), client);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    txtPath->setAccessibleName(labPath->text());
    txtPath->setMaxLength(std::numeric_limits<int>::max());
    txtPath->setGeometry(twipsRect(kFieldLeft, 120, kFieldWidth, kRowHeight));
    cmdTest = button("cmdTest", QStringLiteral("检查"), QStringLiteral("检查游戏目录"), kButtonLeft, 120);

    labNum = label("labNum", QStringLiteral("选择存档"), 480);
    combNum = combo("combNum", labNum->text(), 480);
    cmdRecover = button("cmdRecover", QStringLiteral("恢复"), QStringLiteral("恢复存档"), kButtonLeft, 480);

    labName = label("labName", QStringLiteral("修改主角姓名"), 840);
    combName = combo("combName", labName->text(), 840);
    cmdName = button("cmdName", QStringLiteral("修改…"), actingOn(QStringLiteral("修改…"), labName), kButtonLeft, 840);

    labMoney = label("labMoney", QStringLiteral("修改金钱"), 1200);
    txtMoney = kit::lineEdit(client, "txtMoney", labMoney->text(), twipsRect(kFieldLeft, 1200, kFieldWidth, kRowHeight));
    cmdMoney = button("cmdMoney", QStringLiteral("执行"), actingOn(QStringLiteral("执行"), labMoney), kButtonLeft, 1200);

    labPer = label("labPer", QStringLiteral("修改主角能力"), 1560);
    combPer = combo("combPer", labPer->text(), 1560);
    cmdPer = button("cmdPer", QStringLiteral("修改…"), actingOn(QStringLiteral("修改…"), labPer), kButtonLeft, 1560);

    labFaBao = label("labFaBao", QStringLiteral("修改法宝经验值"), 1920);
    cmdFaBao = button("cmdFaBao", QStringLiteral("执行"), actingOn(QStringLiteral("执行"), labFaBao), kFieldLeft, 1920);
    labMon = label("labMon", QStringLiteral("修改神魔异事录"), 2280);
    cmdMon = button("cmdMon", QStringLiteral("执行"), actingOn(QStringLiteral("执行"), labMon), kFieldLeft, 2280);
    labItem = label("labItem", QStringLiteral("修改道具"), 2640);
    cmdItem = button("cmdItem", QStringLiteral("修改…"), actingOn(QStringLiteral("修改…"), labItem), kFieldLeft, 2640);

    cmdExit = button("cmdExit", QStringLiteral("退出"), QStringLiteral("退出"), 1680, 3060, 1200);

    setCommandsEnabled(false);
    // Screen readers announce each field with the caption of its row.
    labPath->setBuddy(txtPath);
    labNum->setBuddy(combNum);
    labName->setBuddy(combName);
    labMoney->setBuddy(txtMoney);
    labPer->setBuddy(combPer);
    for (std::string_view name : kProtagonists) {
        combName->addItem(kit::fromUtf8(name));
        combPer->addItem(kit::fromUtf8(name));
    }
    combName->setCurrentIndex(-1);
    combPer->setCurrentIndex(-1);

    mnuHelp = menuBar()->addMenu(QStringLiteral("帮助"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuUse = mnuHelp->addAction(QStringLiteral("使用方法"));
    mnuUse->setObjectName(QStringLiteral("mnuUse"));
    mnuMenber = mnuHelp->addAction(QStringLiteral("制作成员"));
    mnuMenber->setObjectName(QStringLiteral("mnuMenber"));
    // After the help menu, so Alt and Down still open that one first.
    mnuBackup = menuBar()->addMenu(QStringLiteral("备份"));
    mnuBackup->setObjectName(QStringLiteral("mnuBackup"));
    mnuBackup->setAccessibleName(mnuBackup->title());
    mnuOpenBackup = mnuBackup->addAction(QStringLiteral("打开备份目录"));
    mnuOpenBackup->setObjectName(QStringLiteral("mnuOpenBackup"));

    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void frmMain::setFocusOrder() {
    const QWidget* order[] = {txtPath, combNum, combPer,  cmdPer,  txtMoney,   cmdMoney, cmdFaBao,
                              cmdItem, combName, cmdName, cmdTest, cmdRecover, cmdExit,  cmdMon};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
}

void frmMain::setCommandsEnabled(bool enabled) {
    for (QPushButton* b : {cmdRecover, cmdName, cmdMoney, cmdPer, cmdFaBao, cmdItem, cmdMon}) b->setEnabled(enabled);
}

void frmMain::tell(const Report& report) { kit::tell(dialogs_, this, report); }

bool frmMain::requireProtagonist(int choice) {
    if (choice >= 0) return true;
    tell({QStringLiteral("请先选择主角吧！"), Icon::Information});
    return false;
}

bool frmMain::requireSlot() {
    if (combNum->choice() >= 0) return true;
    tell({QStringLiteral("没有存档被选择！")});
    return false;
}

void frmMain::cmdTest_Click() {
    if (!checkGameFolder(session_->selection, txtPath->text().toStdString())) {
        tell({QStringLiteral("未找到存档文件目录！请确认路径是否正确。"), Icon::Error});
        return;
    }
    tell({QStringLiteral("路径正确！"), Icon::Information});
    if (const std::string& store = session_->selection.StoreFolder; !store.empty())
        tell({QStringLiteral("Windows把游戏写入的存档另存在“%1”目录中，游戏读取的是那里的存档。"
                             "修改器也将在那里修改、备份和恢复存档。").arg(kit::fromUtf8(store)),
              Icon::Information});
    if (const auto outside = foldersLeadingOutside(session_->selection); !outside.empty()) {
        QStringList names;
        for (const std::string& name : outside) names << kit::fromUtf8(name);
        tell({names.join(QStringLiteral("、")) +
              QStringLiteral("指向游戏目录之外。修改器只在游戏目录之中写入，不会在那里修改、备份或恢复存档："
                             "请把它换成游戏目录中的普通文件夹。")});
    }
    for (const RecoveryNote& note : recoverUnfinishedEdits(session_->selection)) tell(kit::recoveryReport(note));
    combNum->clear();
    combNum->withdraw();
    slots_ = listSlots(session_->selection);
    for (int slot : slots_) combNum->addItem(QStringLiteral("存档%1").arg(slot));
    combNum->setCurrentIndex(-1);
    setCommandsEnabled(true);
}

void frmMain::combNum_Click(int index) {
    if (index < 0 || index >= static_cast<int>(slots_.size())) return;
    switch (chooseSlot(session_->selection, slots_[static_cast<std::size_t>(index)])) {
        case SlotChoice::BackedUp: break;
        case SlotChoice::SaveMissing: tell({QStringLiteral("未能找到该存档文件！"), Icon::Error}); break;
        case SlotChoice::BackupFailed:
            tell({QStringLiteral("未能成功备份该存档！请确认游戏目录可以写入。"), Icon::Error});
            break;
        case SlotChoice::BackupFailedOldKept:
            tell({QStringLiteral("未能成功备份该存档！请确认游戏目录可以写入，原有的备份保持不变。"), Icon::Error});
            break;
        case SlotChoice::Busy:
            tell({QStringLiteral("该存档正被另一个程序修改，或上次的修改没有完成，没有为它备份！原有的备份保持不变，"
                                 "请稍后重新选择该存档。"), Icon::Error});
            break;
    }
}

void frmMain::cmdRecover_Click() {
    if (combNum->choice() < 0) return;
    switch (restoreSlot(session_->selection)) {
        case RestoreResult::NoBackup: tell({QStringLiteral("没有该位置记录的备份！"), Icon::Information}); break;
        case RestoreResult::Restored: tell({QStringLiteral("恢复成功！"), Icon::Information}); break;
        case RestoreResult::Failed: tell({QStringLiteral("未能成功恢复！"), Icon::Error}); break;
        case RestoreResult::Busy: tell(kit::patchReport(PatchResult::Busy)); break;
        case RestoreResult::HeldOpen:
            tell({QStringLiteral("未能成功恢复！存档正被另一个程序（可能是游戏）打开，存档保持原样。请先退出游戏再试一次。"),
                  Icon::Error});
            break;
        case RestoreResult::Denied:
            tell({QStringLiteral("未能成功恢复！不能在存档所在的目录中写入，存档保持原样。"
                                 "请把游戏目录移出“Program Files”，或以管理员身份运行本修改器。"), Icon::Error});
            break;
    }
}

template <class Editor>
void frmMain::openEditor(QPointer<QWidget>& window) {
    kit::showOnce(window, [this] {
        auto* editor = new Editor(session_, dialogs_);
        editor->Form_Load();
        return editor;
    });
}

void frmMain::cmdName_Click() {
    if (!requireProtagonist(session_->nameChoice) || !requireSlot()) return;
    openEditor<frmChaNam>(nameWindow_);
}

void frmMain::cmdPer_Click() {
    if (!requireProtagonist(session_->attributeChoice) || !requireSlot()) return;
    openEditor<frmPer>(attributeWindow_);
}

void frmMain::cmdMoney_Click() {
    if (!requireSlot()) return;
    tell(moneyReport(runMoneyCommand(session_->selection, kit::typedText(txtMoney->text()))));
}

void frmMain::cmdFaBao_Click() {
    if (!requireSlot()) return;
    openEditor<frmFaBao>(faBaoWindow_);
}

void frmMain::cmdItem_Click() {
    if (!requireSlot()) return;
    openEditor<frmItem>(itemWindow_);
}

void frmMain::cmdMon_Click() {
    switch (fillCompendium(session_->selection)) {
        case CompendiumResult::Filled: tell({QStringLiteral("神魔异事录修改成功！"), Icon::Information}); break;
        case CompendiumResult::CannotOpen:
            tell({QStringLiteral("无法打开或创建Fame.dat文件！神魔异事录没有被修改。"), Icon::Error});
            break;
        case CompendiumResult::CreatedFileRemoved:
            tell({QStringLiteral("写入Fame.dat文件失败！新建的文件已被删除，神魔异事录没有被修改。"), Icon::Error});
            break;
        case CompendiumResult::WriteFailed:
            tell({QStringLiteral("写入Fame.dat文件失败！该文件保持原样，请确认游戏目录可以写入后再试一次。"), Icon::Error});
            break;
        case CompendiumResult::Busy: tell(kit::patchReport(PatchResult::Busy)); break;
        case CompendiumResult::NoJournal: tell(kit::patchReport(PatchResult::NoJournal)); break;
        case CompendiumResult::Recovered: tell(kit::patchReport(PatchResult::Recovered)); break;
        case CompendiumResult::JournalKept: tell(kit::patchReport(PatchResult::JournalKept)); break;
        case CompendiumResult::RollbackFailed: tell(kit::patchReport(PatchResult::RollbackFailed)); break;
    }
}

QString frmMain::usageText() {
    const QChar br(13);
    return QStringLiteral("本修改器在游戏1.0零售版上测试通过。如果您在使用中发现错误，请告诉我们。") + br + br +
           QStringLiteral("首先键入游戏安装的目录，按“检查”按钮。如果正确，则可以对游戏的存档进行修改。") +
           QStringLiteral("由于修改技术有限，修改的过程中及修改之后都有可能导致读盘错误。但是请放心，您修改过的存档都有备份。"
                          "备份目录在游戏安装目录下的Back-Up子目录中。您也可以在选中欲恢复的记录后单击“恢复”按钮恢复。") +
           br + QStringLiteral("选择一个主角姓名之后，您可以单击“修改”按钮将姓名修改为游戏开发者设定的一些特殊姓名。") + br +
           QStringLiteral("修改金钱时要注意只有在金钱大于255后才能改成256至65535之间的值，同样，必须在金钱大于65535后才能改成"
                          "65536至16777215之间的值。") +
           br +
           QStringLiteral("由于人物属性值保存方法至今仍没能完全破解，如果您想修改人物属性，请先记录下欲修改的人物的经验值、等级、"
                          "最大灵力值、最大体力值以及力量值以等待输入。") +
           br + QStringLiteral("修改法宝经验值可以为您将选定法宝的经验值改为最大") + br +
           QStringLiteral("修改神魔异事录可以为您改出神魔异事录中所有怪物的资料。") + br +
           QStringLiteral("同样由于技术的限制，修改道具只能做到将当前已有的道具修改为所需的道具。而且，因为工作量太大，"
                          "目前只提供将恢复用道具修改为所需道具的功能。");
}

QString frmMain::creditsText() {
    const QChar br(13);
    return QStringLiteral("存档分析：存档修改小组") + br + QStringLiteral("程序设计：存档修改小组") + br +
           QStringLiteral("测试：热心的玩家们") + br + br + QStringLiteral("感谢所有报告错误的朋友！");
}

void frmMain::mnuUse_Click() { dialogs_.showMessage(this, QStringLiteral("使用方法"), usageText(), Icon::Information); }

void frmMain::mnuMenber_Click() {
    dialogs_.showMessage(this, QStringLiteral("Quen剑三修改器制作成员介绍"), creditsText(), Icon::None);
}

void frmMain::mnuOpenBackup_Click() {
    const SaveSelection& selection = session_->selection;
    if (selection.GameFolder.empty()) {
        tell({QStringLiteral("请先键入游戏目录并单击“检查”按钮。"), Icon::Information});
        return;
    }
    const QString folder = kit::fromUtf8(files::utf8FromPath(paths::backupFolder(selection)));
    if (!files::isFolder(paths::backupFolder(selection))) {
        tell({QStringLiteral("还没有备份目录") + folder + QStringLiteral("：选择一个存档时修改器会建立它。"),
              Icon::Information});
        return;
    }
    if (!dialogs_.openFolder(folder))
        tell({QStringLiteral("无法打开备份目录") + folder + QStringLiteral("，请在文件管理器中打开它。")});
}
