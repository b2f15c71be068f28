// mvprot history add|devices|dumps|export|summary|html|dump|remove|offset|
// rebuild ...: the history store on the command line. A build without the
// store (a Windows build whose SQLite source could not be fetched) has
// unavailable.cpp instead, which says so.
#pragma once

#include <string>
#include <vector>

namespace mvprot::cli::history {

// Runs mvprot history; args as they follow the program's name ("history"
// first). The exit status.
int run_history(const std::vector<std::string>& args);

// The line of --version that names the SQLite of the history store, as
// "SQLite 3.40.1\n"; empty in a build without the store.
std::string sqlite_version_line();

}  // namespace mvprot::cli::history
