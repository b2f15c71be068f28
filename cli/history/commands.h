// The commands of the open export formats and of the history store:
//   mvprot export ...            one dump as CSV or NDJSON
//   mvprot history add|devices|dumps|export|summary|html|dump ...
#pragma once

#include <string>
#include <vector>

namespace mvprot::cli::history {

// Whether `command` (the tool's first argument) is one of this folder's.
bool handles(const std::string& command);

// Runs the command; args as they follow the program's name. The exit status.
int run(const std::vector<std::string>& args);

// mvprot export and mvprot history, each with its arguments after the
// command's name.
int run_export(const std::vector<std::string>& args);
int run_history(const std::vector<std::string>& args);

}  // namespace mvprot::cli::history
