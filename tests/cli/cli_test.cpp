// The mvprot tool as a process: the three report commands on a file, on
// standard input and on "-", its exit codes, and its error messages. The
// report on stdout must be byte for byte what the library returns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/version.h"
#include "mvprot/report.h"
#if MVPROT_WITH_HISTORY
#include <sqlite3.h>
#endif
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/library_output.h"
#include "support/report.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

using Result = ToolRun;

// Fixture for tests that start the tool as a child process. All tests in the suite share one
// temporary directory: file() puts dumps into it and run() starts the tool and returns its exit
// code with what it wrote to both streams. Because the directory is shared, a name used by two
// tests is written twice; the two that use demo.dmp both write the bytes of the same sample.
class Tool : public testing::Test {
protected:
    static void SetUpTestSuite() {
        temp_ = new TempDir;
        // The slash at the end lets tests append a bare file name to *dir_. It also makes *dir_
        // itself usable as the path of a directory.
        dir_ = new std::string(temp_->path() + "/");
    }
    static void TearDownTestSuite() {
        // dir_ holds its own copy of the path, so neither delete depends on the other. The null
        // pointers leave the suite ready to be set up again, as happens when GoogleTest repeats a
        // run.
        delete temp_;
        temp_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // A file in this suite's directory holding bytes; returns its path.
    static std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = *dir_ + name;
        write_file(path, bytes);
        return path;
    }

    // Runs the tool with args; stdin from stdin_path (/dev/null, or closed
    // when empty) or, when piped is given, those bytes through a pipe;
    // stdout to stdout_path (or a capture file).
    static Result run(const std::vector<std::string>& args, const std::string& stdin_path = "/dev/null",
                      const std::string& stdout_path = "", const std::string* piped = nullptr) {
        // The pipe is chosen first, so callers that pass piped give "" as stdin_path without
        // closing standard input. Only with no pipe does the empty path mean a closed descriptor.
        ToolStreams streams = piped != nullptr     ? ToolStreams::from_pipe(*piped)
                              : stdin_path.empty() ? ToolStreams::closed()
                                                   : ToolStreams::from_file(stdin_path);
        if (!stdout_path.empty()) streams.stdout_to(stdout_path);
        const Result r = run_tool(MVPROT_TOOL, args, streams);
        // ADD_FAILURE marks the test as failed but goes on, since the fatal macros cannot be used
        // in a function that returns a value. The caller's own expectations then add which command
        // and dump it was.
        if (r.exit_code < 0) ADD_FAILURE() << "the tool did not start or did not exit normally";
        return r;
    }

    // Static because SetUpTestSuite runs before any fixture object exists, and GoogleTest makes a
    // new object for each test.
    static TempDir* temp_;
    static std::string* dir_;
};

TempDir* Tool::temp_ = nullptr;
std::string* Tool::dir_ = nullptr;

// Dumps for each run status.
struct StatusDump {
    // Becomes the file name of the dump as well as the label in messages, so it has to be unique
    // in the table and usable as a file name.
    const char* name;
    std::string bytes;
    // The status the library reports for these bytes, which is also the exit code expected from
    // the tool.
    int status;
};

// The table reaches each status from 0 to 3, and status 1 in two ways: a dump that stops part way
// and an empty one.
std::vector<StatusDump> status_dumps() {
    // Stops at an unknown event code after one row.
    const Bytes stop = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42) + Bytes{0xF5, 0x99};
    const std::string stopping = dump_710(stop, {.hw = "MSP430", .status = "OK"}).text();
    const Bytes two_rows = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42) + count(43);
    // The same kind of dump with a bare line feed at the end of its lines must still count as
    // complete.
    const std::string lf_only = dump_710(two_rows).text("\n");
    // The last two entries go one past a limit: kMaxDumpLines + 1 line feeds for the number of
    // lines, and kMaxLineChars + 1 characters before the line end for the length of a line.
    // Deriving them from the constants keeps them just over the limit when it changes.
    return {
        {"bundled_sample", read_file(sample_path("demo.dmp")), 0},
        {"complete", small_complete_dump(), 0},
        {"complete_lf_only", lf_only, 0},
        {"largest_report", dump_710(Bytes(0xFFFF, 0xFF)).text(), 0},
        {"decoder_message", stopping, 1},
        {"empty", "", 1},
        {"too_many_lines", std::string(kMaxDumpLines + 1, '\n'), 2},
        {"line_too_long", std::string(kMaxLineChars + 1, 'x') + "\r\n", 3},
    };
}

// Runs each dump through three commands and four ways of input, and compares exit code and stdout
// each time with what the library gives for the same bytes in this process.
TEST_F(Tool, EveryCommandOnFileStdinDashAndPipeGivesTheLibrarysOutput) {
    for (const StatusDump& d : status_dumps()) {
        const std::string path = file(std::string(d.name) + ".dmp", d.bytes);
        // Checks the table before the tool. If a dump no longer gave its listed status, each
        // comparison below would blame the tool for it, so this one is fatal.
        ASSERT_EQ(run_report(d.bytes, 1).status, d.status) << d.name << ": the dump gives the status it is named for";
        for (const std::string command : {"text", "csv", "check"}) {
            const std::string expected = library_output(command, d.bytes);
            const std::string what = command + " on " + d.name;
            const Result from_file = run({command, path});
            EXPECT_EQ(from_file.exit_code, d.status) << what << " (file)";
            EXPECT_EQ(from_file.out, expected) << what << " (file)";
            // A dump that stops says so on stderr; stdout holds the report alone.
            if (d.status == 0)
                EXPECT_EQ(from_file.err, "") << what << " (file)";
            else
                EXPECT_EQ(from_file.err.rfind("mvprot: " + path + ": status " + std::to_string(d.status) + ", ", 0), 0u)
                    << what << " (file): " << from_file.err;

            // With no file argument at all the tool has to fall back to standard input.
            const Result from_stdin = run({command}, path);
            EXPECT_EQ(from_stdin.exit_code, d.status) << what << " (stdin)";
            EXPECT_EQ(from_stdin.out, expected) << what << " (stdin)";

            const Result from_dash = run({command, "-"}, path);
            EXPECT_EQ(from_dash.exit_code, d.status) << what << " (-)";
            EXPECT_EQ(from_dash.out, expected) << what << " (-)";

            // A pipe has no size to ask for and cannot be rewound, unlike the redirected file
            // above, so the tool has to read it until it ends.
            const Result from_pipe = run({command}, "", "", &d.bytes);
            EXPECT_EQ(from_pipe.exit_code, d.status) << what << " (pipe)";
            EXPECT_EQ(from_pipe.out, expected) << what << " (pipe)";
        }
    }
}

TEST_F(Tool, CheckPrintsOneLineWithStatusRowsAndInterval) {
    const std::string path = file("small.dmp", small_complete_dump());
    const Result r = run({"check", path});
    EXPECT_EQ(r.exit_code, 0);
    // The whole line is compared, with its spaces and line feed, because scripts may read it as it
    // stands.
    EXPECT_EQ(r.out, "{\"status\": 0, \"rows\": 8, \"interval\": 60}\n");
}

// The reasons are the system's own error texts. Opening a directory for reading can succeed on
// Linux and fail only at the read, so the tool has to report errors from both steps.
TEST_F(Tool, UnreadableFileExits66AndNamesFileAndReason) {
    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"missing file", *dir_ + "no-such.dmp", "No such file or directory"},
        {"directory", *dir_, "Is a directory"},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"text", "csv", "check"}) {
            const Result r = run({command, c.path});
            EXPECT_EQ(r.exit_code, 66) << c.name << ", " << command;
            EXPECT_EQ(r.out, "") << c.name << ", " << command;
            EXPECT_NE(r.err.find(c.path), std::string::npos) << c.name << ": " << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
        }
    }
}

TEST_F(Tool, UnreadableStandardInputExits66) {
    for (const std::string command : {"text", "csv", "check"}) {
        // The empty stdin_path closes descriptor 0, so the read fails with EBADF, whose text is
        // looked for below. There is no path to name here, hence "stdin".
        const Result r = run({command, "-"}, "");
        EXPECT_EQ(r.exit_code, 66) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_NE(r.err.find("stdin"), std::string::npos) << command << ": " << r.err;
        EXPECT_NE(r.err.find("Bad file descriptor"), std::string::npos) << command << ": " << r.err;
    }
}

TEST_F(Tool, NulByteExits65AndNamesItsOffset) {
    std::string dump = read_file(sample_path("demo.dmp"));
    // Guards the write to index 57 below, which needs a sample at least that long.
    ASSERT_GT(dump.size(), 100u);
    // Offsets are counted from 0, so the byte at index 57 must be reported as "offset 57".
    dump[57] = '\0';
    const std::string path = file("with-nul.dmp", dump);
    for (const std::string command : {"text", "csv", "check"}) {
        const Result from_file = run({command, path});
        EXPECT_EQ(from_file.exit_code, 65) << command;
        EXPECT_EQ(from_file.out, "") << command << ": nothing is decoded";
        EXPECT_NE(from_file.err.find("offset 57"), std::string::npos) << from_file.err;
        EXPECT_NE(from_file.err.find(path), std::string::npos) << from_file.err;

        // The offset must not depend on how the bytes arrive, so the same dump is given again as
        // redirected input and then through a pipe.
        const Result from_stdin = run({command, "-"}, path);
        EXPECT_EQ(from_stdin.exit_code, 65) << command;
        EXPECT_EQ(from_stdin.out, "") << command;
        EXPECT_NE(from_stdin.err.find("offset 57"), std::string::npos) << from_stdin.err;

        const Result from_pipe = run({command}, "", "", &dump);
        EXPECT_EQ(from_pipe.exit_code, 65) << command;
        EXPECT_EQ(from_pipe.out, "") << command;
        EXPECT_NE(from_pipe.err.find("offset 57"), std::string::npos) << from_pipe.err;
    }
    // The lowest offset. The NUL is made with the count constructor because a string literal that
    // starts with NUL would turn into an empty std::string.
    const Result at_start = run({"text", file("nul0.dmp", std::string(1, '\0') + "v\n")});
    EXPECT_EQ(at_start.exit_code, 65);
    EXPECT_NE(at_start.err.find("offset 0"), std::string::npos) << at_start.err;
}

TEST_F(Tool, UsageErrorsExit64WithUsageOnStderr) {
    const std::string path = file("demo.dmp", read_file(sample_path("demo.dmp")));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Where no single word is at fault this is "usage", and the second search below then
        // repeats the first.
        std::string named;  // what stderr must name
    };
    const Case cases[] = {
        {"no command", {}, "usage"},
        {"unknown command", {"report", path}, "report"},
        {"unknown option", {"text", "--bogus", path}, "--bogus"},
        {"unknown short option", {"csv", "-x"}, "-x"},
        {"unknown option before the command", {"--bogus"}, "--bogus"},
        {"two files", {"text", path, path}, "usage"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.exit_code, 64) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.name << ": " << r.err;
    }
}

TEST_F(Tool, HelpAndVersion) {
    const Result help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    for (const char* word : {"text", "csv", "check", "FILE", "Exit status", "64", "65", "66"})
        EXPECT_NE(help.out.find(word), std::string::npos) << "--help explains " << word;

    // A report command's --help prints the help of the whole tool.
    const Result command_help = run({"text", "--help"});
    EXPECT_EQ(command_help.exit_code, 0);
    EXPECT_EQ(command_help.out, help.out);

    // The expected text is built from the version constant, so a new version number needs no
    // change here.
    const Result version = run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The second line names the SQLite of the history store, where the build has one.
#if MVPROT_WITH_HISTORY
    EXPECT_EQ(version.out,
              std::string("mvprot ") + mvprot::cli::kMvprotVersion + "\nSQLite " + sqlite3_libversion() + "\n");
#else
    EXPECT_EQ(version.out, std::string("mvprot ") + mvprot::cli::kMvprotVersion + "\n");
#endif
    EXPECT_EQ(version.err, "");
}

// The help depends on the build. With the history store it lists the subcommands; without it, it
// says so, and each history call ends with the same message.
TEST_F(Tool, HelpNamesTheExportAndTheHistoryAsThisBuildHasThem) {
    const Result help = run({"--help"});
    EXPECT_NE(help.out.find("mvprot export  [--format csv|ndjson|influx]"), std::string::npos) << help.out;
#if MVPROT_WITH_HISTORY
    EXPECT_NE(
        help.out.find("mvprot history add|devices|dumps|export|summary|html|dump|remove|offset|rebuild|watch|copy DB"),
        std::string::npos);
    EXPECT_EQ(help.out.find("not in this build"), std::string::npos);
#else
    EXPECT_NE(help.out.find("mvprot history ...                           not in this build"), std::string::npos)
        << help.out;
    // mvprot history, whatever follows it, says so in one line.
    const std::vector<std::vector<std::string> > calls = {
        {"history"}, {"history", "--help"}, {"history", "add", *dir_ + "counter.db", sample_path("demo.dmp")}};
    for (const std::vector<std::string>& args : calls) {
        const Result r = run(args);
        EXPECT_EQ(r.exit_code, 64) << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "mvprot: history: this build of mvprot has no history store (it is built without SQLite); "
                  "mvprot export works without it\n");
    }
    // The refused "history add" must not leave an empty database behind.
    EXPECT_FALSE(std::filesystem::exists(*dir_ + "counter.db"));
#endif
}

TEST_F(Tool, DoubleDashEndsTheOptions) {
    const std::string dump = read_file(sample_path("demo.dmp"));
    const std::string odd = file("-odd.dmp", dump);
    // If "--" were taken for a file name, the command would have two files and exit 64, as the
    // usage test expects for that case.
    const Result r = run({"csv", "--", odd});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, library_output("csv", dump));
}

TEST_F(Tool, ReportThatCannotBeWrittenExits74) {
    const std::string path = file("demo.dmp", read_file(sample_path("demo.dmp")));
    for (const std::string command : {"text", "csv", "check"}) {
        // On Linux each write to /dev/full fails as if the disk were full. A short report may sit
        // in an output buffer until it is flushed, so the tool has to notice a failure at that
        // point too.
        const Result r = run({command, path}, "/dev/null", "/dev/full");
        EXPECT_EQ(r.exit_code, 74) << command;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << command << ": " << r.err;
    }
}

}  // namespace
}  // namespace mvprot::test
