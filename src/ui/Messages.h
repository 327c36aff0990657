#pragma once
// Every text the program shows the player in a message box, a prompt or on
// its command line, one function per outcome, so that a word changes in one
// place. The captions of controls stay with their window's layout. Windows
// turn their own outcome into one of these; none writes a message itself.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "savefile/Journal.h"
#include "savefile/SavePatch.h"
#include "ui/Dialogs.h"

// The title of every message box and prompt.
inline const QString kMessageTitle = QStringLiteral("Quen剑三修改器");

namespace kit {
// A message to show, or nothing (an empty text) where the outcome is silent.
struct Report {
    QString text;
    Dialogs::Icon icon = Dialogs::Icon::Error;
};
}  // namespace kit

namespace msg {

using kit::Report;

// The main window's gates.
[[nodiscard]] Report noSlotChosen();
[[nodiscard]] Report chooseProtagonistFirst();

// The folder check, the slot choice and restore.
[[nodiscard]] Report folderMissing();
[[nodiscard]] Report folderFound();
// Windows keeps the game's saves in the player's VirtualStore `folder`.
[[nodiscard]] Report savesInVirtualStore(const QString& folder);
[[nodiscard]] Report foldersLeadOutside(const QStringList& names);
[[nodiscard]] Report saveMissing();
// The slot as the list names it: "存档3".
[[nodiscard]] QString slotLabel(int slot);
[[nodiscard]] Report backupFailed(int slot);
[[nodiscard]] Report backupFailedOldKept(int slot);
[[nodiscard]] Report slotBusy(int slot);
// An edit refused because the slot's last choice made no backup; `busy`:
// another program was writing the save then.
[[nodiscard]] Report notBackedUp(int slot, bool busy);
[[nodiscard]] Report noBackup();
[[nodiscard]] Report restored();
[[nodiscard]] Report restoreFailed();
[[nodiscard]] Report restoreHeldOpen();
[[nodiscard]] Report restoreDenied();

// The menu 备份 → 打开备份目录.
[[nodiscard]] Report checkFolderFirst();
[[nodiscard]] Report noBackupFolderYet(const QString& folder);
[[nodiscard]] Report cannotShowBackupFolder(const QString& folder);

// Finding the game folder: the folder chooser's title; the rows of the
// places list under the folder box.
[[nodiscard]] QString chooseGameFolderTitle();
// After a recent folder that no longer passes the check.
[[nodiscard]] QString placeFails();
[[nodiscard]] QString searchInstalled();
[[nodiscard]] QString searching(int done, int total);
[[nodiscard]] QString nothingFound();

// The compendium's copy in the history; the slot list's times.
[[nodiscard]] Report compendiumNotKept();
[[nodiscard]] QString lastWritten(const QString& when);
[[nodiscard]] QString lastWrittenUnknown();

// Money.
[[nodiscard]] Report moneyWritten();
[[nodiscard]] Report moneyNotFound();
// The save is too short for the window the money block is sought in.
[[nodiscard]] Report moneySaveTooShort();
[[nodiscard]] Report moneyTooLargeFor255();
[[nodiscard]] Report moneyTooLargeFor65535();
[[nodiscard]] Report moneyTooMuch();
[[nodiscard]] Report moneyBeyondRange();
[[nodiscard]] Report badMoneyAmount();
[[nodiscard]] Report moneyUnreadable();
// The money box's hint: the save's money, or that none was found.
[[nodiscard]] QString moneyHint(std::optional<std::int64_t> money);

// The compendium.
[[nodiscard]] Report compendiumFilled();
[[nodiscard]] Report compendiumCannotOpen();
[[nodiscard]] Report compendiumCreatedFileRemoved();
[[nodiscard]] Report compendiumWriteFailed();
[[nodiscard]] Report compendiumNeedsCheck();

// The editors' loads.
[[nodiscard]] Report cannotOpenSave();
[[nodiscard]] Report attributesNotFound();
[[nodiscard]] Report levelNotFound();
[[nodiscard]] Report attributesUnreadable();
[[nodiscard]] Report lowExperience();
[[nodiscard]] Report numberOutOfRange(const QString& field, std::int64_t min, std::int64_t max);
[[nodiscard]] Report nameBlockNotFound();
[[nodiscard]] Report treasuresNotFound();
[[nodiscard]] Report itemStartNotFound();
[[nodiscard]] Report itemEndNotFound();
[[nodiscard]] Report chooseItemRowFirst();

// The attribute editor's five prompts, for the protagonist named.
[[nodiscard]] QString askExperience(const QString& protagonist);
[[nodiscard]] QString askLevel(const QString& protagonist);
[[nodiscard]] QString askMaxSpirit(const QString& protagonist);
[[nodiscard]] QString askMaxStamina(const QString& protagonist);
[[nodiscard]] QString askStrength(const QString& protagonist);

// What each outcome of a write says; Written says nothing.
[[nodiscard]] Report patch(PatchResult result);
// The save shrank below a place to write: nothing was written.
[[nodiscard]] Report saveChangedNothingWritten();
// A write failed; the save is as it was.
[[nodiscard]] Report saveWriteFailed();
// What the folder check says of an unfinished edit it found.
[[nodiscard]] Report recovery(const RecoveryNote& note);

// The help menu's two boxes: their titles and texts.
[[nodiscard]] QString usageTitle();
[[nodiscard]] QString usageText();
[[nodiscard]] QString creditsTitle();
[[nodiscard]] QString creditsText();

// The command line's words.
[[nodiscard]] QString helpText();
[[nodiscard]] QString versionText();
[[nodiscard]] QString unknownOption(const QString& option);
[[nodiscard]] QString oneFolderOnly();
[[nodiscard]] QString tryHelp();
// No display to show the window on; `program` is how the program was started.
[[nodiscard]] QString noDisplay(const QString& program);
[[nodiscard]] QString qtTextsMissing();

}  // namespace msg
