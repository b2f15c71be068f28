#include "commands.h"

#include "fs/stop_signal.h"

namespace mvprot::cli::history {

bool handles(const std::string& command) { return command == "export" || command == "history"; }

int run(const std::vector<std::string>& args) {
    // SIGINT and SIGTERM stop the work between its steps, so that no output
    // file is left half-written and no import half-done.
    fs::catch_stop_signals();
    return args[0] == "export" ? run_export(args) : run_history(args);
}

}  // namespace mvprot::cli::history
