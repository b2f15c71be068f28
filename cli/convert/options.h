// The report commands' command line (text, csv, check, summary, html),
// read by the tool's one argument parser (args/) into one Options value,
// then validated.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/convert/convert.h"

namespace mvprot::cli {

struct Options {
    Command command = Command::kText;
    bool help = false;                  // --help: the tool's help instead of a conversion
    bool json = false;                  // summary: JSON instead of text
    std::optional<std::string> output;  // -o VALUE
    std::optional<unsigned> jobs;       // -j N
    std::vector<std::string> files;
};

// Options, or the usage error that stopped the parse.
struct ParsedArguments {
    Options options;
    std::string error;  // empty when the arguments were understood
};

// Reads the arguments of a report command, its name first, by its row of
// the command table. --help anywhere before an error ends the parse.
ParsedArguments parse_report_arguments(const std::vector<std::string>& args);

// The usage error of a combination of options that cannot work together
// whatever -o names, or an empty text.
std::string validate(const Options& options);

}  // namespace mvprot::cli
