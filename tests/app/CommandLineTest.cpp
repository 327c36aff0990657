/*
 * Feeds parseCommandLine a table of argument lists and checks, for each one, the action chosen,
 * the single folder kept, and that an error text is set exactly when the action is Error. A second
 * test checks that the error names the argument at fault.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ReadsOptionsInOrderAndOneFolder) {
    struct Case {
        QStringList arguments;
        Action action;
        std::optional<QString> folder;
    };
    // The rows pin down the rules. The first option decides, so help before an unknown option wins
    // but an unknown option before help is an error. After "--" every argument is a folder, and a
    // second folder is an error.
    const Case cases[] = {
        {{}, Action::Run, std::nullopt},
        {{"/游戏 目录"}, Action::Run, "/游戏 目录"},
        {{"-"}, Action::Run, "-"},
        {{"--", "-v"}, Action::Run, "-v"},
        {{"--", "--"}, Action::Run, "--"},
        {{"-h"}, Action::Help, std::nullopt},
        {{"--help", "--bogus"}, Action::Help, std::nullopt},
        {{"/a", "--version"}, Action::Version, std::nullopt},
        {{"-v", "--help"}, Action::Version, std::nullopt},
        {{"--bogus", "--help"}, Action::Error, std::nullopt},
        {{"-platform", "offscreen"}, Action::Error, std::nullopt},
        {{"/a", "/b"}, Action::Error, std::nullopt},
        {{"--", "/a", "/b"}, Action::Error, std::nullopt},
    };
    for (const Case& c : cases) {
        const CommandLine command = parseCommandLine(c.arguments);
        const std::string shown = c.arguments.join(' ').toStdString();
        EXPECT_EQ(command.action, c.action) << shown;
        EXPECT_EQ(command.folder, c.folder) << shown;
        EXPECT_EQ(command.error.isEmpty(), c.action != Action::Error) << shown;
    }
}

TEST(CommandLine, ErrorsNameTheirArgument) {
    EXPECT_TRUE(parseCommandLine({"--bogus"}).error.contains(QStringLiteral("--bogus")));
}

}  // namespace
