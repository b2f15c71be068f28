// The texts that --help prints after a command's usage lines, kept with the
// command table whose rows point to them, so that the table needs nothing
// of the commands it describes. Each lasts as long as the program.
#pragma once

namespace mvprot::cli::usage {

// mvprot --help and the report commands' --help (tool_help.cpp).
const char* tool_help_text();
// mvprot export --help: its formats and event kinds from their tables
// (export_help.cpp).
const char* export_help_text();
// mvprot history --help, and each subcommand's (history_help.cpp).
const char* history_help_text();

}  // namespace mvprot::cli::usage
