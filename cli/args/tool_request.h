// The first word of the tool's command line: one of the commands of the
// table, or the tool's own --help and --version. What follows the word is
// the command's to read.
#pragma once

#include <string>
#include <vector>

#include "cli/usage/command_table.h"

namespace mvprot::cli::args {

enum class ToolAction { kCommand, kHelp, kVersion };

struct ToolRequest {
    ToolAction action = ToolAction::kCommand;
    const usage::CommandSpec* command = nullptr;  // kCommand: the command's row of the table
    std::string error;                            // the usage error; empty when the word was understood
};

// Reads the arguments after the program's name: no word, a word that is
// no command ("did you mean" the nearest one) and --version with an
// operand are usage errors.
ToolRequest read_tool_request(const std::vector<std::string>& args);

}  // namespace mvprot::cli::args
