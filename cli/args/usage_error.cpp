/*
 * Prints both texts through %s, so percent signs in them stay literal, and returns the status.
 */
#include "cli/args/usage_error.h"

#include <cstdio>

#include "cli/exit_codes.h"

namespace mvprot::cli::args {

int usage_error(const std::string& what, const char* usage) {
    std::fprintf(stderr, "mvprot: %s\n%s", what.c_str(), usage);
    return kExitUsage;
}

}  // namespace mvprot::cli::args
