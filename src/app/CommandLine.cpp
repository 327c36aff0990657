#include "app/CommandLine.h"

#include <cstdio>

#ifndef SAVEEDITOR_VERSION
#error "SAVEEDITOR_VERSION is set by the build"
#endif

namespace {

constexpr int kUsageError = 2;

bool isOption(const QString& argument) { return argument.size() > 1 && argument.startsWith(QLatin1Char('-')); }

CommandLine failure(const QString& error) { return {CommandLine::Action::Error, std::nullopt, error}; }

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine command;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && isOption(argument)) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
                return {CommandLine::Action::Help, std::nullopt, {}};
            } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
                return {CommandLine::Action::Version, std::nullopt, {}};
            } else {
                return failure(QStringLiteral("未知选项 / unknown option: %1").arg(argument));
            }
        } else if (command.folder) {
            return failure(QStringLiteral("只能给出一个游戏目录 / only one game folder may be given"));
        } else {
            command.folder = argument;
        }
    }
    return command;
}

QString helpText() {
    return QStringLiteral(
        "用法：save-editor [选项] [游戏目录]\n"
        "Usage: save-editor [OPTION] [GAME_FOLDER]\n"
        "\n"
        "Quen剑三存档文件全功能修改器：修改游戏存档中的金钱、主角能力与姓名、法宝经验值和道具。\n"
        "A save-game editor: money, a protagonist's attributes and name, magic treasures and items.\n"
        "\n"
        "给出游戏目录（或其中的一个文件）时，启动后即填入并检查该目录，如同按下“检查”。\n"
        "Given a game folder (or a file in it), the editor fills it in and checks it at start-up,\n"
        "as pressing 检查 does.\n"
        "\n"
        "  -h, --help     显示本帮助 / show this help\n"
        "  -v, --version  显示版本 / show the version\n");
}

QString versionText() { return QStringLiteral("save-editor " SAVEEDITOR_VERSION "\n"); }

int answerCommandLine(const CommandLine& command) {
    switch (command.action) {
        case CommandLine::Action::Help: std::fputs(helpText().toLocal8Bit().constData(), stdout); return 0;
        case CommandLine::Action::Version: std::fputs(versionText().toLocal8Bit().constData(), stdout); return 0;
        case CommandLine::Action::Error:
            std::fprintf(stderr, "save-editor: %s\n%s\n", command.error.toLocal8Bit().constData(),
                         "用 --help 查看用法 / Try 'save-editor --help'.");
            return kUsageError;
        case CommandLine::Action::Run: break;
    }
    return 0;
}
