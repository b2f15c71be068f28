// The one argument parser of the tool's commands, driven by the command
// table (usage/command_table.h): options with a value ("--format csv",
// "--format=csv", "-o PATH", "-oPATH"), flags ("--events") and operands,
// "--" ending the options.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/usage/command_table.h"

namespace mvprot::cli::args {

// What a command takes: its options with a value and its flags (long
// names), the short names that stand for them ('o' for "--output"), and
// the command's row, for the "did you mean" of a mistyped option.
struct OptionTable {
    std::vector<std::string> values;
    std::vector<std::string> flags;
    std::vector<std::pair<char, std::string>> short_names;
    const usage::CommandSpec* command = nullptr;
};

// The options of a command of the command table.
OptionTable option_table(const usage::CommandSpec& command);

// Where the commands' syntax differs, as it always has: the report
// commands take --help anywhere as the whole request, and they have no
// operand that starts with '-'; export and history read every argument,
// and "-01:00" is an operand there (a negative clock offset).
struct Syntax {
    bool help_ends_parse = false;
    bool negative_numbers_are_operands = true;
};
inline constexpr Syntax kReportSyntax{true, false};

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
                            Arguments* out, Syntax syntax = {});

}  // namespace mvprot::cli::args
