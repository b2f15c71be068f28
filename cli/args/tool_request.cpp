/*
 * Sorts the first argument into help, version or a command of the table, and returns any failure
 * as the request's error text instead of printing it. Later arguments are left unread, except that
 * their mere presence makes --version an error.
 */
#include "cli/args/tool_request.h"

#include <string_view>

namespace mvprot::cli::args {

namespace {

ToolRequest only(ToolAction action) {
    ToolRequest r;
    r.action = action;
    return r;
}

// The nearest command, or for a word that starts with '-' the nearest of
// --help and --version.
std::string suggestion_for_command(const std::string& word) {
    if (!word.empty() && word[0] == '-') {
        constexpr std::string_view kToolOptions[] = {"--help", "--version"};
        return usage::did_you_mean(word, kToolOptions);
    }
    return usage::did_you_mean_command(word, usage::commands());
}

}  // namespace

ToolRequest read_tool_request(const std::vector<std::string>& args) {
    ToolRequest r;
    if (args.empty()) {
        r.error = "no command given";
        return r;
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "help") return only(ToolAction::kHelp);
    if (name == "--version") {
        ToolRequest v = only(ToolAction::kVersion);
        if (args.size() > 1) v.error = "--version takes no operand";
        return v;
    }
    r.command = usage::find(usage::commands(), name);
    // The action is still kCommand here while the command is null, so error has to be tested
    // before command is used.
    if (r.command == nullptr) r.error = "unknown command \"" + name + "\"" + suggestion_for_command(name);
    return r;
}

}  // namespace mvprot::cli::args
