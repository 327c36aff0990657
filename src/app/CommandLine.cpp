/*
 * Turns the program's arguments into a CommandLine and answers the actions that need no window.
 * parseCommandLine reads arguments in order and returns at the first help, version or error, so
 * later arguments are never looked at. answerCommandLine then prints help or version to stdout
 * with status 0, or the error and a hint to stderr with status 2.
 */
#include "app/CommandLine.h"

#include <cstdio>

#include "ui/Messages.h"

namespace {

constexpr int kUsageError = 2;

// A lone "-" is not an option, so it is taken as the folder.
bool isOption(const QString& argument) { return argument.size() > 1 && argument.startsWith(QLatin1Char('-')); }

CommandLine failure(const QString& error) { return {CommandLine::Action::Error, std::nullopt, error}; }

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine command;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // After "--", an argument such as "-x" is taken as the folder rather than as an option.
        if (!optionsEnded && isOption(argument)) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
                return {CommandLine::Action::Help, std::nullopt, {}};
            } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
                return {CommandLine::Action::Version, std::nullopt, {}};
            } else {
                return failure(msg::unknownOption(argument));
            }
        } else if (command.folder) {
            return failure(msg::oneFolderOnly());
        } else {
            command.folder = argument;
        }
    }
    return command;
}

QString helpText() { return msg::helpText(); }

QString versionText() { return msg::versionText(); }

int answerCommandLine(const CommandLine& command) {
    switch (command.action) {
        case CommandLine::Action::Help: std::fputs(helpText().toLocal8Bit().constData(), stdout); return 0;
        case CommandLine::Action::Version: std::fputs(versionText().toLocal8Bit().constData(), stdout); return 0;
        case CommandLine::Action::Error:
            std::fprintf(stderr, "save-editor: %s\n%s\n", command.error.toLocal8Bit().constData(),
                         msg::tryHelp().toLocal8Bit().constData());
            return kUsageError;
        // Run prints nothing; the caller goes on to start the program.
        case CommandLine::Action::Run: break;
    }
    return 0;
}
