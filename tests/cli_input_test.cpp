// The tool reads a dump only as far as the decoder can use it: at most 2485
// lines of at most 122 characters, so reading stops at the byte that
// decides the run's outcome (a line too many, a line too long) or at a NUL
// byte. Its outputs and exit statuses are the library's for every input
// within that bound, its memory stays bounded whatever the input, and a
// UTF-8 byte-order mark is dropped as .NET text readers drop it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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
        {"2484 lines", lines(2484), 1},
        {"2485 lines", lines(2485), 1},
        {"2486 lines", lines(2486), 2},
        {"2485 CR LF lines", lines(2485, "x", "\r\n"), 1},
        {"2486 CR LF lines", lines(2486, "x", "\r\n"), 2},
        {"2485 lines and a lone CR", lines(2485) + "\r", 2},
        {"2485 lines and 123 bytes without line end", lines(2485) + std::string(123, 'y'), 2},
        {"2484 lines and 123 bytes without line end", lines(2484) + std::string(123, 'y'), 1},
        {"a line of 122 characters", std::string(122, 'a') + "\r\n", 1},
        {"a line of 123 characters", std::string(123, 'a') + "\r\n", 3},
        {"a line of 123 characters at the end, no line end", "v\n" + std::string(123, 'a'), 1},
        {"a line of 124 characters at the end, no line end", "v\n" + std::string(124, 'a'), 3},
        {"122 characters with a CR after each", lines(1, lines(122, "a", "\r")), 1},
        {"a line too long, then more lines", lines(10) + std::string(200, 'a') + "\n" + lines(3000), 3},
        {"a complete dump", dump, 0},
        {"a complete dump with a NUL byte at its end", dump + nul, 65},
        {"a NUL byte before the line too many", lines(100) + nul + lines(3000), 65},
        {"a NUL byte after the line too many", lines(2486) + nul + lines(10), 2},
        {"a NUL byte right after line 2485", lines(2485) + nul, 65},
        {"a NUL byte in a line before it is too long", std::string(50, 'a') + nul + std::string(100, 'a') + "\n", 65},
        {"a NUL byte after 123 characters", std::string(123, 'a') + nul + "\n", 65},
        {"a NUL byte after 124 characters", std::string(124, 'a') + nul + "\n", 3},
        {"a NUL byte at the 123rd character", std::string(122, 'a') + nul + "a\n", 65},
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
    return {
        {"/dev/zero", "/dev/zero", "", 65},
        {"endless line feeds", "", std::string(4096, '\n'), 2},
        {"an endless line of A", "", std::string(4096, 'A'), 3},
        {"200 MB of NUL bytes", d / "zeros.bin", "", 65},
        {"3000 lines, then 200 MB of NUL bytes", d / "lines-then-zeros.bin", "", 2},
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

}  // namespace
}  // namespace mvprot::test
