// mvprot history: successive dumps of counters merged into one SQLite file.
#include <cstdio>
#include <functional>

#include "commands.h"
#include "common.h"
#include "exit_codes.h"
#include "history_commands.h"

namespace mvprot::cli::history {

const char kHistoryUsage[] =
    "usage: mvprot history add [--clock-offset +HH:MM] DB FILE...\n"
    "       mvprot history devices DB\n"
    "       mvprot history dumps DB\n"
    "       mvprot history export DB [--device SN] [--from TIME] [--to TIME] [--format csv|ndjson] [--events]\n"
    "                             [-o PATH]\n"
    "       mvprot history summary DB [--device SN] [--from TIME] [--to TIME] [--json]\n"
    "       mvprot history html DB [--device SN] [--from TIME] [--to TIME] [-o PATH]\n"
    "       mvprot history dump DB ID [-o PATH]\n";

namespace {

// Follows kHistoryUsage on standard output, hence the blank line at its start. It describes the
// options and operands that the table below accepts, so the two have to change together.
const char kHelp[] =
    "\n"
    "Keeps the whole history of counters in one SQLite file DB: every\n"
    "imported dump's intervals and events, each once, and the dump's bytes.\n"
    "\n"
    "  add      imports each FILE in a transaction of its own (DB is created\n"
    "           when missing) and prints per file\n"
    "             NAME: N new intervals, M known, K conflicting, E new events\n"
    "           then a closing line. An interval is known when one with the\n"
    "           same device, end and occurrence of that end in its dump is\n"
    "           stored with the same length and pulses; one with another\n"
    "           length or other pulses conflicts: the stored one stays, the\n"
    "           conflict is kept with both values. The same bytes imported\n"
    "           twice add nothing. A dump that stopped with an error is\n"
    "           stored with what decoded before the fault. --clock-offset:\n"
    "           the device's clock was set to UTC plus this offset; the store\n"
    "           keeps true UTC. Several imports may run at once.\n"
    "  devices  one line per device: serial, firmware, first and last\n"
    "           interval end, intervals, dumps (tab-separated, a header)\n"
    "  dumps    one line per imported dump: id, file, device, time of import,\n"
    "           status, message, intervals added\n"
    "  export   the merged history in time order, in the formats of\n"
    "           mvprot export (see mvprot export --help)\n"
    "  summary  the summary of the merged history of one device (--device\n"
    "           when the file holds several, else exit 64 naming them),\n"
    "           --json as one JSON object\n"
    "  html     the page of the merged history of one device, its chart\n"
    "           readable for years: the band of each pixel column's lowest\n"
    "           to highest hourly or daily mean with the mean line\n"
    "  dump     the bytes of imported dump ID exactly as they were read (of a\n"
    "           dump that stopped with status 2 or 3, those up to the byte\n"
    "           that decided it: the rest was never read)\n"
    "\n"
    "TIME is UTC: 2021-11-03, 2021-11-03T07:00 or 2021-11-03T07:00:00Z. An\n"
    "interval is selected when it lies wholly within --from and --to (a date\n"
    "alone as --to takes in that whole day), an event when its time does.\n"
    "-o PATH writes to the file PATH instead of standard output, as every\n"
    "command of the tool does (into an existing folder or a PATH ending in\n"
    "\"/\" under the name of DB with .csv, .ndjson or .html, or dumpID.dmp);\n"
    "the file appears only when complete. SIGINT and SIGTERM stop add between\n"
    "two files (exit 130, 143): the dumps imported so far stay.\n"
    "\n"
    "Exit status: 0; for add the largest status of any file (1 stopped, 2\n"
    "and 3 too many lines or a line too long, 65 a NUL byte, 66 unreadable);\n"
    "64 usage error; 65 DB is no SQLite database, another program's, or of a\n"
    "newer version (it is left as it is); 66 DB, the device or the dump does\n"
    "not exist; 73 DB or an output cannot be created; 74 reading or writing\n"
    "failed; 75 another process held DB locked for more than a minute.\n";

// One row of the dispatch table. Both operand bounds are inclusive and count DB itself: 1, 1 takes
// DB alone, 2, 2 takes DB and one more.
struct Subcommand {
    const char* name;
    OptionTable options;
    std::size_t operands_min, operands_max;  // after the subcommand: DB, FILE..., ID
    std::function<int(const Arguments&)> run;
};

// Built at the first call and kept until exit, so the returned reference and the entries taken
// from it stay valid. In each option table the first list holds the options read with a.value, the
// second the flags looked up in a.flags.
const std::vector<Subcommand>& subcommands() {
    // SIZE_MAX leaves add without an upper limit on its files; its minimum of 2 asks for DB and at
    // least one file.
    static const std::vector<Subcommand> list = {
        {"add", {{"--clock-offset"}, {}}, 2, SIZE_MAX, history_add},
        {"devices", {{}, {}}, 1, 1, history_devices},
        {"dumps", {{}, {}}, 1, 1, history_dumps},
        {"export", {{"--device", "--from", "--to", "--format", "--output"}, {"--events"}}, 1, 1, history_export},
        {"summary", {{"--device", "--from", "--to"}, {"--json"}}, 1, 1, history_summary},
        {"html", {{"--device", "--from", "--to", "--output"}, {}}, 1, 1, history_html},
        {"dump", {{"--output"}, {}}, 2, 2, history_dump},
    };
    return list;
}

}  // namespace

namespace {

// Standard output is buffered, so a write may fail only when it is flushed; such a failure gives
// kExitIoErr instead of 0.
int print_help() {
    std::fputs(kHistoryUsage, stdout);
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : kExitIoErr;
}

// The usage error of the operands of a subcommand, or an empty text.
std::string check_operands(const Subcommand& c, const Arguments& a) {
    const std::string name = c.name;
    // Has to come first: operands[0] is read further down, and a missing DB gets its own message.
    if (a.operands.empty()) return "history " + name + " needs the database file DB";
    // With DB present, only a minimum above 1 can fail here, which add and dump have. A further
    // subcommand with such a minimum would be reported with dump's message unless it gets a case
    // of its own.
    if (a.operands.size() < c.operands_min)
        return name == "add" ? "history add needs the dump files to import" : "history dump needs the dump's ID";
    if (a.operands.size() > c.operands_max) return "history " + name + ": too many operands";
    // Looks at DB alone; a "-" among the files of add passes this check.
    if (a.operands[0] == "-") return "DB is a file, not standard input";
    return {};
}

// The order decides what the user sees: a parse error wins over --help, and --help wins over
// missing operands, so "history dump --help" prints the help although it names no DB. Parsing
// starts at index 2, past the subcommand's name.
int run_subcommand(const Subcommand& c, const std::vector<std::string>& args) {
    Arguments a;
    std::string error = parse_arguments(args, 2, c.options, &a);
    if (error.empty() && a.help) return print_help();
    if (error.empty()) error = check_operands(c, a);
    if (!error.empty()) return usage_error(error, kHistoryUsage);
    // Covers the whole subcommand, the opening of the store included. Exceptions of other types
    // pass through to the caller.
    try {
        return c.run(a);
    } catch (const h::Error& e) {
        return store_failed(e);
    }
}

}  // namespace

// The size is tested before args[1] is read. Names must match an entry exactly, so an abbreviation
// ends in the error at the bottom, where printable treats the user's text before it is shown.
int run_history(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage_error("history needs a subcommand", kHistoryUsage);
    const std::string& name = args[1];
    if (name == "--help" || name == "-h" || name == "help") return print_help();
    for (const Subcommand& c : subcommands())
        if (name == c.name) return run_subcommand(c, args);
    return usage_error("unknown history subcommand \"" + printable(name) + "\"", kHistoryUsage);
}

}  // namespace mvprot::cli::history
