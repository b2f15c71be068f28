// The man page mvprot.1, made from the command table: the synopsis, every
// command with its options and subcommands, then each --help text as the
// tool prints it.
#include <algorithm>
#include <string>

#include "cli/usage/command_table.h"

namespace mvprot::cli::usage {

namespace {

// Text for roff: a backslash as \e, a '-' as \- (so that options can be
// searched and copied), a line that starts with '.' or '\'' kept as text.
std::string roff(std::string_view text) {
    std::string out;
    bool line_start = true;
    for (const char c : text) {
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        line_start = c == '\n';
    }
    return out;
}

std::string option_heading(const OptionSpec& o) {
    std::string h = "\\fB";
    if (o.short_name != 0) h += roff(std::string("-") + o.short_name) + "\\fR, \\fB";
    h += roff(o.name) + "\\fR";
    if (o.argument.takes_value()) h += " \\fI" + roff(o.argument.text()) + "\\fR";
    return h;
}

void options_of(std::string& out, const CommandSpec& c) {
    for (const OptionSpec& o : c.options) out += ".TP\n" + option_heading(o) + "\n" + roff(o.help) + "\n";
}

// A text as it is printed: no filling, no adjusting.
void verbatim(std::string& out, const std::string& text) { out += ".nf\n" + roff(text) + ".fi\n"; }

}  // namespace

std::string man_page(const char* version) {
    std::string out = ".TH MVPROT 1 \"\" \"mvprot " + roff(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\nmvprot \\- reports of the memory dump of a radiation counter\n";
    out += ".SH SYNOPSIS\n";
    // The usage lines without their "usage: " and its indent.
    std::string synopsis_lines;
    const std::string& lines = tool_usage();
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at) + 1;
        synopsis_lines += lines.substr(std::min(at + 7, end - 1), end - std::min(at + 7, end - 1));
        at = end;
    }
    verbatim(out, synopsis_lines);
    out += ".SH COMMANDS\n";
    for (const CommandSpec& c : commands()) {
        out += ".SS " + roff(c.name) + "\n" + roff(c.summary) + ".\n";
        out += ".PP\n\\fBmvprot " + roff(c.name) + "\\fR " + roff(synopsis(c)) + "\n";
        options_of(out, c);
        for (const CommandSpec& s : c.subcommands) {
            out += ".TP\n\\fB" + roff(s.name) + "\\fR " + roff(synopsis(s)) + "\n" + roff(s.summary) + ".\n";
            for (const OptionSpec& o : s.options)
                out += ".RS\n.TP\n" + option_heading(o) + "\n" + roff(o.help) + "\n.RE\n";
        }
    }
    out += ".SH DESCRIPTION\nWhat \\fBmvprot \\-\\-help\\fR prints:\n";
    verbatim(out, command_help("text"));
    for (const CommandSpec& c : commands()) {
        if (c.help == nullptr) continue;
        out += ".PP\nWhat \\fBmvprot " + roff(c.name) + " \\-\\-help\\fR prints:\n";
        verbatim(out, command_help(c.name));
    }
    return out;
}

}  // namespace mvprot::cli::usage
