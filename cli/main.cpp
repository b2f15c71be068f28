// mvprot: decodes the memory dump of a radiation counter into a text
// report, a CSV table, a pre-check line, a summary or an HTML page, for one
// dump or a whole folder of them; exports its records and keeps the history
// of counters. main reads the first word and hands the rest to its command.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args/tool_request.h"
#include "cli/args/usage_error.h"
#include "cli/convert/report_command.h"
#include "cli/export/export_command.h"
#include "cli/fs/file_system.h"
#include "cli/fs/stop_signal.h"
#include "cli/help.h"
#include "cli/history/commands.h"
#include "cli/history/server_companion.h"
#include "cli/usage/command_table.h"
#include "cli/version.h"

int main(int argc, char** argv) {
    using namespace mvprot::cli;
    fs::use_binary_standard_streams();
    const std::vector<std::string> args = fs::arguments(argc, argv);
#if defined(MVPROT_SERVER_COMPANION)
    // This tool's history keeps files; a server's history is its companion's.
    history::hand_server_histories_to(MVPROT_SERVER_COMPANION, MVPROT_SERVER_COMPANION_FROM_BIN, argv);
#endif
    const args::ToolRequest request = args::read_tool_request(args);
    if (!request.error.empty()) return args::usage_error(request.error, kUsage);
    switch (request.action) {
        case args::ToolAction::kHelp: return write_or_74(stdout, usage::tool_help());
        case args::ToolAction::kVersion:
            return write_or_74(stdout, std::string("mvprot ") + kMvprotVersion + "\n" + history::sqlite_version_line());
        case args::ToolAction::kCommand: break;
    }
    const std::string_view name = request.command->name;
    if (name != "export" && name != "history") return run_report_command(args);
    // export and history read their own arguments. SIGINT and SIGTERM stop
    // their work between its steps, so that no output file is left
    // half-written and no import half-done.
    fs::catch_stop_signals();
    return name == "export" ? exports::run_export(args) : history::run_history(args);
}
