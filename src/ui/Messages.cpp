/*
 * Builds every text the editor shows. A Report pairs a text with an error or information icon for
 * kit::tell, while plain QStrings serve as titles, prompts, list captions and command-line output.
 * patch and recovery turn result enums into messages, and Written, None and Discarded give the
 * empty report. Message boxes break lines with QChar(13); the command-line texts use "\n". The
 * build must define SAVEEDITOR_VERSION as a string literal, which versionText splices in.
 */
#include "ui/Messages.h"

#ifndef SAVEEDITOR_VERSION
#error "SAVEEDITOR_VERSION is set by the build"
#endif

namespace msg {

namespace {
using Icon = Dialogs::Icon;

// Every error-style Report is built through this helper, and every informational one through info
// below.
Report error(const QString& text) { return {text, Icon::Error}; }
Report info(const QString& text) { return {text, Icon::Information}; }
}  // namespace

Report noSlotChosen() { return error(QStringLiteral("没有存档被选择！")); }
Report chooseProtagonistFirst() { return info(QStringLiteral("请先选择主角吧！")); }

Report folderMissing() { return error(QStringLiteral("未找到存档文件目录！请确认路径是否正确。")); }
Report folderFound() { return info(QStringLiteral("路径正确！")); }

// QChar(13) is the line break the message boxes use throughout this file.
Report savesInVirtualStore(const QString& folder) {
    // The folder on a line of its own, so a long path breaks nowhere inside the sentence.
    return info(QStringLiteral("Windows把游戏写入的存档另存在另一个目录中，游戏读取的是那里的存档。"
                               "修改器也将在那里修改、备份和恢复存档：") +
                QChar(13) + folder);
}

// The names are joined with 、, so {"A","B"} gives "A、B指向游戏目录之外…".
Report foldersLeadOutside(const QStringList& names) {
    return error(names.join(QStringLiteral("、")) +
                 QStringLiteral("指向游戏目录之外，修改器不会在那里写入！请把它换成游戏目录中的普通目录。"));
}

Report saveMissing() { return error(QStringLiteral("未能找到该存档文件！")); }
// slotLabel(3) gives "存档3"; the slot messages below embed it.
QString slotLabel(int slot) { return QStringLiteral("存档%1").arg(slot); }

Report backupFailed(int slot) {
    // Both %1 markers take the same argument, so backupFailed(3) names 存档3 twice: once as the file
    // that failed, once as the slot to choose again.
    return error(QStringLiteral("未能备份%1，备份之前不能修改它！请确认游戏目录可以写入，再重新选择%1。")
                     .arg(slotLabel(slot)));
}

Report backupFailedOldKept(int slot) {
    return error(QStringLiteral("未能备份%1，备份之前不能修改它！原有的备份仍在。请确认游戏目录可以写入，再重新选择%1。")
                     .arg(slotLabel(slot)));
}

Report slotBusy(int slot) {
    return error(QStringLiteral("%1正被另一个程序使用，未能备份，备份之前不能修改它！请稍后重新选择%1。")
                     .arg(slotLabel(slot)));
}

// busy picks the text; both name the slot twice through the same single arg.
Report notBackedUp(int slot, bool busy) {
    return error((busy ? QStringLiteral("选择%1时它正被另一个程序使用，没有备份，未做任何修改！请稍后重新选择%1。")
                       : QStringLiteral("选择%1时未能备份，未做任何修改！请确认游戏目录可以写入，再重新选择%1。"))
                     .arg(slotLabel(slot)));
}

Report noBackup() { return info(QStringLiteral("没有该位置记录的备份！")); }
Report restored() { return info(QStringLiteral("恢复成功！")); }
Report restoreFailed() { return error(QStringLiteral("未能成功恢复！")); }

Report restoreHeldOpen() { return error(QStringLiteral("未能成功恢复！存档正被另一个程序（可能是游戏）打开，存档保持原样。请先退出游戏，再试一次。")); }

Report restoreDenied() { return error(QStringLiteral("未能成功恢复！不能在存档所在的目录中写入，存档保持原样。请把游戏目录移出“Program Files”，或以管理员身份运行修改器。")); }

Report checkFolderFirst() { return info(QStringLiteral("请先键入游戏目录并按“检查”按钮。")); }

QString chooseGameFolderTitle() { return QStringLiteral("选择游戏安装目录"); }
QString placeFails() { return QStringLiteral("（找不到存档目录）"); }
QString searchInstalled() { return QStringLiteral("查找已安装的游戏…"); }
// searching(2, 5) reads "正在查找（2/5），Esc 停止".
QString searching(int done, int total) { return QStringLiteral("正在查找（%1/%2），Esc 停止").arg(done).arg(total); }
QString nothingFound() { return QStringLiteral("未找到已安装的游戏"); }

// The path on a line of its own, where the player can select and copy it.
Report noBackupFolderYet(const QString& folder) {
    return info(QStringLiteral("还没有备份目录，选择存档时修改器会建立它：") + QChar(13) + folder);
}

Report cannotShowBackupFolder(const QString& folder) {
    return error(QStringLiteral("未能打开备份目录！请在文件管理器中打开它：") + QChar(13) + folder);
}

Report moneyWritten() { return info(QStringLiteral("修改成功！")); }
Report moneyNotFound() { return error(QStringLiteral("未能发现保存金钱的地址！")); }
Report moneySaveTooShort() { return error(QStringLiteral("存档文件太短，未能发现保存金钱的地址！")); }

Report moneyTooLargeFor255() {
    return error(QStringLiteral("数值太大了！您只有在当前金钱大于255后才能改至255以上数值。"));
}

Report moneyTooLargeFor65535() {
    return error(QStringLiteral("数值太大了！您只有在当前金钱大于65535后才能改至65535以上数值。"));
}

Report moneyTooMuch() { return info(QStringLiteral("这么多钱您怎么花得完呀！")); }
Report moneyBeyondRange() { return info(QStringLiteral("您的金钱已超过16777215，无法再修改！")); }
Report badMoneyAmount() { return error(QStringLiteral("请输入0至16777215之间的金钱数值！")); }

Report moneyUnreadable() { return error(QStringLiteral("未能读取金钱数值，未做任何修改！存档文件可能已被改动。")); }

QString moneyHint(std::optional<std::int64_t> money) {
    // An empty optional gives the not-found text; a value of 1200 gives "存档中现有金钱1200".
    return money ? QStringLiteral("存档中现有金钱%1").arg(*money) : QStringLiteral("未能在存档中找到金钱");
}

Report compendiumFilled() { return info(QStringLiteral("神魔异事录修改成功！")); }
Report compendiumCannotOpen() {
    return error(QStringLiteral("无法打开或建立Fame.dat，未做任何修改！请确认游戏目录可以写入。"));
}

Report compendiumCreatedFileRemoved() {
    return error(QStringLiteral("写入Fame.dat失败，新建的文件已删除，未做任何修改！请确认游戏目录可以写入。"));
}

Report compendiumWriteFailed() {
    return error(QStringLiteral("写入Fame.dat失败，未做任何修改！请确认游戏目录可以写入，再试一次。"));
}

Report compendiumNeedsCheck() {
    return error(QStringLiteral("未找到存档文件目录，未做任何修改！请先键入游戏目录并按“检查”按钮。"));
}

Report cannotOpenSave() { return error(QStringLiteral("无法打开存档文件！请重新检查游戏目录并选择存档。")); }
Report attributesNotFound() { return error(QStringLiteral("无法找到各能力值保存地址！")); }
Report levelNotFound() { return error(QStringLiteral("无法确定等级的储存位置！")); }

Report attributesUnreadable() { return error(QStringLiteral("未能读取各能力值，未做任何修改！存档文件可能已被改动。")); }

Report lowExperience() { return info(QStringLiteral("数值小于256出错的几率会很高！")); }

Report numberOutOfRange(const QString& field, std::int64_t min, std::int64_t max) {
    // The three args fill %1..%3 in order: numberOutOfRange("等级", 1, 99) reads "等级应为1至99之间的整数！".
    return error(QStringLiteral("%1应为%2至%3之间的整数！").arg(field).arg(min).arg(max));
}

Report nameBlockNotFound() { return error(QStringLiteral("未能发现姓名保存的地址！")); }
Report treasuresNotFound() { return error(QStringLiteral("未能发现法宝数据！没有可以修改的法宝。")); }
Report itemStartNotFound() { return error(QStringLiteral("无法定位道具起始位置！")); }
Report itemEndNotFound() { return error(QStringLiteral("无法定位道具终止位置！")); }
Report chooseItemRowFirst() { return info(QStringLiteral("请先在列表中选择要修改的道具！")); }

namespace {
QString askFor(const QString& protagonist, const QString& what) {
    // askExperience("X") gives "请输入X的经验值："; only that prompt ends with a colon.
    return QStringLiteral("请输入") + protagonist + QStringLiteral("的") + what;
}
}  // namespace

QString askExperience(const QString& protagonist) { return askFor(protagonist, QStringLiteral("经验值：")); }
QString askLevel(const QString& protagonist) { return askFor(protagonist, QStringLiteral("等级数")); }
QString askMaxSpirit(const QString& protagonist) { return askFor(protagonist, QStringLiteral("最大灵力值")); }
QString askMaxStamina(const QString& protagonist) { return askFor(protagonist, QStringLiteral("最大体力值")); }
QString askStrength(const QString& protagonist) { return askFor(protagonist, QStringLiteral("力量值")); }

Report saveChangedNothingWritten() { return error(QStringLiteral("存档文件已被改动，未做任何修改！")); }

Report saveWriteFailed() { return error(QStringLiteral("写入存档文件失败，未做任何修改！")); }

Report patch(PatchResult result) {
    switch (result) {
        // Written maps to the empty report; finish reports only the other results.
        case PatchResult::Written: return {};
        case PatchResult::CannotOpen:
            return error(QStringLiteral("无法打开存档文件，未做任何修改！请重新检查游戏目录并选择存档。"));
        case PatchResult::Changed:
            return error(QStringLiteral("存档文件在本窗口打开后已被改动（例如单击了“恢复”），未做任何修改！"
                                        "请关闭本窗口后重新打开。"));
        // PlaceGone and WriteFailed reuse the general texts rather than patch-specific ones.
        case PatchResult::PlaceGone: return saveChangedNothingWritten();
        case PatchResult::WriteFailed: return saveWriteFailed();
        case PatchResult::Busy: return error(QStringLiteral("存档正被另一个程序使用，未做任何修改！请稍后再试。"));
        case PatchResult::NoJournal:
            return error(QStringLiteral("无法在备份目录中记下这次修改，未做任何修改！请确认游戏目录可以写入。"));
        case PatchResult::Recovered:
            return error(QStringLiteral("上次对存档的修改没有完成，已把存档还原，这次未做任何修改！请再试一次。"));
        case PatchResult::JournalKept:
            return error(QStringLiteral("上次对存档的修改没有完成，存档此后又被改动过，未做任何修改！请重新检查游戏目录。"));
        case PatchResult::RollbackFailed:
            return error(QStringLiteral("写入存档文件失败，也未能还原已写入的部分！请先不要用游戏读取该存档，"
                                        "重新检查游戏目录时修改器会再次还原它。"));
        case PatchResult::Linked:
            return error(QStringLiteral("这个文件在别处还有一个名字（硬链接），写入会同时改动别处的文件，未做任何修改！"));
        case PatchResult::Unread:
            return error(QStringLiteral("修改器出错，要写入的位置不在读取过的范围内，未做任何修改！"));
        case PatchResult::HeldOpen: return error(QStringLiteral("存档正被另一个程序（可能是游戏）打开，未做任何修改！请先退出游戏，再试一次。"));
        case PatchResult::ReadOnly: return error(QStringLiteral("存档文件是只读的，未做任何修改！请在文件属性中取消“只读”后再试一次。"));
        case PatchResult::Denied: return error(QStringLiteral("不能在存档所在的目录中写入，未做任何修改！请把游戏目录移出“Program Files”，或以管理员身份运行修改器。"));
    }
    // Reached only for a value outside the enumerators.
    return {};
}

Report recovery(const RecoveryNote& note) {
    const QString name = QString::fromStdString(note.file);
    // A file counts as a slot's save by its ".sav" suffix, in any letter case.
    const bool slot = name.endsWith(QStringLiteral(".sav"), Qt::CaseInsensitive);
    // "3.sav" is slot 3's file: "存档3（Save/3.sav）"; any other file by its name.
    const QString file = slot ? QStringLiteral("存档%1（%2%3%4）")
                                    .arg(name.chopped(4), QString::fromStdString(std::string(paths::kSaveFolder)),
                                         QChar(paths::kSeparator), name)
                              : name;
    // For 3.sav this is the backup folder, the separator, then "3.sav.journal"; SetAside's text
    // appends ".stale" to it.
    const QString journal = QString::fromStdString(std::string(paths::kBackupFolder)) + QChar(paths::kSeparator) +
                            name + QStringLiteral(".journal");
    switch (note.outcome) {
        case Recovery::None:
        // Neither outcome produces a message; RolledBack is the only informational one, and every
        // other outcome is an error.
        case Recovery::Discarded: return {};
        case Recovery::Stale:
            return error(QStringLiteral("%1在上次未完成的修改之后已被重新写过，那次修改没有还原，未做任何修改！"
                                        "那次修改的记录%2只用于还原，确认%1无误后可以删除它。").arg(file, journal));
        case Recovery::SetAside:
            return error(QStringLiteral("%1在上次未完成的修改之后已被重新写过，那次修改没有还原，未做任何修改！"
                                        "那次修改的记录已改名为%2.stale，不再使用，可以删除。").arg(file, journal));
        case Recovery::Linked:
            return error(QStringLiteral("上次对%1的修改没有完成，但它在别处还有一个名字（硬链接），没有还原，未做任何修改！"
                                        "请先去掉别处的名字，再重新检查。").arg(file));
        case Recovery::RolledBack:
            return info(QStringLiteral("上次对%1的修改没有完成，已把它还原。").arg(file));
        case Recovery::Kept:
            return error(QStringLiteral("上次对%1的修改没有完成，它此后又被改动过，无法还原！那次修改的记录%2"
                                        "只用于还原，确认%1无误后可以删除它。").arg(file, journal));
        case Recovery::Failed:
            return error(QStringLiteral("上次对%1的修改没有完成，未能还原它！请确认游戏目录可以写入，再重新检查。").arg(file));
        case Recovery::Busy: return error(QStringLiteral("%1正被另一个程序使用，请稍后重新检查。").arg(file));
    }
    // Reached only for an outcome outside the enumerators.
    return {};
}

QString usageTitle() { return QStringLiteral("使用方法"); }

QString usageText() {
    const QChar br(13);
    // br + br leaves a blank line after the opening paragraph. The next three literals are joined
    // with no break, so they show as one paragraph.
    return QStringLiteral("本修改器在游戏1.0零售版上测试通过。修改之前请先关闭游戏。如果您在使用中发现错误，请告诉我们。") +
           br + br +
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

QString creditsTitle() { return QStringLiteral("Quen剑三修改器制作成员介绍"); }

QString creditsText() {
    const QChar br(13);
    // Uses the same QChar(13) breaks, with a blank line before the thanks.
    return QStringLiteral("存档分析：存档修改小组") + br + QStringLiteral("程序设计：存档修改小组") + br +
           QStringLiteral("测试：热心的玩家们") + br + br + QStringLiteral("感谢所有报告错误的朋友！");
}

QString helpText() {
    // Meant for the terminal, hence "\n" line ends; the Chinese and English lines alternate.
    return QStringLiteral(
        "用法：save-editor [选项] [游戏目录]\n"
        "Usage: save-editor [OPTION] [GAME_FOLDER]\n"
        "\n"
        "Quen剑三存档文件全功能修改器：修改游戏存档中的金钱、主角能力与姓名、法宝经验值和道具，\n"
        "以及游戏的神魔异事录。修改之前请先关闭游戏。\n"
        "A save-game editor: money, a protagonist's attributes and name, magic treasures and items,\n"
        "and the game's monster compendium. Close the game first.\n"
        "\n"
        "给出游戏目录、其中的Save目录或其中的一个文件时，启动后即填入并检查游戏目录，如同按下“检查”；\n"
        "给出存档文件（如Save/3.sav）时还会选择该存档。\n"
        "Given a game folder, its Save folder or a file in either, the editor fills in the game folder\n"
        "and checks it at start-up, as pressing 检查 does; a save file (Save/3.sav) also chooses its slot.\n"
        "\n"
        "  -h, --help     显示本帮助 / show this help\n"
        "  -v, --version  显示版本 / show the version\n");
}

// Adjacent literals concatenate at compile time, so the build must define the macro as a string
// literal; the #error above stops the build when it is missing.
QString versionText() { return QStringLiteral("save-editor " SAVEEDITOR_VERSION "\n"); }
QString unknownOption(const QString& option) { return QStringLiteral("未知选项 / unknown option: %1").arg(option); }
QString oneFolderOnly() { return QStringLiteral("只能给出一个游戏目录 / only one game folder may be given"); }
QString tryHelp() { return QStringLiteral("用 --help 查看用法 / Try 'save-editor --help'."); }

// %1 is the program's own name, filled into the suggested xvfb-run command line.
QString noDisplay(const QString& program) {
    return QStringLiteral("没有图形界面，无法显示修改器窗口。\n"
                          "No display found: this program needs a desktop to show its window.\n"
                          "On a machine without one, run it under a virtual display:\n"
                          "    xvfb-run -a %1\n").arg(program);
}

QString qtTextsMissing() { return QStringLiteral("Qt's Chinese translation did not load: its buttons stay English.\n"); }

Report compendiumNotKept() {
    return error(QStringLiteral("未能在备份目录中保留Fame.dat文件！神魔异事录没有被修改，请确认游戏目录可以写入。"));
}

// The given time text follows the fixed prefix, as in "最后保存于" + when.
QString lastWritten(const QString& when) { return QStringLiteral("最后保存于") + when; }

QString lastWrittenUnknown() { return QStringLiteral("未能读取保存时间"); }

}  // namespace msg
