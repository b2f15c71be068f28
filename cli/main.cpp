// mvprot: decodes the memory dump of a radiation counter into a text
// report, a CSV table or a pre-check line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../UnmanagedWrap/run/Unmanaged.h"
#include "exit_codes.h"
#include "read_input.h"
#include "version.h"

namespace {

using namespace mvprot::cli;

const char kUsage[] =
    "usage: mvprot text  [FILE|-]   text report of the dump on stdout\n"
    "       mvprot csv   [FILE|-]   CSV table: date;time;puls;interval[s];dH/dt[uSv/h];comment\n"
    "       mvprot check [FILE|-]   pre-check: {\"status\": S, \"rows\": R, \"interval\": I}\n"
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
    "Exit status:\n"
    "  0   the dump was decoded to its end\n"
    "  1   the decoder stopped with a message (the report's last line)\n"
    "  2   the dump has more lines than the decoder holds (2485)\n"
    "  3   a line of the dump is longer than 122 characters\n"
    "  64  usage error\n"
    "  65  the input holds a NUL byte (nothing is decoded)\n"
    "  66  the input cannot be read\n"
    "  74  the report could not be written\n";

bool g_write_failed = false;

std::int32_t write_stdout(const char* text) {
    const std::size_t n = std::strlen(text);
    if (std::fwrite(text, 1, n, stdout) != n) g_write_failed = true;
    return 0;
}

std::int32_t discard(const char*) { return 0; }

int usage_error(const char* what) {
    std::fprintf(stderr, "mvprot: %s\n%s", what, kUsage);
    return kExitUsage;
}

int run_report(const std::string& command, const std::string& path) {
    const Input in = read_input(path);
    const std::string shown = path == "-" ? "<stdin>" : path;
    if (!in.ok) {
        std::fprintf(stderr, "mvprot: %s: cannot read: %s\n", shown.c_str(), in.error.c_str());
        return kExitNoInput;
    }
    const std::size_t nul = find_nul(in.bytes);
    if (nul != std::string::npos) {
        std::fprintf(stderr, "mvprot: %s: NUL byte at offset %zu: not a dump text\n", shown.c_str(), nul);
        return kExitDataErr;
    }

    mvprot::Unmanaged run;
    std::int32_t status = 0;
    if (command == "check") {
        status = run.NativeParseReport(in.bytes.c_str(), discard, mvprot::kReportPreCheck);
        if (std::printf("{\"status\": %d, \"rows\": %d, \"interval\": %d}\n", status, run.GetumRowCount(),
                        run.GetumInterval()) < 0)
            g_write_failed = true;
    } else {
        const std::int32_t type = command == "text" ? mvprot::kReportText : mvprot::kReportCsv;
        status = run.NativeParseReport(in.bytes.c_str(), write_stdout, type);
    }
    if (std::fflush(stdout) != 0 || g_write_failed) {
        std::fprintf(stderr, "mvprot: cannot write the report: %s\n", std::strerror(errno));
        return kExitIoErr;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("mvprot %s\n", kMvprotVersion);
        return 0;
    }
    if (command != "text" && command != "csv" && command != "check")
        return usage_error(("unknown command \"" + command + "\"").c_str());

    std::string path = "-";
    bool have_path = false;
    bool options_done = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options_done && (a == "--help" || a == "-h")) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (!options_done && a == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && a.size() > 1 && a[0] == '-')
            return usage_error(("unknown option \"" + a + "\"").c_str());
        if (have_path) return usage_error("more than one input file");
        path = a;
        have_path = true;
    }
    return run_report(command, path);
}
