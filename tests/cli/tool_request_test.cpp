// The first word of the tool's command line: the tool's own --help and
// --version, a command of the table whose row the command then reads its
// arguments by, or a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/args/tool_request.h"

namespace mvprot::test {
namespace {

using cli::args::ToolAction;

TEST(ToolRequest, TheFirstWordIsTheToolsOwnOptionACommandOrAUsageError) {
    struct Case {
        std::vector<std::string> args;
        ToolAction action;
        const char* command;  // the row's name for kCommand, else null
        const char* error;    // the usage error, "" for none
    };
    const Case cases[] = {
        {{}, ToolAction::kCommand, nullptr, "no command given"},
        {{"--help"}, ToolAction::kHelp, nullptr, ""},
        {{"-h"}, ToolAction::kHelp, nullptr, ""},
        {{"help", "text"}, ToolAction::kHelp, nullptr, ""},
        {{"--version"}, ToolAction::kVersion, nullptr, ""},
        {{"--version", "x.dmp"}, ToolAction::kVersion, nullptr, "--version takes no operand"},
        {{"text", "--bogus"}, ToolAction::kCommand, "text", ""},
        {{"summary"}, ToolAction::kCommand, "summary", ""},
        {{"export", "--help"}, ToolAction::kCommand, "export", ""},
        {{"history", "nonsense"}, ToolAction::kCommand, "history", ""},
        {{"hsitory"}, ToolAction::kCommand, nullptr, "unknown command \"hsitory\"; did you mean \"history\"?"},
        {{"--verison"}, ToolAction::kCommand, nullptr, "unknown command \"--verison\"; did you mean \"--version\"?"},
        {{"-x"}, ToolAction::kCommand, nullptr, "unknown command \"-x\""},
        {{"Text"}, ToolAction::kCommand, nullptr, "unknown command \"Text\"; did you mean \"text\"?"},
    };
    for (const Case& c : cases) {
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        const cli::args::ToolRequest r = cli::args::read_tool_request(c.args);
        EXPECT_EQ(r.error, c.error) << shown;
        if (r.error.empty()) {
            EXPECT_EQ(r.action, c.action) << shown;
        }
        if (c.command == nullptr) {
            EXPECT_EQ(r.command, nullptr) << shown;
        } else {
            ASSERT_NE(r.command, nullptr) << shown;
            EXPECT_STREQ(r.command->name, c.command) << shown;
        }
    }
}

}  // namespace
}  // namespace mvprot::test
