/*
 * The main window. It builds fixed, twip-placed controls and menus, and connects each button and
 * menu item to a handler. The Check handler validates the game folder through checkGameFolder,
 * adds it to GamePlaces, reports recovery notes and fills the slot combo. Choosing a slot runs
 * chooseSlot, and its outcome decides whether the save stays in session_->withoutBackup, where
 * requireSlot refuses every edit of it. Editor windows share the Session and Dialogs and are each
 * opened once through a QPointer field. The places list and the recent menu both pick a folder by
 * filling the box and pressing Check.
 */
#include "app/frmMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <limits>
#include <optional>

#include "app/FolderInput.h"
#include "app/GamePlaces.h"
#include "app/PlacesList.h"
#include "backup/History.h"
#include "backup/SlotBackup.h"
#include "backup/frmHistory.h"
#include "ui/Twips.h"
#include "ui/EditorWindow.h"
#include "ui/WindowKit.h"
#include "items/frmItem.h"
#include "protagonist/frmChaNam.h"
#include "protagonist/SpecialNames.h"
#include "protagonist/frmPer.h"
#include "money/Compendium.h"
#include "money/Money.h"
#include "treasure/frmFaBao.h"

namespace {

using Icon = Dialogs::Icon;
using kit::Report;

// Three columns in twips: labels from 120 to 1320, fields from 1380 to 3735 and buttons from 3780
// to 4680, within a client area 4785 wide.
constexpr int kLabelLeft = 120, kLabelWidth = 1200;
constexpr int kFieldLeft = 1380, kFieldWidth = 2355;
constexpr int kButtonLeft = 3780, kButtonWidth = 900;
constexpr int kRowHeight = 300, kComboHeight = 315;

// Turns a money refusal or patch result into the message the window shows.
Report moneyReport(const MoneyOutcome& outcome) {
    if (const MoneyRefusal* refused = outcome.refusal()) {
        switch (*refused) {
            case MoneyRefusal::CannotOpen: return msg::cannotOpenSave();
            case MoneyRefusal::NothingToScan: return msg::moneySaveTooShort();
            case MoneyRefusal::NotFound: return msg::moneyNotFound();
            case MoneyRefusal::Unreadable: return msg::moneyUnreadable();
            case MoneyRefusal::BeyondRange: return msg::moneyBeyondRange();
            case MoneyRefusal::BadAmount: return msg::badMoneyAmount();
            case MoneyRefusal::TooLargeFor255: return msg::moneyTooLargeFor255();
            case MoneyRefusal::TooLargeFor65535: return msg::moneyTooLargeFor65535();
            case MoneyRefusal::TooMuch: return msg::moneyTooMuch();
        }
        // A value outside the listed refusals gives an empty Report.
        return {};
    }
    // Money has no window: a change since the scan is said in the main window's words.
    switch (*outcome.patched()) {
        case PatchResult::Written: return msg::moneyWritten();
        case PatchResult::Changed: return msg::saveChangedNothingWritten();
        // A place that is gone is told as an unreadable amount.
        case PatchResult::PlaceGone: return msg::moneyUnreadable();
        default: return msg::patch(*outcome.patched());
    }
}

Report compendiumReport(const CompendiumOutcome& outcome) {
    if (const CompendiumRefusal* refused = outcome.refusal()) {
        switch (*refused) {
            case CompendiumRefusal::NotChecked: return msg::compendiumNeedsCheck();
            case CompendiumRefusal::CannotOpen: return msg::compendiumCannotOpen();
            case CompendiumRefusal::CreatedFileRemoved: return msg::compendiumCreatedFileRemoved();
        }
        return {};
    }
    switch (*outcome.patched()) {
        case PatchResult::Written: return msg::compendiumFilled();
        // Failing to open, a change since the scan and a place that is gone all get the same
        // cannot-open message.
        case PatchResult::CannotOpen:
        case PatchResult::Changed:
        case PatchResult::PlaceGone: return msg::compendiumCannotOpen();
        case PatchResult::WriteFailed: return msg::compendiumWriteFailed();
        default: return msg::patch(*outcome.patched());
    }
}

}  // namespace

frmMain::frmMain(std::shared_ptr<Session> session, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), session_(std::move(session)), dialogs_(dialogs), places_(new GamePlaces(this)) {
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
    connect(mnuHistory, &QAction::triggered, this, &frmMain::mnuHistory_Click);
    connect(mnuBrowse, &QAction::triggered, this, &frmMain::mnuBrowse_Click);
    txtPath->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtPath, &QWidget::customContextMenuRequested, this, &frmMain::txtPath_ContextMenu);
    // The last-written tooltips are refreshed just before the list drops down, so they show the
    // current times.
    combNum->beforePopup([this] { describeSlotEntries(); });
    kit::setCancelButton(this, cmdExit);

    // The lambdas capture the shared session rather than the window, and store each protagonist
    // choice as soon as it changes.
    combName->onChoiceChanged([session = session_](int choice) { session->nameChoice = choice; });
    combPer->onChoiceChanged([session = session_](int choice) { session->attributeChoice = choice; });
    connect(combNum, &QComboBox::activated, this, &frmMain::combNum_Click);
    folderinput::attach(this, txtPath);
    // A folder picked from the list goes through pickFolder, the same path the recent menu uses.
    placesList_ = new PlacesList(txtPath, places_, [this](const QString& folder) { pickFolder(folder); });
    connect(mnuFind, &QAction::triggered, this, &frmMain::mnuFind_Click);
    connect(mnuRecent, &QMenu::aboutToShow, this, &frmMain::mnuRecent_Show);
    // Check answers that arrive while the recent menu is open rebuild it, so fail marks appear
    // without reopening it.
    connect(places_, &GamePlaces::recentChecked, this, [this] { if (mnuRecent->isVisible()) fillRecentMenu(); });

    txtPath->setFocus();
    txtPath->selectAll();
    kit::placeOver(this, nullptr);
}

void frmMain::buildControls() {
    auto* client = new QWidget(this);
    // The client area is 4785 by 3465 twips; the fixed size constraint at the end makes the window
    // follow it.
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
    // Raised above QLineEdit's default limit of 32767, so a long path is never cut short.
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

    // The commands stay disabled until a folder passes the check, which enables them.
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
    // No protagonist is chosen at start; requireProtagonist refuses until the player picks one.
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
    mnuHistory = mnuBackup->addAction(QStringLiteral("备份历史…"));
    mnuHistory->setObjectName(QStringLiteral("mnuHistory"));
    // Last, so the keys that reach the other two stay as they were.
    mnuFolder = menuBar()->addMenu(QStringLiteral("游戏目录"));
    mnuFolder->setObjectName(QStringLiteral("mnuFolder"));
    mnuFolder->setAccessibleName(mnuFolder->title());
    mnuBrowse = mnuFolder->addAction(QStringLiteral("浏览…"));
    mnuBrowse->setObjectName(QStringLiteral("mnuBrowse"));
    mnuBrowse->setShortcut(QKeySequence::Open);
    // Ctrl+O works from every control of the window, the menu closed.
    addAction(mnuBrowse);
    mnuRecent = mnuFolder->addMenu(QStringLiteral("最近的游戏目录"));
    mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    mnuRecent->setAccessibleName(mnuRecent->title());
    mnuFind = mnuFolder->addAction(QStringLiteral("查找已安装的游戏…"));
    mnuFind->setObjectName(QStringLiteral("mnuFind"));

    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void frmMain::setFocusOrder() {
    // Tab follows this array, each control linked to the next, whatever the controls' places on
    // screen.
    const QWidget* order[] = {txtPath, combNum, combPer,  cmdPer,  txtMoney,   cmdMoney, cmdFaBao,
                              cmdItem, combName, cmdName, cmdTest, cmdRecover, cmdExit,  cmdMon};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
}

void frmMain::setCommandsEnabled(bool enabled) {
    // Check and Exit are not in this list, so they stay enabled.
    for (QPushButton* b : {cmdRecover, cmdName, cmdMoney, cmdPer, cmdFaBao, cmdItem, cmdMon}) b->setEnabled(enabled);
}

void frmMain::tell(const Report& report) { kit::tell(dialogs_, this, report); }

bool frmMain::requireProtagonist(int choice) {
    // A choice of -1 means no protagonist has been picked.
    if (choice >= 0) return true;
    tell(msg::chooseProtagonistFirst());
    return false;
}

bool frmMain::requireSlot() {
    if (combNum->choice() < 0) {
        tell(msg::noSlotChosen());
        return false;
    }
    // withoutBackup is keyed by save path. Its flag, set in combNum_Click, is true when the save
    // was busy, and it picks the wording of the refusal.
    const auto missing = session_->withoutBackup.find(paths::savePath(session_->selection));
    if (missing == session_->withoutBackup.end()) return true;
    tell(msg::notBackedUp(slots_[static_cast<std::size_t>(combNum->choice())], missing->second));
    return false;
}

void frmMain::cmdTest_Click() {
    std::optional<int> slot;
    // The first check uses the text exactly as typed.
    bool found = checkGameFolder(session_->selection, txtPath->text().toStdString());
    // A save folder, or a file of the game, names the game folder that holds it.
    if (const auto game = found ? std::nullopt : folderinput::gameOf(txtPath->text())) {
        txtPath->setText(game->folder);
        slot = game->slot;
        found = checkGameFolder(session_->selection, game->folder.toStdString());
    }
    if (!found) {
        tell(msg::folderMissing());
        return;
    }
    tell(msg::folderFound());
    // Stored as an absolute path with native separators, so the same folder typed in different
    // ways gives one entry, in the same form as search hits.
    places_->remember(QDir::toNativeSeparators(QFileInfo(txtPath->text()).absoluteFilePath()));
    if (const std::string& store = session_->selection.StoreFolder; !store.empty())
        tell(msg::savesInVirtualStore(kit::fromUtf8(store)));
    if (const auto outside = foldersLeadingOutside(session_->selection); !outside.empty()) {
        QStringList names;
        for (const std::string& name : outside) names << kit::fromUtf8(name);
        tell(msg::foldersLeadOutside(names));
    }
    for (const RecoveryNote& note : recoverUnfinishedEdits(session_->selection)) {
        // A record that stays is told of once a run, not at every check.
        if (note.outcome == Recovery::Kept &&
            !toldKept_.insert(session_->selection.GameFolder + note.file).second)
            continue;
        tell(msg::recovery(note));
    }
    combNum->clear();
    combNum->withdraw();
    slots_ = listSlots(session_->selection);
    for (int n : slots_) combNum->addItem(msg::slotLabel(n));
    describeSlotEntries();
    // No slot is chosen after a check, so no backup is made until the player picks one.
    combNum->setCurrentIndex(-1);
    // Clears the money hint left from the previous game's slot.
    txtMoney->setPlaceholderText({});
    setCommandsEnabled(true);
    // A save file given for the game is chosen as a click in the list would.
    const auto entry = slot ? std::find(slots_.begin(), slots_.end(), *slot) : slots_.end();
    if (entry != slots_.end()) {
        const int index = static_cast<int>(entry - slots_.begin());
        combNum->setCurrentIndex(index);
        // Emitting activated runs combNum_Click exactly as a click would, so the chosen slot is
        // backed up too.
        emit combNum->activated(index);
    }
}

void frmMain::combNum_Click(int index) {
    // Rejects -1 and any index past slots_.
    if (index < 0 || index >= static_cast<int>(slots_.size())) return;
    const int slot = slots_[static_cast<std::size_t>(index)];
    const SlotChoice choice = chooseSlot(session_->selection, slot);
    // Until a choice backs the save up, nothing writes it.
    const files::Path save = paths::savePath(session_->selection);
    // Only BackedUp and SaveMissing lift the block. BackupFailed records false and Busy records
    // true, so later edits of that save are refused.
    if (choice == SlotChoice::BackedUp || choice == SlotChoice::SaveMissing)
        session_->withoutBackup.erase(save);
    else
        session_->withoutBackup[save] = choice == SlotChoice::Busy;
    switch (choice) {
        case SlotChoice::BackedUp: break;
        case SlotChoice::SaveMissing: tell(msg::saveMissing()); break;
        case SlotChoice::BackupFailed: tell(msg::backupFailed(slot)); break;
        case SlotChoice::BackupFailedOldKept: tell(msg::backupFailedOldKept(slot)); break;
        case SlotChoice::Busy: tell(msg::slotBusy(slot)); break;
    }
    showMoneyHint();
}

void frmMain::showMoneyHint() {
    // SaveMissing leaves SaveLength at 0, so no hint is shown for it.
    txtMoney->setPlaceholderText(session_->selection.SaveLength > 0 ? msg::moneyHint(currentMoney(session_->selection))
                                                                    : QString());
}

void frmMain::cmdRecover_Click() {
    // With no slot chosen, the button does nothing and says nothing.
    if (combNum->choice() < 0) return;
    switch (restoreSlot(session_->selection)) {
        case RestoreResult::NoBackup: tell(msg::noBackup()); break;
        case RestoreResult::Restored: tell(msg::restored()); break;
        case RestoreResult::Failed: tell(msg::restoreFailed()); break;
        // Busy is told in the words used for a busy patch.
        case RestoreResult::Busy: tell(msg::patch(PatchResult::Busy)); break;
        case RestoreResult::HeldOpen: tell(msg::restoreHeldOpen()); break;
        case RestoreResult::Denied: tell(msg::restoreDenied()); break;
    }
}

template <class Editor>
void frmMain::openEditor(QPointer<QWidget>& window) {
    kit::showOnce(window, [this] {
        // Each editor gets the shared session and the dialogs, and runs Form_Load before it is
        // handed back.
        auto* editor = new Editor(session_, dialogs_);
        editor->Form_Load();
        return editor;
    }, this);
}

void frmMain::cmdName_Click() {
    // The protagonist is checked before the slot; either check tells the player why it refused.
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
    // Refreshes the hint, so it shows the amount after the write.
    showMoneyHint();
}

void frmMain::cmdFaBao_Click() {
    if (!requireSlot()) return;
    openEditor<frmFaBao>(faBaoWindow_);
}

void frmMain::cmdItem_Click() {
    if (!requireSlot()) return;
    openEditor<frmItem>(itemWindow_);
}

void frmMain::describeSlotEntries() {
    // Stops at whichever is shorter, slots_ or the combo's entries.
    for (std::size_t i = 0; i < slots_.size() && i < static_cast<std::size_t>(combNum->count()); ++i) {
        // A copy, so the session's own chosen SaveFileName is not touched.
        SaveSelection entry = session_->selection;
        entry.SaveFileName = slotFileName(slots_[i]);
        const auto written = files::lastWritten(paths::savePath(entry));
        // A time that cannot be read gets the unknown-time message.
        const QString text = written ? msg::lastWritten(frmHistory::localTime(*written)) : msg::lastWrittenUnknown();
        combNum->setItemData(static_cast<int>(i), text, Qt::ToolTipRole);
        combNum->setItemData(static_cast<int>(i), text, Qt::AccessibleDescriptionRole);
    }
}

void frmMain::cmdMon_Click() {
    // Only into a checked game: a failed check must not leave a compendium,
    // or its history, beside the wrong files.
    if (!paths::saveFolder(session_->selection)) {
        tell(msg::compendiumNeedsCheck());
        return;
    }
    // Its bytes go into the history first, so the change can be undone there.
    if (keepCompendium(session_->selection) == CompendiumKept::Failed) {
        tell(msg::compendiumNotKept());
        return;
    }
    tell(compendiumReport(fillCompendium(session_->selection)));
}

QString frmMain::usageText() { return msg::usageText(); }

QString frmMain::creditsText() { return msg::creditsText(); }

void frmMain::mnuUse_Click() { dialogs_.showMessage(this, msg::usageTitle(), usageText(), Icon::Information); }

void frmMain::mnuMenber_Click() {
    dialogs_.showMessage(this, msg::creditsTitle(), creditsText(), Icon::None);
}

void frmMain::mnuOpenBackup_Click() {
    const SaveSelection& selection = session_->selection;
    // checkGameFolder sets GameFolder even when the check fails, so this only catches the case
    // where no check has been run at all.
    if (selection.GameFolder.empty()) {
        tell(msg::checkFolderFirst());
        return;
    }
    const QString folder = kit::fromUtf8(files::utf8FromPath(paths::backupFolder(selection)));
    if (!files::isFolder(paths::backupFolder(selection))) {
        tell(msg::noBackupFolderYet(folder));
        return;
    }
    if (!dialogs_.openFolder(folder))
        tell(msg::cannotShowBackupFolder(folder));
}

void frmMain::mnuBrowse_Click() {
    // The chooser opens where the box points, when that is a folder.
    const QString typed = txtPath->text();
    // The chooser starts in the typed folder only if it is an existing folder; otherwise the
    // dialog picks its own start.
    const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QString();
    const QString chosen = dialogs_.chooseFolder(this, msg::chooseGameFolderTitle(), start);
    // An empty result means the player cancelled the dialog.
    if (chosen.isEmpty()) return;
    folderinput::fillAndCheck(txtPath, cmdTest, chosen);
}

void frmMain::mnuFind_Click() { placesList_->search(); }

void frmMain::pickFolder(const QString& folder) { folderinput::fillAndCheck(txtPath, cmdTest, folder); }

void frmMain::mnuRecent_Show() {
    // Each time the menu is shown the folders are checked again; their answers rebuild it through
    // the recentChecked connection.
    places_->checkRecent();
    fillRecentMenu();
}

void frmMain::fillRecentMenu() {
    mnuRecent->clear();
    const QStringList recent = places_->recent();
    bool anyFails = false;
    for (const QString& folder : recent) {
        const bool fails = places_->failed(folder);
        anyFails = anyFails || fails;
        QString text = fails ? folder + msg::placeFails() : folder;
        // Each & is doubled so the menu shows it instead of taking it as a shortcut mark: "A&B"
        // shows as A&B.
        QAction* entry = mnuRecent->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The bare folder is captured, not the text with the fail mark.
        connect(entry, &QAction::triggered, this, [this, folder] { pickFolder(folder); });
    }
    if (recent.isEmpty()) mnuRecent->addAction(QStringLiteral("（没有）"))->setEnabled(false);
    mnuRecent->addSeparator();
    QAction* forgetFailing = mnuRecent->addAction(QStringLiteral("移除找不到存档的目录"));
    forgetFailing->setObjectName(QStringLiteral("mnuForgetFailing"));
    forgetFailing->setEnabled(anyFails);
    connect(forgetFailing, &QAction::triggered, this, [this] {
        // recent() returns a copy, so each forget changes the stored list and not the one being
        // walked.
        for (const QString& folder : places_->recent())
            if (places_->failed(folder)) places_->forget(folder);
    });
    QAction* forgetAll = mnuRecent->addAction(QStringLiteral("清空列表"));
    forgetAll->setObjectName(QStringLiteral("mnuForgetAll"));
    forgetAll->setEnabled(!recent.isEmpty());
    connect(forgetAll, &QAction::triggered, places_, &GamePlaces::forgetAll);
}

void frmMain::txtPath_ContextMenu(const QPoint& at) {
    std::unique_ptr<QMenu> menu(txtPath->createStandardContextMenu());
    // value(0) gives null for a menu with no actions, and inserting before null appends at the
    // end.
    QAction* first = menu->actions().value(0);
    menu->insertAction(first, mnuBrowse);
    menu->insertMenu(first, mnuRecent);
    menu->insertAction(first, mnuFind);
    menu->insertSeparator(first);
    menu->exec(txtPath->mapToGlobal(at));
}

void frmMain::mnuHistory_Click() {
    if (!requireSlot()) return;
    // The combo's choice is an index into slots_, and requireSlot has already ruled out -1.
    const int slot = slots_[static_cast<std::size_t>(combNum->choice())];
    // An open window shows the slot chosen now, read afresh.
    if (auto* open = qobject_cast<frmHistory*>(historyWindow_.data())) open->showSlot(slot);
    kit::showOnce(historyWindow_, [this, slot] { return new frmHistory(session_, dialogs_, slot); });
}
