// A usage error: the one message of arguments that cannot be run, followed
// by the usage of the command, and the exit status 64.
#pragma once

#include <string>

namespace mvprot::cli::args {

// Prints "mvprot: WHAT" and the command's usage on stderr; returns 64.
int usage_error(const std::string& what, const char* usage);

}  // namespace mvprot::cli::args
