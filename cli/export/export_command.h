// mvprot export: one dump in the open export formats (mvprot/formats.h).
// It needs no history store, so that every build of the tool has it.
#pragma once

#include <string>
#include <vector>

namespace mvprot::cli::exports {

// Runs mvprot export; args as they follow the program's name ("export"
// first). The exit status.
int run_export(const std::vector<std::string>& args);

}  // namespace mvprot::cli::exports
