// mvprot history in a build without the history store: the store needs
// SQLite, which the Windows build compiles from Debian's source package;
// where that source could not be fetched, the build has no store.
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/history/commands.h"

namespace mvprot::cli::history {

int run_history(const std::vector<std::string>&) {
    std::fputs(
        "mvprot: history: this build of mvprot has no history store (it is built without SQLite); "
        "mvprot export works without it\n",
        stderr);
    return kExitUsage;
}

std::string sqlite_version_line() { return {}; }

}  // namespace mvprot::cli::history
