// The tool's commands in one table: each with its summary, its options with
// their arguments and help, its operands and its subcommands. The usage
// lines, every COMMAND --help, the man page, the bash completion and the
// "did you mean" of a mistyped command or option are made from it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace mvprot::cli::usage {

// The argument of an option as its usage shows it: a fixed text ("PATH"),
// or one made at its first use from a table of the library (the names of
// the export formats, "csv|ndjson|influx"), so that the table stays the
// one list of them; none for a flag.
class ArgumentText {
public:
    // Not explicit, so that a row says nullptr, "PATH" or a function.
    constexpr ArgumentText(std::nullptr_t) {}
    constexpr ArgumentText(const char* text) : text_(text) {}
    constexpr ArgumentText(const char* (*made)()) : made_(made) {}
    bool takes_value() const { return text_ != nullptr || made_ != nullptr; }
    // The text; null for a flag. It lasts as long as the program.
    const char* text() const { return made_ != nullptr ? made_() : text_; }

private:
    const char* text_ = nullptr;
    const char* (*made_)() = nullptr;
};

struct OptionSpec {
    const char* name;         // "--output"
    char short_name;          // 'o' for -o; 0 when it has none
    ArgumentText argument;    // "PATH"; nullptr for a flag
    const char* help;         // one line, for the man page
    bool in_synopsis = true;  // shown in the command's usage line
};

// A line of the tool's usage that is no command's own (the batch forms).
struct ExtraLine {
    const char* name;      // as the line shows it: "text|csv|check|html"
    const char* synopsis;  // what follows it
    const char* summary;   // beside or below it; null: none
};

struct CommandSpec {
    const char* name;
    const char* summary;  // one line: the tool's usage, the man page
    std::span<const OptionSpec> options;
    const char* leading;   // operands before the options ("DB"); "" for none
    const char* operands;  // operands after them ("[FILE|-]", "DB FILE...")
    std::span<const CommandSpec> subcommands;
    // What COMMAND --help shows after the command's usage, a text that lasts
    // as long as the program; null: the tool's own --help (usage and text),
    // as for the report commands.
    const char* (*help)();
    std::span<const ExtraLine> extra_lines;  // usage lines that follow the command's
};

// The commands, in the order of the tool's usage.
std::span<const CommandSpec> commands();
// The command or subcommand of that name in `list`; null for none.
const CommandSpec* find(std::span<const CommandSpec> list, std::string_view name);

// What follows "mvprot NAME " in a usage line: the leading operands, the
// options of the synopsis ("[-o PATH]", "[--events]") and the operands; for
// a command with subcommands, their names joined by "|" and " DB ...".
std::string synopsis(const CommandSpec& c);

// The tool's usage: "usage: mvprot text    [-o PATH] [FILE|-]  ..." and a
// line for every other command, then "mvprot --help | --version".
const std::string& tool_usage();
// What mvprot --help prints: the tool's usage and what it does.
std::string tool_help();
// The usage of one command ("usage: mvprot export [--format ...] ...") or,
// for a command with subcommands, of each of them.
std::string command_usage(const CommandSpec& c);
// What `mvprot NAME --help` prints: the command's usage and its help text,
// or the tool's for a command without one. A subcommand's --help is its
// command's (the usage of every subcommand and what they share).
std::string command_help(std::string_view name);

// "; did you mean \"history\"?" when a candidate is near the word (at most
// a third of its letters typed wrong, two letters swapped counting as one);
// an empty text when none is.
std::string did_you_mean(std::string_view word, std::span<const std::string_view> candidates);
// The same for the commands of a list, and for the option names (long and
// short) of a command.
std::string did_you_mean_command(std::string_view word, std::span<const CommandSpec> list);
std::string did_you_mean_option(std::string_view word, const CommandSpec& c);

// The man page mvprot.1 (roff, man macros) and the bash completion script.
std::string man_page(const char* version);
std::string bash_completion();

}  // namespace mvprot::cli::usage
