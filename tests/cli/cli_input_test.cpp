// The tool reads a dump only as far as the decoder can use it: at most 2485
// lines of at most 122 characters, so reading stops at the byte that
// decides the run's outcome (a line too many, a line too long) or at a NUL
// byte. Its outputs and exit statuses are the library's for every input
// within that bound, its memory stays bounded whatever the input, and a
// UTF-8 byte-order mark is dropped as .NET text readers drop it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli/fs/stop_signal.h"
#include "cli/io/dump_input.h"
#include "mvprot/report.h"

#include "support/dump_builder.h"
#include "support/files.h"
#include "support/library_output.h"
#include "support/tool_process.h"
#include "support/watched_tool.h"

namespace mvprot::test {
namespace {

const std::string kTool = MVPROT_TOOL;

// 16 MiB of resident memory per file in flight. Under the sanitizers the
// process costs more before it reads anything (shadow memory, allocator):
// that much is added, as GNU time measures it for --version (64 MiB
// without GNU time).
long memory_bound_kib(int files_in_flight) {
#if defined(__SANITIZE_ADDRESS__)
    static const long base = have_gnu_time() ? baseline_rss_kib(kTool) : 64L * 1024;
#else
    const long base = 0;
#endif
    return base + 16L * 1024 * files_in_flight;
}

std::string lines(std::size_t n, const std::string& line = "x", const std::string& end = "\n") {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += line + end;
    return s;
}

// A sparse file of `size` bytes that starts with `head`: the rest reads as
// NUL bytes and takes no room on the disk.
void sparse_file(const std::string& path, const std::string& head, off_t size) {
    write_file(path, head);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

struct InputCase {
    const char* name;
    std::string bytes;
    int exit_code;  // the library's status, or 65 for a NUL byte before the outcome is decided
};

std::vector<InputCase> cases_around_the_limits() {
    const std::string nul(1, '\0');
    const std::string dump = small_complete_dump();
    return {
        {"2484 lines", lines(kMaxDumpLines - 1), 1},
        {"2485 lines", lines(kMaxDumpLines), 1},
        {"2486 lines", lines(kMaxDumpLines + 1), 2},
        {"2485 CR LF lines", lines(kMaxDumpLines, "x", "\r\n"), 1},
        {"2486 CR LF lines", lines(kMaxDumpLines + 1, "x", "\r\n"), 2},
        {"2485 lines and a lone CR", lines(kMaxDumpLines) + "\r", 2},
        {"2485 lines and 123 bytes without line end", lines(kMaxDumpLines) + std::string(kMaxLineChars + 1, 'y'), 2},
        {"2484 lines and 123 bytes without line end", lines(kMaxDumpLines - 1) + std::string(kMaxLineChars + 1, 'y'),
         1},
        {"a line of 122 characters", std::string(kMaxLineChars, 'a') + "\r\n", 1},
        {"a line of 123 characters", std::string(kMaxLineChars + 1, 'a') + "\r\n", 3},
        {"a line of 123 characters at the end, no line end", "v\n" + std::string(kMaxLineChars + 1, 'a'), 1},
        {"a line of 124 characters at the end, no line end", "v\n" + std::string(kMaxLineChars + 2, 'a'), 3},
        {"122 characters with a CR after each", lines(1, lines(kMaxLineChars, "a", "\r")), 1},
        {"a line too long, then more lines", lines(10) + std::string(200, 'a') + "\n" + lines(3000), 3},
        {"a complete dump", dump, 0},
        {"a complete dump with a NUL byte at its end", dump + nul, 65},
        {"a NUL byte before the line too many", lines(100) + nul + lines(3000), 65},
        {"a NUL byte after the line too many", lines(kMaxDumpLines + 1) + nul + lines(10), 2},
        {"a NUL byte right after line 2485", lines(kMaxDumpLines) + nul, 65},
        {"a NUL byte in a line before it is too long", std::string(50, 'a') + nul + std::string(100, 'a') + "\n", 65},
        {"a NUL byte after 123 characters", std::string(kMaxLineChars + 1, 'a') + nul + "\n", 65},
        {"a NUL byte after 124 characters", std::string(kMaxLineChars + 2, 'a') + nul + "\n", 3},
        {"a NUL byte at the 123rd character", std::string(kMaxLineChars, 'a') + nul + "a\n", 65},
        // Carriage returns without a line feed fill no line: they have a
        // bound of their own, as many as the line table holds bytes.
        {"305655 lone CRs", std::string(305655, '\r'), 1},
        {"305656 lone CRs", std::string(305656, '\r'), 65},
        {"305655 lone CRs, then a line", std::string(305655, '\r') + "\n", 1},
        {"305655 lone CRs among short lines", lines(3, std::string(101885, '\r') + "x"), 1},
        {"305656 lone CRs among short lines", lines(3, std::string(101885, '\r') + "x") + "\r", 65},
        {"CR CR LF line ends of the largest dump", lines(kMaxDumpLines, std::string(kMaxLineChars, 'a'), "\r\r\n"), 1},
    };
}

TEST(BoundedInput, OutputsAndStatusesAreTheLibrarysAroundTheLimits) {
    TempDir d;
    for (const InputCase& k : cases_around_the_limits()) {
        SCOPED_TRACE(k.name);
        const std::string path = d / "in.dmp";
        write_file(path, k.bytes);
        for (const std::string command : {"text", "csv", "check"}) {
            const ToolRun from_file = run_tool(kTool, {command, path});
            EXPECT_EQ(from_file.exit_code, k.exit_code) << command << ": " << from_file.err;
            EXPECT_EQ(from_file.out, k.exit_code == 65 ? "" : library_output(command, k.bytes)) << command;
            if (k.exit_code == 65 && k.bytes.find('\0') == std::string::npos) {
                EXPECT_NE(from_file.err.find(": more than 305655 carriage returns without a line feed"),
                          std::string::npos)
                    << from_file.err;
            }
            const ToolRun from_pipe = run_tool(kTool, {command}, ToolStreams::from_pipe(k.bytes));
            EXPECT_EQ(from_pipe.exit_code, from_file.exit_code) << command;
            EXPECT_EQ(from_pipe.out, from_file.out) << command;
        }
    }
}

TEST(BoundedInput, AByteOrderMarkIsDroppedAsDotNetDropsIt) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string dump = small_complete_dump();
    for (const std::string command : {"text", "csv", "check"}) {
        const ToolRun r = run_tool(kTool, {command}, bom + dump);
        EXPECT_EQ(r.exit_code, 0) << command << ": " << r.err;
        EXPECT_EQ(r.out, library_output(command, dump)) << command;
    }
    // Only at the start, and only the whole mark.
    EXPECT_EQ(run_tool(kTool, {"csv"}, bom).out, library_output("csv", ""));
    EXPECT_EQ(run_tool(kTool, {"csv"}, "\xEF\xBB" + dump).out, library_output("csv", "\xEF\xBB" + dump));
    EXPECT_EQ(run_tool(kTool, {"csv"}, "v\n" + bom + dump).out, library_output("csv", "v\n" + bom + dump));
}

struct HostileInput {
    const char* name;
    std::string path;     // the input file, or "" for an endless standard input
    std::string endless;  // the chunk repeated on standard input
    int exit_code;
};

// Endless and huge inputs, in the folder `d`.
std::vector<HostileInput> hostile_inputs(const TempDir& d) {
    sparse_file(d / "zeros.bin", "", 200L * 1000 * 1000);
    sparse_file(d / "lines-then-zeros.bin", lines(3000), 200L * 1000 * 1000);
    write_file(d / "carriage-returns.bin", std::string(8 << 20, '\r'));
    return {
        {"/dev/zero", "/dev/zero", "", 65},
        {"endless line feeds", "", std::string(4096, '\n'), 2},
        {"an endless line of A", "", std::string(4096, 'A'), 3},
        {"200 MB of NUL bytes", d / "zeros.bin", "", 65},
        {"3000 lines, then 200 MB of NUL bytes", d / "lines-then-zeros.bin", "", 2},
        {"8 MiB of carriage returns", d / "carriage-returns.bin", "", 65},
        {"endless carriage returns", "", std::string(4096, '\r'), 65},
        {"endless CR CR LF", "", "\r\r\n", 2},
    };
}

// Runs every command on every hostile input, killed past the memory bound
// or after 10 s.
void run_on_hostile_inputs(bool measure_peak) {
    TempDir d;
    for (const HostileInput& h : hostile_inputs(d)) {
        for (const std::string command : {"check", "text", "html"}) {
            SCOPED_TRACE(std::string(h.name) + ", " + command);
            Watch w;
            w.args = {command};
            if (!h.path.empty()) w.args.push_back(h.path);
            w.endless_chunk = h.endless;
            w.time_limit_seconds = 10;
            w.rss_limit_kib = memory_bound_kib(1);
            w.measure_peak = measure_peak;
            const WatchedRun r = run_watched(kTool, w);
            EXPECT_FALSE(r.over_memory) << "killed past " << w.rss_limit_kib << " KiB";
            EXPECT_FALSE(r.timed_out) << "killed after " << r.seconds << " s";
            EXPECT_EQ(r.exit_code, h.exit_code) << r.err;
            EXPECT_LT(r.max_rss_kib, w.rss_limit_kib);
        }
    }
}

TEST(BoundedInput, EndlessAndHugeInputsStopEarlyInBoundedMemory) { run_on_hostile_inputs(false); }

TEST(BoundedInput, PeakMemoryOfEndlessAndHugeInputsUnderGnuTime) {
    if (!have_gnu_time()) GTEST_SKIP() << "no GNU time at " << kGnuTime << " (Debian package time)";
    run_on_hostile_inputs(true);
}

TEST(BoundedInput, EndlessAndHugeInputsInOneBatch) {
    TempDir d, out;
    const std::vector<HostileInput> files = hostile_inputs(d);
    const EndlessFifo newlines(d / "newlines.fifo", std::string(4096, '\n'));
    const EndlessFifo letters(d / "letters.fifo", std::string(4096, 'A'));
    Watch w;
    w.args = {"text",          "-o",           out.path(),    "-j",         "5", "/dev/zero",
              newlines.path(), letters.path(), files[3].path, files[4].path};
    w.time_limit_seconds = 10;
    w.rss_limit_kib = memory_bound_kib(5);
    w.measure_peak = have_gnu_time();
    const WatchedRun r = run_watched(kTool, w);
    EXPECT_FALSE(r.over_memory) << "killed past " << w.rss_limit_kib << " KiB";
    EXPECT_FALSE(r.timed_out) << "killed after " << r.seconds << " s";
    EXPECT_LT(r.max_rss_kib, w.rss_limit_kib);
    EXPECT_EQ(r.exit_code, 65) << r.err;
    EXPECT_NE(r.err.find("0 converted, 3 stopped with an error, 0 unreadable, 2 with a NUL byte\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(out / "newlines.txt"), "ERROR: Input buffer Row overflow\r\n");
    EXPECT_EQ(read_file(out / "letters.txt"), "ERROR: Input buffer Col overflow\r\n");
}

// A stop signal that came while no read was blocked (the input kept
// arriving) ends the reading at the next read, not at the end of the input.
TEST(StopSignals, TheReadingStopsAtTheReadAfterTheSignal) {
    TempDir d;
    write_file(d / "big.dmp", lines(2000, std::string(100, 'a')));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        cli::fs::catch_stop_signals();
        std::raise(SIGINT);
        const cli::DumpInput in = cli::read_dump(d / "big.dmp");
        ::_exit(in.outcome == cli::InputOutcome::kInterrupted && in.text.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the whole file was read after the signal";
}

// Writes a byte into the FIFO every millisecond until its reader goes.
class TrickleFifo {
public:
    explicit TrickleFifo(std::string path) : path_(std::move(path)) {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0644), 0);
        std::signal(SIGPIPE, SIG_IGN);
        writer_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_WRONLY);
            if (fd < 0) return;
            const char byte = '\r';  // no line end: 305655 of them before a decision
            while (!stop_ && ::write(fd, &byte, 1) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::close(fd);
        });
    }
    ~TrickleFifo() {
        stop_ = true;
        // A writer still waiting for a reader is let go by one that opens.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (fd >= 0) ::close(fd);
        ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

TEST(StopSignals, EveryCommandStopsWhileItsInputKeepsArriving) {
    for (const auto& [signal, exit_code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        TempDir d;
        const std::vector<std::vector<std::string>> commands = {
            {"check", "-"},
            {"export", "-"},
            {"text", "-o", d / "report.txt", "-"},
            {"html", "-o", d / "page.html", "-"},
            {"history", "add", d / "h.db", "-"},
        };
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(command[0] + " " + std::to_string(signal));
            const TrickleFifo input(d / "input");
            Watch w;
            w.args = command;
            w.stdin_path = input.path();
            w.time_limit_seconds = 10;
            bool sent = false;
            std::chrono::steady_clock::time_point sent_at;
            const auto start = std::chrono::steady_clock::now();
            w.while_running = [&, signal = signal](pid_t pid) {
                if (sent || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) return;
                sent = ::kill(pid, signal) == 0;
                sent_at = std::chrono::steady_clock::now();
            };
            const WatchedRun r = run_watched(kTool, w);
            ASSERT_TRUE(sent);
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(r.exit_code, exit_code) << r.err;
            EXPECT_LT(std::chrono::steady_clock::now() - sent_at, std::chrono::milliseconds(1000));
            // Nothing half-written is left: no report, no page; a store
            // without the dump.
            EXPECT_FALSE(std::filesystem::exists(d / "report.txt"));
            EXPECT_FALSE(std::filesystem::exists(d / "page.html"));
            for (const auto& entry : std::filesystem::directory_iterator(d.path())) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == "input" || name.rfind("h.db", 0) == 0) << name;
            }
        }
        if (std::filesystem::exists(d / "h.db")) {
            const ToolRun dumps = run_tool(kTool, {"history", "dumps", d / "h.db"});
            EXPECT_EQ(dumps.out,
                      "id\tfile\tdevice\timported\tstatus\tmessage\tnew_intervals\tmemory\tclock_offset\tcut\n")
                << dumps.err;
        }
    }
}

}  // namespace
}  // namespace mvprot::test
