// The arguments of the export and history commands: options with a value
// ("--format csv", "--format=csv", "-o PATH", "-oPATH"), flags ("--events")
// and operands, "--" ending the options.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/usage/command_table.h"

namespace mvprot::cli::args {

// What a command takes: its options with a value (long names, "-o" stands
// for "--output") and its flags.
struct OptionTable {
    std::vector<std::string> values;
    std::vector<std::string> flags;
};

// The options of a command of the command table.
OptionTable option_table(const usage::CommandSpec& command);

struct Arguments {
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::vector<std::string> operands;
    bool help = false;  // -h or --help

    bool has(const std::string& name) const { return values.count(name) != 0 || flags.count(name) != 0; }
    const std::string* value(const std::string& name) const {
        const auto it = values.find(name);
        return it != values.end() ? &it->second : nullptr;
    }
};

// Parses args from `first` on; the usage error, or an empty text.
std::string parse_arguments(const std::vector<std::string>& args, std::size_t first, const OptionTable& options,
                            Arguments* out);

}  // namespace mvprot::cli::args
