// The table of the tool's commands. A new command, option or subcommand is
// a row here and the code that runs it; its usage line, its place in
// --help, the man page and the completion follow from the row.
#include "cli/usage/command_table.h"

#include <string>

#include "cli/usage/help_texts.h"
#include "mvprot/formats.h"

namespace mvprot::cli::usage {

namespace {

// --format's argument: the names of the export formats in their table's
// order, "csv|ndjson|influx".
const char* format_names() {
    // Built at the first call and kept in a static, so the returned pointer stays valid as
    // ArgumentText::text promises. The table holds the function and not its text, because a
    // constexpr row cannot call the library at compile time.
    static const std::string names = formats::export_format_names("|", "|");
    return names.c_str();
}

// Shared by the five report commands. The export and history rows have an --output of their own,
// since theirs does not take several files into a folder.
constexpr OptionSpec kOutput = {"--output", 'o', "PATH",
                                "where the output goes: the file PATH, or into the folder PATH (an existing folder, "
                                "a PATH ending in \"/\", or several FILEs); \"-\" is standard output"};
// The closing false keeps the option out of the command's usage line. The bash completion does not
// look at that flag and still offers it; the batch lines below show -j as well.
constexpr OptionSpec kJobs = {"--jobs", 'j', "N", "with a folder: convert on N threads (default: all cores)", false};

// A CommandSpec only holds a span of its options, so each list needs a named array that lives as
// long as the table. A list written directly in the row would not outlast it.
constexpr OptionSpec kReportOptions[] = {kOutput, kJobs};
constexpr OptionSpec kSummaryOptions[] = {
    {"--json", 0, nullptr, "one JSON object with the same fields instead of text"}, kOutput, kJobs};

// One row used by both export and history export, so the periods they offer cannot drift apart.
constexpr OptionSpec kBy = {"--by", 0, "hour|day|week|month",
                            "one row per period (UTC; weeks from Monday) instead of one per counting interval", false};

// The order of the rows is the order in which the completion lists the options. A null argument
// marks a flag, after which the completion does not expect a value.
constexpr OptionSpec kExportOptions[] = {
    {"--format", 0, format_names,
     "RFC 4180 CSV (the default), NDJSON (one JSON object per line) or the line protocol of time-series databases"},
    {"--events", 0, nullptr, "one row per event instead of one per counting interval"},
    kBy,
    {"--clock-offset", 0, "+HH:MM", "the device's clock was set to UTC plus this offset; times are written as UTC"},
    {"--output", 'o', "PATH", "write to the file PATH (into it, when PATH is a folder) instead of standard output"},
};

// These usage lines cover several commands at once, so they belong to no single row and hang on
// the html row.
constexpr ExtraLine kBatchLines[] = {
    {"text|csv|check|html", "-o DIR [-j N] FILE...", nullptr},
    {"summary", "[--json] -o DIR [-j N] FILE...", "batch: one output file per dump in DIR"},
};

#if MVPROT_WITH_HISTORY
// The options from here to the subcommands are compiled only with the history, as nothing else in
// the table refers to them.
constexpr OptionSpec kDevice = {"--device", 0, "SN", "the device of that serial number"};
constexpr OptionSpec kFrom = {"--from", 0, "TIME", "only what lies at or after TIME (UTC)"};
constexpr OptionSpec kTo = {"--to", 0, "TIME", "only what lies at or before TIME (UTC; a date alone: its whole day)"};
constexpr OptionSpec kHistoryOutput = {"--output", 'o', "PATH", "write to the file PATH instead of standard output"};
// Every subcommand takes it: a server's history lives in a schema.
constexpr OptionSpec kSchema = {"--schema", 0, "NAME",
                                "the schema (namespace) of a history on a PostgreSQL server (default: mvprot)"};
// For the subcommands whose only option is the schema.
constexpr OptionSpec kSchemaOnly[] = {kSchema};

constexpr OptionSpec kAddOptions[] = {
    {"--clock-offset", 0, "+HH:MM",
     "the device's clock was set to UTC plus this offset (without it: the offset of the memory the dump continues)"},
    {"--dry-run", 0, nullptr, "print what the import would do and change nothing"},
    kSchema};
constexpr OptionSpec kHistoryExportOptions[] = {
    kDevice,
    kFrom,
    kTo,
    {"--format", 0, format_names, "RFC 4180 CSV (the default), NDJSON or the line protocol (influx)"},
    {"--events", 0, nullptr, "the events instead of the counting intervals"},
    kBy,
    kHistoryOutput,
    kSchema};
// There is no --output here, unlike in the lists for export, html and dump.
constexpr OptionSpec kHistorySummaryOptions[] = {
    kDevice, kFrom, kTo, {"--json", 0, nullptr, "one JSON object instead of text"}, kSchema};
constexpr OptionSpec kHistoryHtmlOptions[] = {kDevice, kFrom, kTo, kHistoryOutput, kSchema};
constexpr OptionSpec kDumpOptions[] = {kHistoryOutput, kSchema};
constexpr OptionSpec kWatchOptions[] = {
    {"--clock-offset", 0, "+HH:MM", "the device's clock was set to UTC plus this offset"},
    {"--settle", 0, "SECONDS", "import a file once it has stayed unchanged this long (default 2)"},
    {"--poll", 0, nullptr, "list the folder every second instead of the system's change notifications"},
    kSchema};

// The two operand fields fix where the options stand in the usage. With "DB ID..." as leading
// operands, remove reads "DB ID... [--schema NAME]", while add has its operands last and reads
// "[--schema NAME] DB FILE..." after its other options. The help is null in each row, because a
// subcommand's --help is that of its command. The array must stand before kCommands, whose history
// row refers to it.
constexpr CommandSpec kHistorySubcommands[] = {
    {"add", "import dump files into DB (created when missing)", kAddOptions, "", "DB FILE...", {}, nullptr, {}},
    {"devices", "one line per device", kSchemaOnly, "DB", "", {}, nullptr, {}},
    {"dumps", "one line per imported dump", kSchemaOnly, "DB", "", {}, nullptr, {}},
    {"export", "the merged history as CSV, NDJSON or line protocol", kHistoryExportOptions, "DB", "", {}, nullptr, {}},
    {"summary", "the summary of one device's merged history", kHistorySummaryOptions, "DB", "", {}, nullptr, {}},
    {"html", "the page of one device's merged history", kHistoryHtmlOptions, "DB", "", {}, nullptr, {}},
    {"dump", "the bytes of an imported dump", kDumpOptions, "DB ID", "", {}, nullptr, {}},
    {"remove", "remove dumps and what only they brought", kSchemaOnly, "DB ID...", "", {}, nullptr, {}},
    {"offset", "set the clock offset of a dump's memory", kSchemaOnly, "DB ID +HH:MM", "", {}, nullptr, {}},
    {"rebuild", "derive every record anew from the stored dumps", kSchemaOnly, "DB", "", {}, nullptr, {}},
    {"watch", "import the dumps of a folder as they appear", kWatchOptions, "", "DB DIR", {}, nullptr, {}},
    {"copy", "import every dump of DB into the store DST", kSchemaOnly, "DB DST", "", {}, nullptr, {}},
};
#endif

// The order here is the order of the usage and of the completion. A null help text makes COMMAND
// --help print the tool's own help. The history row exists in both builds, so the name stays known
// without SQLite; there it has no subcommands, and the completion treats it as a plain command.
constexpr CommandSpec kCommands[] = {
    {"text", "text report of the dump", kReportOptions, "", "[FILE|-]", {}, nullptr, {}},
    {"csv",
     "CSV table: date;time;puls;interval[s];dH/dt[uSv/h];comment",
     kReportOptions,
     "",
     "[FILE|-]",
     {},
     nullptr,
     {}},
    {"check",
     "pre-check: {\"status\": S, \"rows\": R, \"interval\": I}",
     kReportOptions,
     "",
     "[FILE|-]",
     {},
     nullptr,
     {}},
    {"summary", "device, time span, dose-rate figures, event counts", kSummaryOptions, "", "[FILE|-]", {}, nullptr, {}},
    // The batch forms of the five report commands follow the last of them.
    {"html",
     "self-contained HTML page with a dose-rate chart",
     kReportOptions,
     "",
     "[FILE|-]",
     {},
     nullptr,
     kBatchLines},
    {"export",
     "intervals, events or periods as CSV, NDJSON or line protocol",
     kExportOptions,
     "",
     "[FILE|-]",
     {},
     export_help_text,
     {}},
#if MVPROT_WITH_HISTORY
    {"history",
     "dumps merged into one SQLite file (history --help)",
     {},
     "",
     "DB ...",
     kHistorySubcommands,
     history_help_text,
     {}},
#else
    {"history", "not in this build: it has no SQLite", {}, "", "...", {}, nullptr, {}},
#endif
};

}  // namespace

// The span views a constexpr array of static storage, so it and the pointers that find takes from
// it stay valid for the whole run.
std::span<const CommandSpec> commands() { return kCommands; }

// Compares whole names, case included, so "sum" does not find "summary". The first match wins, and
// a name must therefore appear once in its list. The loop variable is a reference, so the pointer
// returned is to the row in the caller's list and not to a copy that ends with the loop.
const CommandSpec* find(std::span<const CommandSpec> list, std::string_view name) {
    for (const CommandSpec& c : list)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace mvprot::cli::usage
