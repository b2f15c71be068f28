// mvprot: decodes the memory dump of a radiation counter into a text
// report, a CSV table, a pre-check line, a summary or an HTML page, for one
// dump or a whole folder of them.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "convert/batch.h"
#include "convert/convert.h"
#include "convert/output_file.h"
#include "convert/read_input.h"
#include "exit_codes.h"
#include "options.h"
#include "version.h"

namespace {

using namespace mvprot::cli;

const char kUsage[] =
    "usage: mvprot text    [FILE|-]            text report of the dump on stdout\n"
    "       mvprot csv     [FILE|-]            CSV table: date;time;puls;interval[s];dH/dt[uSv/h];comment\n"
    "       mvprot check   [FILE|-]            pre-check: {\"status\": S, \"rows\": R, \"interval\": I}\n"
    "       mvprot summary [--json] [FILE|-]   device, time span, dose-rate figures, event counts\n"
    "       mvprot html    [-o FILE] [FILE|-]  self-contained HTML page with a dose-rate chart\n"
    "       mvprot text|csv|check|summary [--json] -o DIR [-j N] FILE...\n"
    "                                          batch: one output file per dump in DIR\n"
    "       mvprot --help | --version\n";

const char kHelp[] =
    "\n"
    "Decodes the memory dump of a radiation counter, as its host program saved\n"
    "it, into a readable report. FILE omitted or \"-\" reads standard input; the\n"
    "bytes are decoded unchanged (8-bit text, CR and LF as they stand).\n"
    "\n"
    "Reports go to stdout with CR LF line ends, exactly as the library returns\n"
    "them; a dump that the decoder cannot read to its end still gives the report\n"
    "as far as it got, ending in an \"Error: ...\" line.\n"
    "\n"
    "Commands:\n"
    "  text      the text report: device information, one line per counting\n"
    "            interval with its pulses and dose rate, indented event lines\n"
    "  csv       the CSV table, one row per counting interval and per event\n"
    "  check     the pre-check: run status, rows with a dose rate, last\n"
    "            protocol interval in seconds\n"
    "  summary   device information (firmware, tube, serial number, dump date\n"
    "            and time, valid bytes); end of the first and last counting\n"
    "            interval; the number of intervals and of those with a dose\n"
    "            rate; dose rate mean, sample standard deviation, minimum and\n"
    "            maximum with their times, median; total dose in uSv (the sum\n"
    "            of rate x interval length over the intervals with a rate);\n"
    "            total pulses; counts of overflows, dose alarms, dose-rate\n"
    "            alarms, interval changes, out-of-band intervals, timestamps,\n"
    "            calibration set changes and data errors; the run's status and\n"
    "            the decoder's message. Times are the device's clock read as UTC.\n"
    "  html      one HTML page with the device information, the summary, a\n"
    "            chart of the dose rate over time (alarms and overflows marked,\n"
    "            gaps where no rate could be computed) and the list of events.\n"
    "            The page holds no script and fetches nothing.\n"
    "\n"
    "Options:\n"
    "  --json        (summary) one JSON object with the same fields instead of\n"
    "                text: numbers as numbers, times in ISO 8601 UTC, null for\n"
    "                what the dump does not hold\n"
    "  -o FILE       (html) write the page to FILE instead of stdout\n"
    "  -o DIR        (text, csv, check, summary) batch conversion: every FILE\n"
    "                gives DIR/NAME.txt (text report, plain summary), NAME.csv\n"
    "                or NAME.json (pre-check, JSON summary), NAME being the\n"
    "                file's name without its extension. DIR is created when it\n"
    "                does not exist. Nothing is written outside DIR: symbolic\n"
    "                links in DIR are not followed, an input is never\n"
    "                overwritten, and of two inputs with the same NAME only the\n"
    "                first is converted.\n"
    "  -j N          (with -o DIR) convert on N threads; default: all cores\n"
    "  --            end of options: what follows are file names\n"
    "  -h, --help    this text;  --version  the tool's version\n"
    "\n"
    "Batch conversion reports one line per failing file on stderr (the file,\n"
    "its status and the decoder's message), shows a progress line when stderr\n"
    "is a terminal and there are 20 files or more, and closes with the line\n"
    "\"N converted, M stopped with an error, K unreadable\" (\", W not written\"\n"
    "is added when output files could not be written). Reports of dumps that\n"
    "stopped with an error are written all the same.\n"
    "\n"
    "Exit status:\n"
    "  0   the dump was decoded to its end (batch: every file was)\n"
    "  1   the decoder stopped with a message (the report's last line)\n"
    "  2   the dump has more lines than the decoder holds (2485)\n"
    "  3   a line of the dump is longer than 122 characters\n"
    "  64  usage error\n"
    "  65  the input holds a NUL byte (nothing is decoded)\n"
    "  66  the input cannot be read\n"
    "  73  an output file cannot be created (batch: also an output that would\n"
    "      overwrite an input, leave DIR or repeat another file's name)\n"
    "  74  the report could not be written\n"
    "In batch mode the exit status is the largest status of any file.\n";

int usage_error(const std::string& what) {
    std::fprintf(stderr, "mvprot: %s\n%s", what.c_str(), kUsage);
    return kExitUsage;
}

void print_help() {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
}

int write_failed() {
    std::fprintf(stderr, "mvprot: cannot write the report: %s\n", std::strerror(errno));
    return kExitIoErr;
}

// Writes the page to the file the user named, refusing to overwrite the
// dump it was made of.
int write_page_file(const std::string& target, const std::string& page, const std::string& input) {
    OutputFile out;
    OutputError e = out.open(OutputTarget{nullptr, target, true, false},
                             input == "-" ? std::vector<fs::FileId>{} : file_ids({input}));
    if (!e) {
        out.write(page);
        e = out.finish();
    }
    const char* shown = target.c_str();
    switch (e.fault) {
        case OutputFault::kNone: return 0;
        case OutputFault::kIsAnInput:
            std::fprintf(stderr, "mvprot: %s: is the input itself; not overwritten\n", shown);
            return kExitCantCreate;
        case OutputFault::kCannotWrite:
            std::fprintf(stderr, "mvprot: %s: cannot write: %s\n", shown, fs::error_text(e.error).c_str());
            return kExitIoErr;
        default:
            std::fprintf(stderr, "mvprot: %s: cannot create: %s\n", shown, fs::error_text(e.error).c_str());
            return kExitCantCreate;
    }
}

int run_one(const Options& a) {
    const std::string path = a.files.empty() ? "-" : a.files[0];
    const Input in = read_input(path);
    const std::string shown = path == "-" ? "<stdin>" : path;
    if (!in.ok) {
        std::fprintf(stderr, "mvprot: %s: cannot read: %s\n", shown.c_str(), in.error.c_str());
        return kExitNoInput;
    }
    const std::size_t nul = find_nul(in.bytes);
    if (nul != std::string::npos) {
        std::fprintf(stderr, "mvprot: %s: NUL byte at offset %zu: not a dump text\n", shown.c_str(), nul);
        return kExitNulByte;
    }
    const Conversion c = convert(a.command, in.bytes, a.json, path == "-" ? "standard input" : path);
    if (a.command == Command::kHtml && a.output) {
        const int r = write_page_file(*a.output, c.output, path);
        return r != 0 ? r : c.status;
    }
    if (std::fwrite(c.output.data(), 1, c.output.size(), stdout) != c.output.size()) return write_failed();
    if (std::fflush(stdout) != 0) return write_failed();
    return c.status;
}

int run_batch_of(const Options& a) {
    BatchOptions o;
    o.command = a.command;
    o.json = a.json;
    o.dir = *a.output;
    o.inputs = a.files;
    o.jobs = a.jobs ? *a.jobs : std::max(1u, std::thread::hardware_concurrency());
    o.progress = ::isatty(STDERR_FILENO) == 1 && a.files.size() >= 20;
    return run_batch(o, stderr);
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedArguments parsed = parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return usage_error(parsed.error);
    const Options& options = parsed.options;
    switch (options.action) {
        case Action::kHelp: print_help(); return 0;
        case Action::kVersion: std::printf("mvprot %s\n", kMvprotVersion); return 0;
        case Action::kConvert: break;
    }
    if (const std::string error = validate(options); !error.empty()) return usage_error(error);
    return is_batch(options) ? run_batch_of(options) : run_one(options);
}
