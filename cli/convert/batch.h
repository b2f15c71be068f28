// Batch conversion: many dumps through one command into a folder, one output
// file per dump, on several threads.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/convert/convert.h"

namespace mvprot::cli {

struct BatchOptions {
    Command command = Command::kText;
    bool json = false;  // summary: JSON instead of text
    std::string dir;
    unsigned jobs = 1;
    std::vector<std::string> inputs;
    bool progress = false;  // show a progress line on `err`
    // Each output synced on its own before its rename, in the one folder, as
    // where the system cannot sync a file system at once: the reference
    // that the benchmarks hold the batch's rounds of one sync against.
    bool sync_each = false;
};

// Extension of the command's output files: ".txt" for the text report and
// the plain summary, ".csv" for the table, ".json" for the pre-check and
// the JSON summary, ".html" for the page.
const char* output_extension(Command command, bool json);

// Converts every input into its file in options.dir (created with its
// parents when missing). Each file is written under a temporary name and
// renamed into place when complete; an existing entry that is not a regular
// file is refused, never opened. Failures are reported on `err`, one line
// per file, in input order; the same file given twice is converted once,
// with a note. The closing line "N converted, M stopped with an error, K
// unreadable" follows, with the counts of NUL-byte inputs, outputs not
// written and files not converted after a stop signal where there are any.
// Returns 0 when every file succeeded, else the largest status met
// (exit_codes.h); 73 when the folder cannot be used at all; 130 or 143
// after SIGINT or SIGTERM, which stop the batch from starting more files.
int run_batch(const BatchOptions& options, std::FILE* err);

}  // namespace mvprot::cli
