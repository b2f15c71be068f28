// The texts that --help prints after a command's usage lines. The command
// table's rows point to them; each is defined beside what it describes, so
// that the table includes nothing of the commands. Each lasts as long as
// the program.
#pragma once

namespace mvprot::cli::usage {

// mvprot --help, and the --help of the report commands (cli/help.cpp).
const char* tool_help_text();
// mvprot export --help: its formats and event kinds from their tables
// (cli/export/export_help.cpp).
const char* export_help_text();
// mvprot history --help, and that of each subcommand
// (cli/history/history_command.cpp).
const char* history_help_text();

}  // namespace mvprot::cli::usage
