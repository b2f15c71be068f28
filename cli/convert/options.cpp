#include "cli/convert/options.h"

#include <string_view>
#include <utility>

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

// An option that takes a value: -o VALUE, -oVALUE, --output VALUE,
// --output=VALUE; the same for -j.
struct ValueOption {
    char flag = 0;  // 'o' or 'j'; 0 when the argument is none of them
    std::string value;
    bool missing = false;  // the value was to follow, but nothing does
};

ValueOption value_option(const std::vector<std::string>& args, std::size_t* i) {
    const std::string& s = args[*i];
    for (const auto& [flag, longname] : {std::pair{'o', "--output"}, std::pair{'j', "--jobs"}}) {
        const std::string shortname = std::string("-") + flag;
        const std::string eq = std::string(longname) + "=";
        if (s == shortname || s == longname) {
            if (*i + 1 >= args.size()) return ValueOption{flag, "", true};
            return ValueOption{flag, args[++*i], false};
        }
        if (s.size() > 2 && s[1] == flag) return ValueOption{flag, s.substr(2), false};
        if (s.compare(0, eq.size(), eq) == 0) return ValueOption{flag, s.substr(eq.size()), false};
    }
    return {};
}

// Stores a value option; the usage error, or an empty text.
std::string store(const ValueOption& v, const std::string& arg, Options* o) {
    if (v.missing || v.value.empty()) return "option " + arg + " needs a value";
    if (v.flag == 'o') {
        if (o->output) return "-o given twice";
        o->output = v.value;
        return {};
    }
    unsigned jobs = 0;
    if (!parse_jobs(v.value, &jobs)) return "-j needs a number of threads from 1 to 1024";
    o->jobs = jobs;
    return {};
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

bool is_operand(const std::string& s) { return s == "-" || s.size() < 2 || s[0] != '-'; }

// One option argument at args[*i] (which may take the next one as its
// value); the usage error, or an empty text.
std::string parse_option(const std::vector<std::string>& args, std::size_t* i, Options* o) {
    const std::string& s = args[*i];
    if (s == "--json" && o->command == Command::kSummary) {
        o->json = true;
        return {};
    }
    const ValueOption v = value_option(args, i);
    if (v.flag == 0) {
        const usage::CommandSpec* row = usage::find(usage::commands(), args[0]);
        return "unknown option \"" + s + "\"" + (row != nullptr ? usage::did_you_mean_option(s, *row) : "");
    }
    return store(v, s, o);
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

    bool options_done = false;
    for (std::size_t i = 1; i < args.size() && p.error.empty(); ++i) {
        const std::string& s = args[i];
        if (options_done || is_operand(s))
            o.files.push_back(s);
        else if (s == "--help" || s == "-h")
            return only(Action::kHelp);
        else if (s == "--")
            options_done = true;
        else
            p.error = parse_option(args, &i, &o);
    }
    return p;
}

std::string validate(const Options& o) {
    if (o.output) return {};
    if (o.jobs) return "-j works only with -o DIR";
    if (o.files.size() > 1) return "more than one input file";
    return {};
}

}  // namespace mvprot::cli
