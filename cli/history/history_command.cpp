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
#include "cli/history/server_companion.h"
#include "cli/usage/command_table.h"
#include "cli/usage/help_texts.h"
#include "history/postgres.h"

namespace mvprot::cli::history {

namespace {

// Chooses the history subcommand named in args[1], checks its arguments and runs it, giving back
// the exit status. run_history answers help and unknown names itself and leaves the rest to
// run_subcommand, which parses options, checks operands, may hand the command to the server
// companion, sets the server schema and refuses a clashing standard output, all before a handler
// opens a store. Options come from the command table, while operand bounds and handlers come from
// subcommands(). The table must have a row named history, because its pointer is dereferenced
// here, also while kHistoryUsage is initialised.
const usage::CommandSpec& history_spec() { return *usage::find(usage::commands(), "history"); }

}  // namespace

// The usage of every subcommand, laid out from the command table.
const char* const kHistoryUsage = [] {
    // Static, so that the pointer handed out stays valid for the rest of the run. The lambda
    // itself runs during static initialisation: an initialiser in another source file may still
    // find kHistoryUsage null.
    static const std::string text = usage::command_usage(history_spec());
    return text.c_str();
}();

namespace {

// history_help_text at the end of the file returns this text. It restates values kept elsewhere,
// which have to change together with it: the ten marked intervals are kMaxPeaks, the name
// dumpID.dmp is built in history_dump, and the refusal of ":memory:" is in check_operands.
const char kHistoryHelp[] =
    "\n"
    "Keeps the whole history of counters in one SQLite file DB: every\n"
    "imported dump's intervals and events, each once, and the dump's bytes.\n"
    "\n"
    "  add      imports each FILE in a transaction of its own (DB is created\n"
    "           when missing) and prints per file\n"
    "             NAME: N new intervals, M known, K conflicting, E new events\n"
    "           then a closing line. A counter's memory only grows until it\n"
    "           is cleared, so a download is the start of one memory: it\n"
    "           continues a stored memory of its device (the records past\n"
    "           the stored ones are new, the others known), lies within one\n"
    "           (nothing new), or begins a new memory. A download that begins\n"
    "           like a stored memory, timestamp included, and then differs\n"
    "           conflicts: the stored memory stays, the differing records are\n"
    "           kept with both values. The same bytes imported twice add\n"
    "           nothing; an input without a version line is no dump and is\n"
    "           not stored (exit 65). A dump that stopped with an error is\n"
    "           stored with what decoded before the fault. --clock-offset:\n"
    "           the device's clock was set to UTC plus this offset; the store\n"
    "           keeps true UTC. Without it a dump takes the offset of the\n"
    "           memory it continues (+00:00 for a new memory); an offset that\n"
    "           contradicts that memory's is refused (exit 65: change it with\n"
    "           history offset). --dry-run: prints what the import would add\n"
    "           and which memory it would continue or begin; DB stays byte\n"
    "           for byte as it was. Several imports may run at once.\n"
    "  devices  one line per device: serial, firmware, first and last\n"
    "           interval end, intervals, dumps (tab-separated, a header)\n"
    "  dumps    one line per imported dump: id, file, device, time of import,\n"
    "           status, message, intervals added, its memory, clock offset,\n"
    "           cut (1: its memory listing ended early)\n"
    "  export   the merged history in time order, in the formats of\n"
    "           mvprot export (see mvprot export --help: a CSV text cell that\n"
    "           begins with =, +, -, @, a tab or a CR gets a leading ')\n"
    "  summary  the summary of the merged history of one device (--device\n"
    "           when the file holds several, else exit 64 naming them),\n"
    "           --json as one JSON object\n"
    "  html     the page of the merged history of one device, its chart\n"
    "           readable for years: the band of each pixel column's lowest\n"
    "           to highest single interval with the line of its hourly or\n"
    "           daily mean, the ten highest intervals marked and listed with\n"
    "           their times, an event list that names alarms, overflows and\n"
    "           interval changes first and counts the other kinds\n"
    "  watch    imports every dump in the folder DIR, then each new or\n"
    "           completed one as it appears (through the kernel's change\n"
    "           notifications, or --poll: a listing every second), once it has\n"
    "           stayed the same for --settle seconds (default 2); one line per\n"
    "           import. Names beginning with \".\" are left out (write there,\n"
    "           then rename). A file that is no dump or cannot be read is\n"
    "           named on stderr, skipped and kept; none is imported twice.\n"
    "           Runs until SIGINT or SIGTERM (exit 130, 143); a file that came\n"
    "           while it was stopped is imported when it starts again.\n"
    "  dump     the bytes of imported dump ID exactly as they were read (of a\n"
    "           dump that stopped with status 2 or 3, those up to the byte\n"
    "           that decided it: the rest was never read)\n"
    "  remove   removes the dumps ID... and what only they brought: the\n"
    "           history is then what the remaining dumps make; a removed dump\n"
    "           can be imported again\n"
    "  offset   sets the clock offset of the memory that dump ID belongs to\n"
    "           (+HH:MM or -HH:MM) and derives its UTC times anew\n"
    "  rebuild  derives every memory and record anew from the stored dumps'\n"
    "           bytes, each memory keeping its offset\n"
    "  copy     imports every dump of the store DB into the store DST (a file\n"
    "           into a server's history or back; DST is created when\n"
    "           missing), in the order of import and each with its memory's\n"
    "           clock offset: DST then exports what DB does\n"
    "\n"
    "DB may also be a PostgreSQL connection URI, postgresql://HOST[:PORT]/DBNAME\n"
    "or postgres://..., with every parameter libpq knows (user, sslmode,\n"
    "sslrootcert, service, ...; a file named like one is written ./postgres:...):\n"
    "the history is then kept on that server, in the schema mvprot or the\n"
    "one --schema NAME chooses, created by the first writing command, and\n"
    "many users may add to it at once. Give no password in the URI: libpq\n"
    "reads it from ~/.pgpass, PGPASSFILE, PGPASSWORD or a service file, e.g.\n"
    "  mvprot history add postgresql://reader@db.example/net?sslmode=verify-full a.dmp\n"
    "Messages show a URI without its password.\n"
    "\n"
    "TIME is UTC: 2021-11-03, 2021-11-03T07:00 or 2021-11-03T07:00:00Z. An\n"
    "interval is selected when it lies wholly within --from and --to, an\n"
    "event when its time does. A date alone as --to takes in that whole day\n"
    "up to 23:59:59 and nothing of the next (the interval that ends at\n"
    "midnight is the day's, an event at midnight the next day's), so that\n"
    "daily exports take each row once; --from after --to is a usage error.\n"
    "-o PATH writes to the file PATH instead of standard output, as every\n"
    "command of the tool does (into an existing folder or a PATH ending in\n"
    "\"/\" under the name of DB with .csv, .ndjson or .html, or dumpID.dmp);\n"
    "the file appears only when complete. SIGINT and SIGTERM stop add between\n"
    "two files (exit 130, 143): the dumps imported so far stay.\n"
    "\n"
    "DB is always a file name, never an SQLite URI (\":memory:\" and an empty\n"
    "name are usage errors; ./:memory: is the file of that name). A symbolic\n"
    "link as DB stands for its target: SQLite's DB-wal and DB-shm files lie\n"
    "beside the target. Reading commands work on read-only media, folders and\n"
    "files and leave nothing behind; add refuses a DB there, or on a network\n"
    "file system (NFS, SMB/CIFS, 9P, ...: SQLite's WAL mode is unsafe there),\n"
    "with 73 and the reason, and changes nothing. A DB whose creation was\n"
    "stopped is completed by the next add; an SQLite file of another program\n"
    "is never changed, however empty. Standard output or -o PATH that is DB,\n"
    "its -wal or -shm file or an input is refused (73) before anything is\n"
    "written.\n"
    "\n"
    "Exit status: 0; for add the largest status of any file (1 stopped, 2\n"
    "and 3 too many lines or a line too long, 65 no dump text: a NUL byte or\n"
    "more than 305655 carriage returns without a line feed, no version line,\n"
    "or a refused clock offset, 66 unreadable);\n"
    "64 usage error; 65 DB is no SQLite database, another program's, or of a\n"
    "newer version (it is left as it is); 66 DB, the device or the dump does\n"
    "not exist; 73 DB or an output cannot be created, DB cannot be written\n"
    "where it lies, or an output is an input; 74 reading or writing\n"
    "failed; 75 another process held DB locked for more than a minute; 69\n"
    "DB is a server's history and mvprot-postgres, the program that reaches\n"
    "servers, is missing.\n";

}  // namespace

namespace {

// One row of the dispatch table. Both operand bounds are inclusive and count DB: 1 and 1 take DB
// alone, 2 and SIZE_MAX take DB and at least one more.
struct Subcommand {
    const char* name;
    OptionTable options;
    std::size_t operands_min, operands_max;  // after the subcommand: DB, FILE..., ID
    // Called only once check_operands has passed, so the handlers index operands below
    // operands_min without testing the size again.
    std::function<int(const Arguments&)> run;
};

// The subcommands' operands and the code that runs them; their names and
// options are those of the command table.
Subcommand subcommand(const char* name, std::size_t operands_min, std::size_t operands_max,
                      std::function<int(const Arguments&)> run) {
    // A name that the table lacks still gives a row that runs, with an empty option table, so a
    // new subcommand needs its entry in both places.
    const usage::CommandSpec* row = usage::find(history_spec().subcommands, name);
    return {name, row != nullptr ? args::option_table(*row) : OptionTable{}, operands_min, operands_max,
            std::move(run)};
}

const std::vector<Subcommand>& subcommands() {
    // Built on the first call and kept, so the references handed out stay valid. As an example of
    // the bounds, offset takes exactly 3 operands: DB, the dump's ID and the clock offset.
    static const std::vector<Subcommand> list = {
        subcommand("add", 2, SIZE_MAX, history_add),  subcommand("devices", 1, 1, history_devices),
        subcommand("dumps", 1, 1, history_dumps),     subcommand("export", 1, 1, history_export),
        subcommand("summary", 1, 1, history_summary), subcommand("html", 1, 1, history_html),
        subcommand("dump", 2, 2, history_dump),       subcommand("remove", 2, SIZE_MAX, history_remove),
        subcommand("offset", 3, 3, history_offset),   subcommand("rebuild", 1, 1, history_rebuild),
        subcommand("watch", 2, 2, history_watch),     subcommand("copy", 2, 2, history_copy),
    };
    return list;
}

}  // namespace

namespace {

// Shared by history --help and by --help after a subcommand, so history add --help prints the help
// of the whole command.
int print_help() { return write_standard_output(usage::command_help("history")); }

// The usage error of the operands of a subcommand, or an empty text.
std::string check_operands(const Subcommand& c, const Arguments& a) {
    // A std::string, because c.name is a plain pointer: == on it would compare addresses, and +
    // could not join it to a literal.
    const std::string name = c.name;
    // Comes first because the tests further down read operands[0].
    if (a.operands.empty()) return "history " + name + " needs the database file DB";
    // Ahead of the general minimum, whose last branch would otherwise tell copy that it needs a
    // dump's ID.
    if (name == "copy" && a.operands.size() < 2) return "history copy needs the store DST to copy into";
    // Of the subcommands with a minimum above 1, dump and remove are left to the last branch; a
    // new one may need its own wording here. Example: history offset DB 7 has 2 operands, below 3,
    // and gets offset's message.
    if (a.operands.size() < c.operands_min)
        return name == "add"      ? "history add needs the dump files to import"
               : name == "offset" ? "history offset needs the dump's ID and the clock offset"
               : name == "watch"  ? "history watch needs the folder DIR to watch"
                                  : "history " + name + " needs the dump's ID";
    // Cannot happen to add and remove, whose maximum is SIZE_MAX.
    if (a.operands.size() > c.operands_max) return "history " + name + ": too many operands";
    if (a.operands[0] == "-") return "DB is a file, not standard input";
    // SQLite's names of databases that are no file: the history is always
    // a file (./:memory: names one of that name).
    if (a.operands[0].empty()) return "DB is a file name, not an empty text";
    if (a.operands[0] == ":memory:") return "DB is a file, not a database in memory (./:memory: names that file)";
    return {};
}

// True when the store of the command (of copy: either store) is a
// PostgreSQL connection URI.
bool names_a_server(const Subcommand& c, const Arguments& a) {
    // operands[0] exists here: check_operands has refused an empty list.
    if (h::sql::is_server_uri(a.operands[0])) return true;
    // The string_view makes == compare the characters, not the pointers.
    return std::string_view(c.name) == "copy" && a.operands.size() > 1 && h::sql::is_server_uri(a.operands[1]);
}

// Takes the steps in a fixed order and stops at the first that settles the command. The text in
// error carries the first failure past the later checks to the one usage_error call.
int run_subcommand(const Subcommand& c, const std::vector<std::string>& args) {
    Arguments a;
    // 2 skips the command and the subcommand, args[0] and args[1].
    std::string error = parse_arguments(args, 2, c.options, &a);
    // Before the operand check, so that --help works without a DB; a parse error still comes
    // first.
    if (error.empty() && a.help) return print_help();
    if (error.empty()) error = check_operands(c, a);
    if (!error.empty()) return usage_error(error, kHistoryUsage);
    // After the checks above, so that usage errors are told without the companion. Its status is
    // the result of the whole command: the schema, the output check and the handler below are then
    // not reached in this process.
    if (hands_server_histories_over() && names_a_server(c, a)) return run_server_companion();
    // The schema of a server's history; a file has none.
    if (const std::string* schema = a.value("--schema")) h::Store::set_server_schema(*schema);
    // What goes to standard output (the lines of add, the listings, an
    // export without -o) must not land in DB, its -wal or -shm file or a dump
    // that add reads: refused before DB is opened.
    if (const std::string* o = a.value("--output"); o == nullptr || *o == "-") {
        // With -o and a file path this block is skipped; export, html and dump pass own_files to
        // Output::open instead.
        OwnFiles own = own_files(a);
        // Operand 0 is DB, so the inputs begin at 1.
        if (std::string_view(c.name) == "add")
            for (std::size_t i = 1; i < a.operands.size(); ++i) own.add_input(a.operands[i]);
        if (const std::string clash = own.standard_output_clash(); !clash.empty()) {
            // Goes to stderr, since standard output is the very stream found to lead into one of
            // these files.
            std::fprintf(stderr, "mvprot: %s\n", clash.c_str());
            return kExitCantCreate;
        }
    }
    try {
        // The handlers return usage and output failures as a status; what the store throws as
        // h::Error is turned into one below. Other exceptions pass through.
        return c.run(a);
    } catch (const h::Error& e) {
        return store_failed(e);
    }
}

}  // namespace

std::string sqlite_version_line() { return std::string("SQLite ") + sqlite3_libversion() + "\n"; }

// args[0] is the command itself, so a subcommand needs a size of 2 or more. The returned value is
// the exit status.
int run_history(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage_error("history needs a subcommand", kHistoryUsage);
    const std::string& name = args[1];
    // Answered before the lookup, so help needs no row of its own. This test sees only the first
    // word after history; a later --help is found by parse_arguments.
    if (name == "--help" || name == "-h" || name == "help") return print_help();
    for (const Subcommand& c : subcommands())
        if (name == c.name) return run_subcommand(c, args);
    // Reached when no row matched the name in full; the suggestion is drawn from the command
    // table's subcommands, not from the dispatch list.
    return usage_error("unknown history subcommand \"" + printable(name) + "\"" +
                           usage::did_you_mean_command(name, history_spec().subcommands),
                       kHistoryUsage);
}

}  // namespace mvprot::cli::history

// The history row of the command table points to this text.
const char* mvprot::cli::usage::history_help_text() { return mvprot::cli::history::kHistoryHelp; }
