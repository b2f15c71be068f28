#include "cli/convert/options.h"

#include <string_view>
#include <utility>

#include "cli/args/arguments.h"
#include "cli/usage/command_table.h"

namespace mvprot::cli {

namespace {

ParsedArguments only(Action action) {
    ParsedArguments p;
    p.options.action = action;
    return p;
}

std::optional<Command> command_named(const std::string& name) {
    constexpr std::pair<const char*, Command> kCommands[] = {
        {"text", Command::kText},       {"csv", Command::kCsv},   {"check", Command::kCheck},
        {"summary", Command::kSummary}, {"html", Command::kHtml},
    };
    for (const auto& [text, command] : kCommands)
        if (name == text) return command;
    return std::nullopt;
}

bool parse_jobs(const std::string& text, unsigned* jobs) {
    if (text.empty() || text.size() > 4) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long n = std::stoul(text);
    if (n < 1 || n > 1024) return false;
    *jobs = static_cast<unsigned>(n);
    return true;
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

// The options after the command, by the command's row of the table.
std::string parse_options(const std::vector<std::string>& args, const usage::CommandSpec& row, Options* o, bool* help) {
    args::Arguments a;
    if (std::string error = args::parse_arguments(args, 1, args::option_table(row), &a, args::kReportSyntax);
        !error.empty())
        return error;
    *help = a.help;
    if (a.help) return {};
    o->files = std::move(a.operands);
    o->json = a.flags.count("--json") != 0;
    if (const std::string* v = a.value("--output")) o->output = *v;
    if (const std::string* v = a.value("--jobs")) {
        unsigned jobs = 0;
        if (!parse_jobs(*v, &jobs)) return "-j needs a number of threads from 1 to 1024";
        o->jobs = jobs;
    }
    return {};
}

}  // namespace

ParsedArguments parse_arguments(const std::vector<std::string>& args) {
    ParsedArguments p;
    Options& o = p.options;
    if (args.empty()) {
        p.error = "no command given";
        return p;
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "help") return only(Action::kHelp);
    if (name == "--version") {
        ParsedArguments v = only(Action::kVersion);
        if (args.size() > 1) v.error = "--version takes no operand";
        return v;
    }
    const std::optional<Command> command = command_named(name);
    if (!command) {
        p.error = "unknown command \"" + name + "\"" + suggestion_for_command(name);
        return p;
    }
    o.command = *command;
    bool help = false;
    p.error = parse_options(args, *usage::find(usage::commands(), name), &o, &help);
    if (help) return only(Action::kHelp);
    return p;
}

std::string validate(const Options& o) {
    if (o.output) return {};
    if (o.jobs) return "-j works only with -o DIR";
    if (o.files.size() > 1) return "more than one input file";
    return {};
}

}  // namespace mvprot::cli
