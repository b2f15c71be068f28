// mvprot history: successive dumps of counters merged into one SQLite file.
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "cli/exit_codes.h"
#include "cli/history/commands.h"
#include "cli/history/common.h"
#include "cli/history/history_commands.h"
#include "cli/usage/command_table.h"

namespace mvprot::cli::history {

namespace {

const usage::CommandSpec& history_spec() { return *usage::find(usage::commands(), "history"); }

}  // namespace

// The usage of every subcommand, laid out from the command table.
const char* const kHistoryUsage = [] {
    static const std::string text = usage::command_usage(history_spec());
    return text.c_str();
}();

namespace {

struct Subcommand {
    const char* name;
    OptionTable options;
    std::size_t operands_min, operands_max;  // after the subcommand: DB, FILE..., ID
    std::function<int(const Arguments&)> run;
};

// The subcommands' operands and the code that runs them; their names and
// options are those of the command table.
Subcommand subcommand(const char* name, std::size_t operands_min, std::size_t operands_max,
                      std::function<int(const Arguments&)> run) {
    const usage::CommandSpec* row = usage::find(history_spec().subcommands, name);
    return {name, row != nullptr ? args::option_table(*row) : OptionTable{}, operands_min, operands_max,
            std::move(run)};
}

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> list = {
        subcommand("add", 2, SIZE_MAX, history_add),  subcommand("devices", 1, 1, history_devices),
        subcommand("dumps", 1, 1, history_dumps),     subcommand("export", 1, 1, history_export),
        subcommand("summary", 1, 1, history_summary), subcommand("html", 1, 1, history_html),
        subcommand("dump", 2, 2, history_dump),       subcommand("remove", 2, SIZE_MAX, history_remove),
        subcommand("offset", 3, 3, history_offset),   subcommand("rebuild", 1, 1, history_rebuild),
        subcommand("watch", 2, 2, history_watch),
    };
    return list;
}

}  // namespace

namespace {

int print_help() { return write_standard_output(usage::command_help("history")); }

// The usage error of the operands of a subcommand, or an empty text.
std::string check_operands(const Subcommand& c, const Arguments& a) {
    const std::string name = c.name;
    if (a.operands.empty()) return "history " + name + " needs the database file DB";
    if (a.operands.size() < c.operands_min)
        return name == "add"      ? "history add needs the dump files to import"
               : name == "offset" ? "history offset needs the dump's ID and the clock offset"
               : name == "watch"  ? "history watch needs the folder DIR to watch"
                                  : "history " + name + " needs the dump's ID";
    if (a.operands.size() > c.operands_max) return "history " + name + ": too many operands";
    if (a.operands[0] == "-") return "DB is a file, not standard input";
    // SQLite's names of databases that are no file: the history is always
    // a file (./:memory: names one of that name).
    if (a.operands[0].empty()) return "DB is a file name, not an empty text";
    if (a.operands[0] == ":memory:") return "DB is a file, not a database in memory (./:memory: names that file)";
    return {};
}

int run_subcommand(const Subcommand& c, const std::vector<std::string>& args) {
    Arguments a;
    std::string error = parse_arguments(args, 2, c.options, &a);
    if (error.empty() && a.help) return print_help();
    if (error.empty()) error = check_operands(c, a);
    if (!error.empty()) return usage_error(error, kHistoryUsage);
    // What goes to standard output (the lines of add, the listings, an
    // export without -o) must not land in DB, its -wal or -shm file or a dump
    // that add reads: refused before DB is opened.
    if (const std::string* o = a.value("--output"); o == nullptr || *o == "-") {
        OwnFiles own = own_files(a);
        if (std::string_view(c.name) == "add")
            for (std::size_t i = 1; i < a.operands.size(); ++i) own.add_input(a.operands[i]);
        if (const std::string clash = own.standard_output_clash(); !clash.empty()) {
            std::fprintf(stderr, "mvprot: %s\n", clash.c_str());
            return kExitCantCreate;
        }
    }
    try {
        return c.run(a);
    } catch (const h::Error& e) {
        return store_failed(e);
    }
}

}  // namespace

std::string sqlite_version_line() { return std::string("SQLite ") + sqlite3_libversion() + "\n"; }

int run_history(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage_error("history needs a subcommand", kHistoryUsage);
    const std::string& name = args[1];
    if (name == "--help" || name == "-h" || name == "help") return print_help();
    for (const Subcommand& c : subcommands())
        if (name == c.name) return run_subcommand(c, args);
    return usage_error("unknown history subcommand \"" + printable(name) + "\"" +
                           usage::did_you_mean_command(name, history_spec().subcommands),
                       kHistoryUsage);
}

}  // namespace mvprot::cli::history
