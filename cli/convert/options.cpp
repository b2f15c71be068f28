#include "cli/convert/options.h"

#include <utility>

#include "cli/args/arguments.h"
#include "cli/usage/command_table.h"

namespace mvprot::cli {

namespace {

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

// The options after the command, by the command's row of the table.
std::string parse_options(const std::vector<std::string>& args, const usage::CommandSpec& row, Options* o) {
    args::Arguments a;
    if (std::string error = args::parse_arguments(args, 1, args::option_table(row), &a, args::kReportSyntax);
        !error.empty())
        return error;
    o->help = a.help;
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

ParsedArguments parse_report_arguments(const std::vector<std::string>& args) {
    ParsedArguments p;
    const std::optional<Command> command = args.empty() ? std::nullopt : command_named(args[0]);
    const usage::CommandSpec* row = command ? usage::find(usage::commands(), args[0]) : nullptr;
    if (row == nullptr) {
        p.error = args.empty() ? "no command given" : "unknown command \"" + args[0] + "\"";
        return p;
    }
    p.options.command = *command;
    p.error = parse_options(args, *row, &p.options);
    return p;
}

std::string validate(const Options& o) {
    if (o.output) return {};
    if (o.jobs) return "-j works only with -o DIR";
    if (o.files.size() > 1) return "more than one input file";
    return {};
}

}  // namespace mvprot::cli
