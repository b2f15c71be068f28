// The mvprot tool as a process: the three report commands on a file, on
// standard input and on "-", its exit codes, and its error messages. The
// report on stdout must be byte for byte what the library returns.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UnmanagedWrap/api/MyMVNativeWrapper.h"
#include "cli/version.h"
#include "support/dump_builder.h"
#include "support/report.h"

// posix_spawn takes the child's environment as an argument, and POSIX leaves the declaration of
// this variable to the program. It stands outside the namespaces because it names the C library's
// own global.
extern char** environ;

namespace mvprot::test {
namespace {

using UnmanagedWrap::MyMVNativeWrapper;

// A file that cannot be opened reads as "", the same as an empty one, so a test that indexes into
// the result checks its size first. Binary mode keeps CR LF and NUL bytes as they are.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// exit_code keeps -1 when the tool could not be started or did not exit normally. A real exit
// status is 0 to 255, so such a run fails every comparison with an expected status.
struct Result {
    int exit_code = -1;
    std::string out, err;
};

// One temporary directory serves the whole suite. run captures into fixed file names there, so
// runs must follow one another; each reads its output into strings before the next truncates the
// files.
class Tool : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A tool that stops reading its pipe must not end this process.
        std::signal(SIGPIPE, SIG_IGN);
        std::string tmpl = testing::TempDir() + "mvprot_cli_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = new std::string(tmpl + "/");
    }
    static void TearDownTestSuite() {
        const std::string cmd = "rm -rf '" + *dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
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
        // Output goes to files rather than pipes, so the tool cannot block on a full output pipe
        // while this process is still writing its input.
        const std::string out_path = stdout_path.empty() ? *dir_ + "stdout" : stdout_path;
        const std::string err_path = *dir_ + "stderr";
        int pipe_fds[2] = {-1, -1};
        if (piped != nullptr && ::pipe(pipe_fds) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        posix_spawn_file_actions_t fa;
        // The child carries out these actions in the order they are added: the pipe's read end
        // must become descriptor 0 before the original is closed.
        posix_spawn_file_actions_init(&fa);
        if (piped != nullptr) {
            posix_spawn_file_actions_adddup2(&fa, pipe_fds[0], 0);
            posix_spawn_file_actions_addclose(&fa, pipe_fds[0]);
            // Without this the child would hold a write end of its own pipe and never see the end
            // of its input.
            posix_spawn_file_actions_addclose(&fa, pipe_fds[1]);
        } else if (stdin_path.empty()) {
            // With descriptor 0 closed the tool's read fails with EBADF, which
            // UnreadableStandardInputExits66 relies on.
            posix_spawn_file_actions_addclose(&fa, 0);
        } else {
            posix_spawn_file_actions_addopen(&fa, 0, stdin_path.c_str(), O_RDONLY, 0);
        }
        // Each open lands on the descriptor named, also when 0 is closed and thus the lowest free
        // one, so standard input stays closed in that case.
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{MVPROT_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of all, so it is filled after the last insertion, and all
        // must live until posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Result r;
        const int rc = posix_spawn(&pid, MVPROT_TOOL, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent gives up its read end too: while it held one, a write after the tool stopped
        // reading would block on the full pipe instead of failing with EPIPE.
        if (piped != nullptr) {
            ::close(pipe_fds[0]);
            // The tool reads while this writes: more than a pipe holds.
            std::size_t done = 0;
            // A write may take part of the bytes, so done advances by what was taken. With no
            // child started the loop is skipped, as nobody would empty the pipe. Closing the write
            // end afterwards is what gives the tool its end of input.
            while (rc == 0 && done < piped->size()) {
                const ssize_t n = ::write(pipe_fds[1], piped->data() + done, piped->size() - done);
                if (n <= 0) break;  // the tool stopped reading
                done += static_cast<std::size_t>(n);
            }
            ::close(pipe_fds[1]);
        }
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << MVPROT_TOOL;
            return r;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            ADD_FAILURE() << "the tool did not exit normally";
            return r;
        }
        r.exit_code = WEXITSTATUS(status);
        // A path given by the caller is not read back: /dev/full would deliver NUL bytes without
        // end.
        if (stdout_path.empty()) r.out = read_file(out_path);
        r.err = read_file(err_path);
        return r;
    }

    static std::string* dir_;
};

std::string* Tool::dir_ = nullptr;

// The byte count as a version line carries it: upper case, no prefix, no leading zeros. 14 gives
// "E", 255 gives "FF".
std::string hex(std::size_t n) {
    char s[16];
    std::snprintf(s, sizeof s, "%zX", n);
    return s;
}

// Dumps for each run status.
struct StatusDump {
    const char* name;
    std::string bytes;
    int status;
};

std::vector<StatusDump> status_dumps() {
    const Bytes stop =
        Bytes{0xF5, 0x0B} + Bytes{0xF5, 0xED} + bcd_time6(2021, 1, 1, 0, 0, 0) + count_word(42) + Bytes{0xF5, 0x99};
    const std::string stopping =
        Dump()
            .version("Version 7.10Cb03 12345 " + hex(stop.size()) + " 01.01.2021 10:00:00")
            .hw("MSP430")
            .status("OK")
            .calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", "FFFFFFFF200300FF4600", "B8 00 00 00 00"})
            .listing6(stop)
            .text();
    const Bytes two_rows =
        Bytes{0xF5, 0x0B, 0xF5, 0xED} + bcd_time6(2021, 1, 1, 0, 0, 0) + count_word(42) + count_word(43);
    const std::string lf_only =
        Dump()
            .version("Version 7.10Cb03 12345 " + hex(two_rows.size()) + " 01.01.2021 10:00:00")
            .hw("MSP430F149")
            .status("StatC 00")
            .calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", "FFFFFFFF200300FF4600", "B8 00 00 00 00"})
            .listing6(two_rows)
            .text("\n");
    // largest_report announces FFFF bytes, 65535, and delivers exactly that many. too_many_lines
    // has 2486 empty lines, one above the 2485 the decoder takes, and line_too_long has 123
    // characters, one above 122.
    return {
        {"bundled_sample", read_file(MVPROT_SOURCE_DIR "/samples/demo.dmp"), 0},
        {"complete", small_complete_dump(), 0},
        {"complete_lf_only", lf_only, 0},
        {"largest_report",
         Dump()
             .version("Version 7.10Cb03 12345 FFFF 01.01.2021 10:00:00")
             .hw("MSP430F149")
             .status("StatC 00")
             .calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", "FFFFFFFF200300FF4600", "B8 00 00 00 00"})
             .listing6(Bytes(0xFFFF, 0xFF))
             .text(),
         0},
        {"decoder_message", stopping, 1},
        {"empty", "", 1},
        {"too_many_lines", std::string(2486, '\n'), 2},
        {"line_too_long", std::string(123, 'x') + "\r\n", 3},
    };
}

// What the library gives for a dump and a command.
std::string library_output(const std::string& command, const std::string& dump) {
    // Each call has its own wrapper object. The expected output comes from the library linked into
    // this process, not from the tool.
    MyMVNativeWrapper w;
    if (command == "text") return w.ParseReport(dump, true);
    if (command == "csv") return w.ParseReport(dump, false);
    // The check has a statement of its own because the row count and interval are read after it,
    // and C++ leaves the order of the operands of + open. Any command other than text and csv ends
    // up here.
    const std::int32_t status = w.PreCheckReport(dump);
    return "{\"status\": " + std::to_string(status) + ", \"rows\": " + std::to_string(w.GetRowCount()) +
           ", \"interval\": " + std::to_string(w.GetInterval()) + "}\n";
}

// Four routes for each dump and command: a path argument, standard input from a file, "-", and a
// pipe. A pipe differs from a file in that reads may return less than asked for and its size is
// not known beforehand.
TEST_F(Tool, EveryCommandOnFileStdinDashAndPipeGivesTheLibrarysOutput) {
    for (const StatusDump& d : status_dumps()) {
        const std::string path = file(std::string(d.name) + ".dmp", d.bytes);
        // Guards the table itself: a dump that no longer gives its status stops the test here
        // rather than as a puzzling mismatch further down.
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

            const Result from_stdin = run({command}, path);
            EXPECT_EQ(from_stdin.exit_code, d.status) << what << " (stdin)";
            EXPECT_EQ(from_stdin.out, expected) << what << " (stdin)";

            const Result from_dash = run({command, "-"}, path);
            EXPECT_EQ(from_dash.exit_code, d.status) << what << " (-)";
            EXPECT_EQ(from_dash.out, expected) << what << " (-)";

            const Result from_pipe = run({command}, "", "", &d.bytes);
            EXPECT_EQ(from_pipe.exit_code, d.status) << what << " (pipe)";
            EXPECT_EQ(from_pipe.out, expected) << what << " (pipe)";
        }
    }
}

// Pins the line literally. library_output builds its expectation from the library's own numbers,
// so it could not notice wrong ones.
TEST_F(Tool, CheckPrintsOneLineWithStatusRowsAndInterval) {
    const std::string path = file("small.dmp", small_complete_dump());
    const Result r = run({"check", path});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "{\"status\": 0, \"rows\": 8, \"interval\": 60}\n");
}

TEST_F(Tool, UnreadableFileExits66AndNamesFileAndReason) {
    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    };
    // Opening a directory for reading succeeds on Linux and reading it fails, so the two cases
    // need not fail at the same step.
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
        const Result r = run({command, "-"}, "");
        EXPECT_EQ(r.exit_code, 66) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_NE(r.err.find("stdin"), std::string::npos) << command << ": " << r.err;
        EXPECT_NE(r.err.find("Bad file descriptor"), std::string::npos) << command << ": " << r.err;
    }
}

TEST_F(Tool, NulByteExits65AndNamesItsOffset) {
    std::string dump = read_file(MVPROT_SOURCE_DIR "/samples/demo.dmp");
    // A missing sample reads as "", and writing to index 57 would then be out of range.
    ASSERT_GT(dump.size(), 100u);
    dump[57] = '\0';
    const std::string path = file("nul.dmp", dump);
    for (const std::string command : {"text", "csv", "check"}) {
        const Result from_file = run({command, path});
        EXPECT_EQ(from_file.exit_code, 65) << command;
        EXPECT_EQ(from_file.out, "") << command << ": nothing is decoded";
        EXPECT_NE(from_file.err.find("offset 57"), std::string::npos) << from_file.err;
        EXPECT_NE(from_file.err.find(path), std::string::npos) << from_file.err;

        const Result from_stdin = run({command, "-"}, path);
        EXPECT_EQ(from_stdin.exit_code, 65) << command;
        EXPECT_EQ(from_stdin.out, "") << command;
        EXPECT_NE(from_stdin.err.find("offset 57"), std::string::npos) << from_stdin.err;

        const Result from_pipe = run({command}, "", "", &dump);
        EXPECT_EQ(from_pipe.exit_code, 65) << command;
        EXPECT_EQ(from_pipe.out, "") << command;
        EXPECT_NE(from_pipe.err.find("offset 57"), std::string::npos) << from_pipe.err;
    }
    // The count and character form is needed for the first byte: a string made from a literal
    // would end at the NUL and be empty.
    const Result at_start = run({"text", file("nul0.dmp", std::string(1, '\0') + "v\n")});
    EXPECT_EQ(at_start.exit_code, 65);
    EXPECT_NE(at_start.err.find("offset 0"), std::string::npos) << at_start.err;
}

TEST_F(Tool, UsageErrorsExit64WithUsageOnStderr) {
    const std::string path = file("demo.dmp", read_file(MVPROT_SOURCE_DIR "/samples/demo.dmp"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Cases with no word at fault repeat "usage", which every case is checked for anyway.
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

    const Result command_help = run({"text", "--help"});
    EXPECT_EQ(command_help.exit_code, 0);
    EXPECT_EQ(command_help.out, help.out);

    const Result version = run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("mvprot ") + mvprot::cli::kMvprotVersion + "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(Tool, DoubleDashEndsTheOptions) {
    const std::string dump = read_file(MVPROT_SOURCE_DIR "/samples/demo.dmp");
    const std::string odd = file("-odd.dmp", dump);
    // Were "--" counted as an operand, there would be two files, which is the usage error tested
    // above.
    const Result r = run({"csv", "--", odd});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, library_output("csv", dump));
}

TEST_F(Tool, ReportThatCannotBeWrittenExits74) {
    const std::string path = file("demo.dmp", read_file(MVPROT_SOURCE_DIR "/samples/demo.dmp"));
    for (const std::string command : {"text", "csv", "check"}) {
        // /dev/full opens normally and fails each write with ENOSPC. The short line of check is
        // tested too, as so little output may sit in a buffer and fail just when it is flushed.
        const Result r = run({command, path}, "/dev/null", "/dev/full");
        EXPECT_EQ(r.exit_code, 74) << command;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << command << ": " << r.err;
    }
}

}  // namespace
}  // namespace mvprot::test
