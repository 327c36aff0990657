#pragma once
// What the program is asked on its command line: --help and --version, as
// desktop programs answer them (before any window, so without a display), and
// at most one game folder to fill in and check at start-up, which lets the
// desktop entry open a folder.

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::optional<QString> folder;  // Run: the path given, as given
    QString error;                  // Error: what was wrong
};

// `arguments` leaves out the program's own name. Options are read in order up
// to "--"; the first of --help and --version wins.
[[nodiscard]] CommandLine parseCommandLine(const QStringList& arguments);

[[nodiscard]] QString helpText();
[[nodiscard]] QString versionText();

// Prints the answer to Help, Version or Error and gives the exit status.
[[nodiscard]] int answerCommandLine(const CommandLine& command);
