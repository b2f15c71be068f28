// The usage lines and --help texts, laid out from the command table.
#include <string>
#include <vector>

#include "cli/usage/command_table.h"
#include "cli/usage/help_texts.h"

namespace mvprot::cli::usage {

namespace {

// A usage line longer than this continues on the next line, under the
// first item after the command's name.
constexpr std::size_t kLineWidth = 110;
// Where the summary beside a usage line starts; a line that reaches
// within two characters of it has its summary on the next line.
constexpr std::size_t kSummaryColumn = 52;

std::string option_item(const OptionSpec& o) {
    std::string item = "[";
    item += o.short_name != 0 ? std::string("-") + o.short_name : std::string(o.name);
    if (o.argument.takes_value()) item += std::string(" ") + o.argument.text();
    return item + "]";
}

void add_words(std::vector<std::string>& items, const char* words) {
    if (*words != '\0') items.emplace_back(words);
}

std::vector<std::string> synopsis_items(const CommandSpec& c) {
    std::vector<std::string> items;
    if (!c.subcommands.empty()) {
        std::string names;
        for (const CommandSpec& s : c.subcommands) names += (names.empty() ? "" : "|") + std::string(s.name);
        items.push_back(names);
    }
    add_words(items, c.leading);
    for (const OptionSpec& o : c.options)
        if (o.in_synopsis) items.push_back(option_item(o));
    add_words(items, c.operands);
    return items;
}

// head (the line so far) and the items after it, each after a blank,
// wrapped at kLineWidth: a continued line starts under the first item.
std::string wrapped(const std::string& head, const std::vector<std::string>& items) {
    std::string out = head;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool separated = i > 0 || !head.empty();
        if (i > 0 && out.size() - line_start + 1 + items[i].size() > kLineWidth) {
            out += "\n";
            line_start = out.size();
            out.append(head.size(), ' ');
        }
        if (separated) out += ' ';
        out += items[i];
    }
    return out;
}

std::string joined(const std::vector<std::string>& items) { return wrapped("", items); }

// "mvprot NAME    SYNOPSIS    SUMMARY": the name in a column of seven.
std::string tool_line(const char* prefix, const std::string& name, const std::string& synopsis, const char* summary) {
    std::string line = std::string(prefix) + "mvprot " + name;
    if (name.size() < 7) line.append(7 - name.size(), ' ');
    line += " " + synopsis;
    if (summary != nullptr) {
        if (line.size() + 2 <= kSummaryColumn) {
            line.append(kSummaryColumn - line.size(), ' ');
        } else {
            line += "\n" + std::string(kSummaryColumn, ' ');
        }
        line += summary;
    }
    return line + "\n";
}

const char* line_prefix(bool first) { return first ? "usage: " : "       "; }

}  // namespace

std::string synopsis(const CommandSpec& c) { return joined(synopsis_items(c)); }

const std::string& tool_usage() {
    static const std::string text = [] {
        std::string t;
        for (const CommandSpec& c : commands()) {
            t += tool_line(line_prefix(t.empty()), c.name, synopsis(c), c.summary);
            for (const ExtraLine& e : c.extra_lines) t += tool_line(line_prefix(false), e.name, e.synopsis, e.summary);
        }
        return t + line_prefix(false) + "mvprot --help | --version\n";
    }();
    return text;
}

std::string tool_help() { return tool_usage() + tool_help_text(); }

std::string command_usage(const CommandSpec& c) {
    if (c.subcommands.empty()) return wrapped(std::string("usage: mvprot ") + c.name, synopsis_items(c)) + "\n";
    std::string t;
    for (const CommandSpec& s : c.subcommands)
        t += wrapped(std::string(line_prefix(t.empty())) + "mvprot " + c.name + " " + s.name, synopsis_items(s)) + "\n";
    return t;
}

std::string command_help(std::string_view name) {
    const CommandSpec* c = find(commands(), name);
    if (c == nullptr || c->help == nullptr) return tool_help();
    return command_usage(*c) + c->help();
}

}  // namespace mvprot::cli::usage
