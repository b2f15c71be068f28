// One dump through one command, from a file or standard input to standard
// output, a device, a FIFO or a file.
#pragma once

#include <cstdio>
#include <string>

#include "cli/convert/convert.h"
#include "cli/io/target.h"

namespace mvprot::cli {

struct SingleOptions {
    Command command = Command::kText;
    bool json = false;        // summary: JSON instead of text
    std::string input = "-";  // a path, or "-" for standard input
    Target target;            // not a folder
};

// Converts the input and writes its output; messages go to `err`. Returns
// the exit status: the run's status 0 to 3, or one of exit_codes.h.
int run_single(const SingleOptions& options, std::FILE* err);

}  // namespace mvprot::cli
