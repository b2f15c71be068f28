// Where the tool's outputs go and how they are written: one meaning of -o
// for every command (a file, a folder, standard output, a device, a FIFO),
// files written under a temporary name and renamed into place only when
// complete, an existing file kept when a rewrite fails, entries of a batch
// folder that are no regular file refused, and SIGINT and SIGTERM that stop
// a batch without leaving a half-written file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "cli/convert/convert.h"
#include "cli/io/output_file.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/large_dump.h"
#include "support/library_output.h"
#include "support/long_dump.h"
#include "support/tool_process.h"
#include "support/watched_tool.h"

namespace mvprot::test {
namespace {

const std::string kTool = MVPROT_TOOL;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The outputs in dir that are complete: no temporary file.
std::size_t complete_outputs(const std::string& dir) {
    std::size_t n = 0;
    for (const std::string& name : names_in(dir)) n += name.find(".mvprot-") == std::string::npos;
    return n;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct Cmd {
    std::vector<std::string> args;
    const char* ext;  // of its batch output
};

const Cmd kCommands[] = {
    {{"text"}, ".txt"},
    {{"csv"}, ".csv"},
    {{"check"}, ".json"},
    {{"summary"}, ".txt"},
    {{"summary", "--json"}, ".json"},
    {{"html"}, ".html"},
};

TEST(OneMeaningOfO, OneInputGoesToTheFileTheFolderOrStandardOutput) {
    TempDir in;
    write_file(in / "dump.dmp", long_dump({}));
    for (const Cmd& c : kCommands) {
        SCOPED_TRACE(c.args.back());
        TempDir d;
        const ToolRun plain = run_tool(kTool, with(c.args, {in / "dump.dmp"}));
        ASSERT_EQ(plain.exit_code, 0) << plain.err;
        // A file that does not exist yet, and one that it replaces.
        write_file(d / "old", "an older output\n");
        for (const std::string name : {"new", "old"}) {
            const ToolRun r = run_tool(kTool, with(c.args, {"-o", d / name, in / "dump.dmp"}));
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(read_file(d / name), plain.out) << name;
        }
        EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"new", "old"})) << "no temporary file left";
        // An existing folder, and a new one named with a final "/".
        const std::string batch_name = std::string("dump") + c.ext;
        EXPECT_EQ(run_tool(kTool, with(c.args, {"-o", d.path(), in / "dump.dmp"})).exit_code, 0);
        EXPECT_EQ(read_file(d / batch_name), plain.out);
        EXPECT_EQ(run_tool(kTool, with(c.args, {"-o", d / "made/deeper/", in / "dump.dmp"})).exit_code, 0);
        EXPECT_EQ(read_file(d / ("made/deeper/" + batch_name)), plain.out);
        // "-" is standard output.
        EXPECT_EQ(run_tool(kTool, with(c.args, {"-o", "-", in / "dump.dmp"})).out, plain.out);
        // Standard input into a file.
        EXPECT_EQ(run_tool(kTool, with(c.args, {"-o", d / "from-stdin"}), long_dump({})).exit_code, 0);
        EXPECT_EQ(read_file(d / "from-stdin"), run_tool(kTool, c.args, long_dump({})).out);
    }
}

TEST(OneMeaningOfO, SeveralInputsGoIntoAFolderMadeWithItsParents) {
    TempDir in, d;
    write_file(in / "a.dmp", long_dump({}));
    LongDumpShape other;
    other.seed = 9;
    write_file(in / "b.dmp", long_dump(other));
    const ToolRun r = run_tool(kTool, {"html", "-o", d / "x/y", in / "a.dmp", in / "b.dmp"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(names_in(d / "x/y"), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(read_file(d / "x/y/b.html"), run_tool(kTool, {"html", in / "b.dmp"}).out);
    // A file is no folder.
    write_file(d / "file", "keep");
    const ToolRun onto_file = run_tool(kTool, {"csv", "-o", d / "file", in / "a.dmp", in / "b.dmp"});
    EXPECT_EQ(onto_file.exit_code, 64);
    EXPECT_NE(onto_file.err.find("needs a folder"), std::string::npos) << onto_file.err;
    EXPECT_EQ(read_file(d / "file"), "keep");
}

TEST(OneMeaningOfO, DevicesFifosAndStandardOutputAreWrittenAsTheyStand) {
    TempDir d;
    const std::string dump = small_complete_dump();
    write_file(d / "in.dmp", dump);
    const std::string report = run_tool(kTool, {"text", d / "in.dmp"}).out;

    EXPECT_EQ(run_tool(kTool, {"text", "-o", "/dev/null", d / "in.dmp"}).exit_code, 0);
    // /dev/stdout when standard output is a file, and when it is a pipe.
    const ToolRun to_file =
        run_tool(kTool, {"text", "-o", "/dev/stdout", d / "in.dmp"}, ToolStreams::from_bytes("").stdout_to(d / "out"));
    EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(read_file(d / "out"), report);
    // Standard output into a FIFO (a pipe), and -o naming a FIFO: the reader
    // gets the report either way.
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
    for (const bool fifo_is_stdout : {true, false}) {
        SCOPED_TRACE(fifo_is_stdout ? "-o /dev/stdout into a pipe" : "-o FIFO");
        std::string from_fifo;
        std::thread reader([&] { from_fifo = read_file(d / "fifo"); });
        const ToolRun to_fifo = fifo_is_stdout ? run_tool(kTool, {"text", "-o", "/dev/stdout", d / "in.dmp"},
                                                          ToolStreams::from_bytes("").stdout_to(d / "fifo"))
                                               : run_tool(kTool, {"text", "-o", d / "fifo", d / "in.dmp"});
        // A reader still waiting for a writer (a tool that never opened the
        // FIFO) gets one that writes nothing.
        if (const int fd = ::open((d / "fifo").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
        reader.join();
        EXPECT_EQ(to_fifo.exit_code, 0) << to_fifo.err;
        EXPECT_EQ(from_fifo, report);
    }
}

TEST(OneMeaningOfO, TheToolsOwnDescriptorsByNameAreWrittenThroughTheDescriptor) {
    // A dump that stops: the tool's message goes to stderr after the
    // output. With -o naming stderr, both must arrive in the file stderr
    // goes to, which is neither replaced nor truncated.
    TempDir d;
    write_file(d / "stops.dmp", "v\r\nVersion 1.98\r\n");
    for (const char* command : {"text", "export"}) {
        const ToolRun plain = run_tool(kTool, {command, d / "stops.dmp"});
        ASSERT_EQ(plain.exit_code, 1);
        ASSERT_FALSE(plain.err.empty());
        for (const char* name : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"}) {
            SCOPED_TRACE(std::string(command) + " -o " + name);
            const ToolRun r = run_tool(kTool, {command, "-o", name, d / "stops.dmp"});
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(plain.out), std::string::npos) << r.err;
            // Each message line, where it came (export warns before its rows).
            for (std::size_t at = 0; at < plain.err.size();) {
                const std::size_t end = plain.err.find('\n', at) + 1;
                EXPECT_NE(r.err.find(plain.err.substr(at, end - at)), std::string::npos) << r.err;
                at = end;
            }
            EXPECT_EQ(r.err.size(), plain.out.size() + plain.err.size()) << r.err;
        }
    }
    // Standard output in a file: the same file afterwards, not one renamed
    // over it.
    write_file(d / "in.dmp", small_complete_dump());
    const std::string report = run_tool(kTool, {"text", d / "in.dmp"}).out;
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        write_file(d / "out", "");
        struct stat before {};
        ASSERT_EQ(::stat((d / "out").c_str(), &before), 0);
        const ToolRun r =
            run_tool(kTool, {"text", "-o", name, d / "in.dmp"}, ToolStreams::from_bytes("").stdout_to(d / "out"));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        struct stat after {};
        ASSERT_EQ(::stat((d / "out").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(read_file(d / "out"), report);
    }
    // A descriptor the tool cannot have open (beyond any limit of open
    // files; a low number may be inherited from whatever started the test).
    const ToolRun closed = run_tool(kTool, {"text", "-o", "/dev/fd/2147483647", d / "in.dmp"});
    EXPECT_EQ(closed.exit_code, 73);
    EXPECT_EQ(closed.err, "mvprot: /dev/fd/2147483647: cannot open: Bad file descriptor\n");
}

TEST(OneMeaningOfO, AnOutputNameOfTheLongestLengthTheSystemTakes) {
    // 250 bytes: the temporary file beside it must still be a valid name.
    TempDir in, d;
    const std::string stem(246, 'n');
    write_file(in / (stem + ".dmp"), small_complete_dump());
    const std::string report = run_tool(kTool, {"text", in / (stem + ".dmp")}).out;
    const ToolRun single = run_tool(kTool, {"text", "-o", d / (stem + ".out"), in / (stem + ".dmp")});
    EXPECT_EQ(single.exit_code, 0) << single.err;
    EXPECT_EQ(read_file(d / (stem + ".out")), report);
    const ToolRun batch = run_tool(kTool, {"text", "-o", d.path(), in / (stem + ".dmp"), in / (stem + ".dmp")});
    EXPECT_EQ(batch.exit_code, 0) << batch.err;
    EXPECT_EQ(read_file(d / (stem + ".txt")), report);
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{stem + ".out", stem + ".txt"})) << "no temporary file left";
}

// Every command that writes one output opens -o the same way, so that a
// fault is said in the same words whatever the command.
TEST(OneMeaningOfO, EveryCommandSaysAnOutputFaultInTheSameWords) {
    TempDir d;
    write_file(d / "demo.dmp", read_file(sample_path("demo.dmp")));
    write_file(d / "file", "keep");
    std::vector<std::vector<std::string>> commands = {{"text"}, {"summary", "--json"}, {"export"}};
#if MVPROT_WITH_HISTORY
    const ToolRun added = run_tool(kTool, {"history", "add", d / "db.sqlite", d / "demo.dmp"});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    commands.push_back({"history", "export", d / "db.sqlite"});
    commands.push_back({"history", "html", d / "db.sqlite"});
#endif
    struct Fault {
        std::string output;
        std::string message;
    };
    const Fault faults[] = {
        {d / "file/sub/", "mvprot: " + d / "file/sub/" + ": cannot write into this folder: Not a directory\n"},
        {d / "missing/out", "mvprot: " + d / "missing/out" + ": cannot create: No such file or directory\n"},
        {"/dev/fd/2147483647", "mvprot: /dev/fd/2147483647: cannot open: Bad file descriptor\n"},
    };
    for (const std::vector<std::string>& c : commands) {
        const bool history = c[0] == "history";
        for (const Fault& f : faults) {
            SCOPED_TRACE(c.front() + " -o " + f.output);
            std::vector<std::string> args = with(c, {"-o", f.output});
            if (!history) args.push_back(d / "demo.dmp");
            const ToolRun r = run_tool(kTool, args);
            EXPECT_EQ(r.exit_code, 73);
            EXPECT_EQ(r.err, f.message);
            EXPECT_EQ(r.out, "");
        }
        if (history) continue;
        // The input itself, by another name.
        const ToolRun onto_input = run_tool(kTool, with(c, {"-o", d / "./demo.dmp", d / "demo.dmp"}));
        EXPECT_EQ(onto_input.exit_code, 73);
        EXPECT_EQ(onto_input.err, "mvprot: " + d / "./demo.dmp" + ": is " + d / "demo.dmp" +
                                      ", an input of the command; not overwritten\n");
    }
    // A batch says the folder's fault as the single commands do.
    const ToolRun batch = run_tool(kTool, {"csv", "-o", d / "file/sub", d / "demo.dmp", d / "demo.dmp"});
    EXPECT_EQ(batch.exit_code, 73);
    EXPECT_EQ(batch.err, "mvprot: " + d / "file/sub" + ": cannot write into this folder: Not a directory\n");
    EXPECT_EQ(read_file(d / "file"), "keep");
    EXPECT_EQ(read_file(d / "demo.dmp"), read_file(sample_path("demo.dmp")));
}

TEST(ReportOutput, TheReportIsWrittenFromTheLibrarysBufferInOneWrite) {
    struct Case {
        const char* name;
        cli::Command command;
        std::string dump;
        std::size_t writes;  // the output buffer, and the error line after a decoder message
    };
    const Case cases[] = {
        {"text of the largest dump", cli::Command::kText, largest_dump6(), 1},
        {"CSV of the largest dump", cli::Command::kCsv, largest_dump6(), 1},
        {"a dump that stops", cli::Command::kText, "v\r\nVersion 1.98\r\n", 2},
        {"a line too long", cli::Command::kCsv, std::string(200, 'a'), 1},
    };
    TempDir d;
    const cli::fs::Opened dir = cli::fs::open_directory(d.path(), false);
    ASSERT_TRUE(dir.handle.is_open());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        cli::OutputFile out;
        ASSERT_FALSE(out.open_replacing(dir.handle, "report", {}, true));
        cli::convert(cli::Conversion{k.command, false, ""}, k.dump, out);
        EXPECT_EQ(out.writes(), k.writes);
        ASSERT_FALSE(out.commit());
        EXPECT_EQ(read_file(d / "report"), library_output(k.command == cli::Command::kText ? "text" : "csv", k.dump));
    }
}

// A UNIX socket bound at path (left behind when the descriptor closes).
void bind_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    ::close(fd);
}

TEST(OneMeaningOfO, BatchRefusesEntriesThatAreNoRegularFileWithoutOpeningThem) {
    TempDir in, out;
    for (const char* name : {"fifo", "device", "socket", "folder", "plain"})
        write_file(in / (name + std::string(".dmp")), long_dump({}));
    ASSERT_EQ(::mkfifo((out / "fifo.txt").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/null", (out / "device.txt").c_str()), 0);
    bind_socket(out / "socket.txt");
    ASSERT_EQ(::mkdir((out / "folder.txt").c_str(), 0755), 0);
    Watch w;
    w.args = {
        "text",          "-o", out.path(), in / "fifo.dmp", in / "device.dmp", in / "socket.dmp", in / "folder.dmp",
        in / "plain.dmp"};
    w.time_limit_seconds = 20;
    const WatchedRun r = run_watched(kTool, w);
    ASSERT_FALSE(r.timed_out) << "the batch hung";
    EXPECT_EQ(r.exit_code, 73) << r.err;
    EXPECT_NE(r.err.find(in / "fifo.dmp" + ": not converted: " + out / "fifo.txt" + " is not a regular file\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(in / "device.dmp" + ": cannot create " + out / "device.txt" + ": it is a symbolic link\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(out / "socket.txt is not a regular file\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(out / "folder.txt is not a regular file\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 converted, 0 stopped with an error, 0 unreadable, 4 not written\n"), std::string::npos);
    EXPECT_EQ(read_file(out / "plain.txt"), run_tool(kTool, {"text", in / "plain.dmp"}).out);
}

// Runs the tool under a file size limit of 512 bytes (writes beyond it fail
// with EFBIG), the way a full disk makes them fail.
ToolRun run_with_small_file_limit(const std::vector<std::string>& args) {
    std::vector<std::string> sh = {"-c", "ulimit -f 1 && trap '' XFSZ && exec \"$0\" \"$@\"", kTool};
    sh.insert(sh.end(), args.begin(), args.end());
    return run_tool("/bin/sh", sh);
}

TEST(AtomicOutputs, AnExistingOutputStaysAsItWasWhenARewriteFails) {
    TempDir in, d;
    write_file(in / "dump.dmp", long_dump({}));
    for (const Cmd& c : kCommands) {
        if (c.args[0] == "check") continue;  // its line fits into the limit
        SCOPED_TRACE(c.args.back());
        write_file(d / "page", "the previous output\n");
        const ToolRun single = run_with_small_file_limit(with(c.args, {"-o", d / "page", in / "dump.dmp"}));
        EXPECT_EQ(single.exit_code, 74) << single.err;
        EXPECT_NE(single.err.find(d / "page: cannot write: File too large"), std::string::npos) << single.err;
        EXPECT_EQ(read_file(d / "page"), "the previous output\n");
        EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"page"}) << "no temporary file left";
    }
    write_file(d / "dump.csv", "the previous table\n");
    const ToolRun batch = run_with_small_file_limit({"csv", "-o", d.path(), in / "dump.dmp"});
    EXPECT_EQ(batch.exit_code, 74) << batch.err;
    EXPECT_EQ(read_file(d / "dump.csv"), "the previous table\n");
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"dump.csv", "page"}));
}

// A small tmpfs, mounted for the test and unmounted afterwards whatever
// happens.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::string& dir) : dir_(dir) {
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string dir_, error_;
    bool mounted_ = false;
};

TEST(AtomicOutputs, AFullFileSystemLeavesNoHalfWrittenFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir in, d;
    const SmallTmpfs fs(d.path());
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.error();
    write_file(in / "big.dmp", largest_dump6());
    write_file(d / "page.html", "the previous page\n");
    const ToolRun single = run_tool(kTool, {"html", "-o", d / "page.html", in / "big.dmp"});
    EXPECT_EQ(single.exit_code, 74) << single.err;
    EXPECT_NE(single.err.find("No space left on device"), std::string::npos) << single.err;
    EXPECT_EQ(read_file(d / "page.html"), "the previous page\n");
    write_file(d / "big.txt", "the previous report\n");
    const ToolRun batch = run_tool(kTool, {"text", "-o", d.path(), in / "big.dmp"});
    EXPECT_EQ(batch.exit_code, 74) << batch.err;
    EXPECT_EQ(read_file(d / "big.txt"), "the previous report\n");
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"big.txt", "page.html"})) << "no temporary file left";
}

TEST(StopSignals, BatchStopsCleanlyAndExitsWith128PlusTheSignal) {
    for (const auto& [signal, exit_code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        TempDir in, out;
        // Three reports of 2.4 MB, then an input that blocks the batch (a
        // FIFO nobody writes), then two more.
        std::vector<std::string> files;
        for (int i = 0; i < 3; ++i) {
            files.push_back(in / ("big" + std::to_string(i) + ".dmp"));
            write_file(files.back(), generated_dump6(0xFFFF, static_cast<std::uint32_t>(i + 1)));
        }
        files.push_back(in / "blocks.dmp");
        ASSERT_EQ(::mkfifo(files.back().c_str(), 0644), 0);
        for (const char* name : {"after1.dmp", "after2.dmp"}) {
            files.push_back(in / name);
            write_file(files.back(), small_complete_dump());
        }
        Watch w;
        w.args = with({"text", "-o", out.path(), "-j", "1"}, files);
        w.time_limit_seconds = 30;
        bool sent = false;
        w.while_running = [&, signal = signal](pid_t pid) {
            if (!sent && complete_outputs(out.path()) >= 3) sent = ::kill(pid, signal) == 0;
        };
        const WatchedRun r = run_watched(kTool, w);
        ASSERT_TRUE(sent);
        ASSERT_FALSE(r.timed_out) << "the batch did not stop";
        EXPECT_EQ(r.exit_code, exit_code) << r.err;
        EXPECT_NE(
            r.err.find("3 converted, 0 stopped with an error, 0 unreadable, 3 not converted (stopped by a signal)\n"),
            std::string::npos)
            << r.err;
        EXPECT_EQ(names_in(out.path()), (std::vector<std::string>{"big0.txt", "big1.txt", "big2.txt"}))
            << "no temporary file left, nothing after the signal";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(read_file(out / ("big" + std::to_string(i) + ".txt")), run_tool(kTool, {"text", files[i]}).out);
    }
}

TEST(StopSignals, EveryOutputOfAnInterruptedBatchIsComplete) {
    TempDir in, out;
    std::vector<std::string> files;
    for (int i = 0; i < 16; ++i) {
        files.push_back(in / ("d" + std::to_string(i) + ".dmp"));
        write_file(files.back(), generated_dump6(0xFFFF, static_cast<std::uint32_t>(i + 1)));
    }
    // The last input is a FIFO that nobody writes: its worker waits for it, so
    // the batch cannot end before the signal however fast the others go.
    files.push_back(in / "waits.dmp");
    ASSERT_EQ(::mkfifo(files.back().c_str(), 0644), 0);
    Watch w;
    w.args = with({"text", "-o", out.path(), "-j", "4"}, files);
    bool sent = false;
    w.while_running = [&](pid_t pid) {
        if (!sent && complete_outputs(out.path()) > 0) sent = ::kill(pid, SIGINT) == 0;
    };
    const WatchedRun r = run_watched(kTool, w);
    ASSERT_TRUE(sent);
    EXPECT_EQ(r.exit_code, 130) << r.err;
    const std::vector<std::string> written = names_in(out.path());
    EXPECT_LT(written.size(), files.size());
    for (const std::string& name : written) {
        ASSERT_EQ(name.find(".mvprot-"), std::string::npos) << "a temporary file is left: " << name;
        const std::string dump = in / (name.substr(0, name.size() - 4) + ".dmp");
        EXPECT_EQ(read_file(out / name), run_tool(kTool, {"text", dump}).out) << name;
    }
}

TEST(StopSignals, AWriteToAReaderThatReadsNoMoreIsStopped) {
    TempDir d;
    write_file(d / "big.dmp", largest_dump6());
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
    // A reader that opens the FIFO and never reads: the report fills the
    // pipe and the tool's write waits.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        const int fd = ::open((d / "fifo").c_str(), O_RDONLY);
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd >= 0) ::close(fd);
    });
    Watch w;
    w.args = {"text", "-o", d / "fifo", d / "big.dmp"};
    w.time_limit_seconds = 20;
    bool sent = false;
    const auto start = std::chrono::steady_clock::now();
    w.while_running = [&](pid_t pid) {
        if (!sent && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300))
            sent = ::kill(pid, SIGINT) == 0;
    };
    const WatchedRun r = run_watched(kTool, w);
    done = true;
    reader.join();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(r.timed_out) << "the write was not given up";
    EXPECT_EQ(r.exit_code, 130) << r.err;
}

TEST(StopSignals, ASingleFileThatIsStoppedWritesNothing) {
    TempDir d;
    ASSERT_EQ(::mkfifo((d / "input").c_str(), 0644), 0);  // nobody writes: the tool waits
    Watch w;
    w.args = {"html", "-o", d / "page.html", d / "input"};
    bool sent = false;
    const auto start = std::chrono::steady_clock::now();
    w.while_running = [&](pid_t pid) {
        if (!sent && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200))
            sent = ::kill(pid, SIGTERM) == 0;
    };
    const WatchedRun r = run_watched(kTool, w);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 143) << r.err;
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"input"});
}

// Outputs committed together, as a batch commits them: what the folder
// holds when the one sync is called, and after it succeeded or failed.
std::vector<std::string> g_names_at_sync;
std::string g_sync_folder;
int g_sync_result = 0;
int recording_sync(const cli::fs::Handle& file) {
    g_names_at_sync = names_in(g_sync_folder);
    return g_sync_result != 0 ? g_sync_result : cli::fs::sync(file);
}

TEST(OutputsSyncedTogether, NoOutputHasItsNameBeforeTheSyncAndAFailedSyncLeavesNoTrace) {
    for (const int sync_result : {0, EIO}) {
        SCOPED_TRACE(sync_result);
        TempDir d;
        write_file(d / "b.csv", "the previous table\n");
        const cli::fs::Opened dir = cli::fs::open_directory(d.path(), false);
        ASSERT_TRUE(dir.handle.is_open());
        // The temporaries in a folder of their own, as a batch's threads
        // make them.
        const cli::fs::Opened temporaries = cli::fs::make_folder_in(dir.handle, ".mvprot-test-0");
        ASSERT_TRUE(temporaries.handle.is_open()) << std::strerror(temporaries.error);
        cli::OutputFile files[3];
        std::vector<cli::OutputFile*> all;
        const char* names[] = {"a.csv", "b.csv", "c.csv"};
        for (int k = 0; k < 3; ++k) {
            ASSERT_FALSE(files[k].open_replacing(dir.handle, names[k], {}, true, &temporaries.handle));
            files[k].write(std::string("table ") + names[k] + "\n");
            ASSERT_FALSE(files[k].finish_unsynced());
            all.push_back(&files[k]);
        }
        g_sync_folder = d.path();
        g_sync_result = sync_result;
        int folder_error = -1;
        const std::vector<cli::OutputError> errors =
            cli::commit_together(dir.handle, all, &folder_error, 1, recording_sync);
        // At the sync, only the old file and the folder of temporaries.
        EXPECT_EQ(g_names_at_sync, (std::vector<std::string>{".mvprot-test-0", "b.csv"}));
        ASSERT_EQ(errors.size(), 3u);
        for (const cli::OutputError& e : errors) {
            EXPECT_EQ(e.fault, sync_result == 0 ? cli::OutputFault::kNone : cli::OutputFault::kCannotWrite);
            EXPECT_EQ(e.error, sync_result);
        }
        EXPECT_EQ(folder_error, 0);
        EXPECT_TRUE(names_in(d / ".mvprot-test-0").empty()) << "no temporary file left";
        if (sync_result == 0) {
            EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{".mvprot-test-0", "a.csv", "b.csv", "c.csv"}));
            EXPECT_EQ(read_file(d / "b.csv"), "table b.csv\n");
            EXPECT_EQ(read_file(d / "c.csv"), "table c.csv\n");
        } else {
            EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{".mvprot-test-0", "b.csv"}));
            EXPECT_EQ(read_file(d / "b.csv"), "the previous table\n");
        }
        EXPECT_EQ(cli::fs::remove_folder_in(dir.handle, ".mvprot-test-0"), 0);
    }
}

// A sync that fails for the temporaries whose output name has a 7 in it
// (their names begin with it), found through the descriptor's name.
int failing_for_sevens(const cli::fs::Handle& file) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file.fd());
    const std::string target = std::filesystem::read_symlink(link).filename().string();
    if (target.substr(0, target.find(".csv")).find('7') != std::string::npos) return EIO;
    return cli::fs::sync(file);
}

TEST(OutputsSyncedTogether, ARoundOnSeveralThreadsPutsEveryFileWhoseSyncSucceededInPlace) {
    TempDir d;
    const cli::fs::Opened dir = cli::fs::open_directory(d.path(), false);
    ASSERT_TRUE(dir.handle.is_open());
    constexpr int kFiles = 100;
    std::vector<std::unique_ptr<cli::OutputFile>> files;
    std::vector<cli::OutputFile*> all;
    std::vector<std::string> expected;
    for (int k = 0; k < kFiles; ++k) {
        const std::string name = std::to_string(k) + ".csv";
        write_file(d / name, "the previous table\n");
        files.push_back(std::make_unique<cli::OutputFile>());
        ASSERT_FALSE(files.back()->open_replacing(dir.handle, name, {}, true));
        files.back()->write("table " + name + "\n");
        ASSERT_FALSE(files.back()->finish_unsynced());
        all.push_back(files.back().get());
        expected.push_back(name);
    }
    int folder_error = -1;
    const std::vector<cli::OutputError> errors =
        cli::commit_together(dir.handle, all, &folder_error, 8, failing_for_sevens);
    EXPECT_EQ(folder_error, 0);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(d.path()), expected) << "no temporary file left";
    for (int k = 0; k < kFiles; ++k) {
        const std::string name = std::to_string(k) + ".csv";
        const bool fails = name.find('7') != std::string::npos;
        EXPECT_EQ(errors[static_cast<std::size_t>(k)].error, fails ? EIO : 0) << name;
        EXPECT_EQ(read_file(d / name), fails ? "the previous table\n" : "table " + name + "\n") << name;
    }
}

TEST(OutputsSyncedTogether, ABatchOnManyThreadsLeavesItsOutputsAndNothingElse) {
    TempDir in, d;
    std::vector<std::string> files;
    for (int i = 0; i < 24; ++i) {
        files.push_back(in / ("d" + std::to_string(i) + ".dmp"));
        write_file(files.back(), generated_dump6(0x600, static_cast<std::uint32_t>(i + 1)));
    }
    write_file(d / "d3.csv", "the previous table\n");
    const ToolRun r = run_tool(kTool, with({"csv", "-o", d.path(), "-j", "6"}, files));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> expected;
    for (int i = 0; i < 24; ++i) expected.push_back("d" + std::to_string(i) + ".csv");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(d.path()), expected) << "no temporary file or folder left";
    for (int i = 0; i < 24; i += 5)
        EXPECT_EQ(read_file(d / ("d" + std::to_string(i) + ".csv")), run_tool(kTool, {"csv", files[i]}).out);
    EXPECT_EQ(read_file(d / "d3.csv"), run_tool(kTool, {"csv", files[3]}).out);

    // Every output failing on many threads (writes beyond 512 bytes fail):
    // the old file stays, no temporary and no folder of them is left.
    write_file(d / "d3.csv", "the previous table\n");
    const ToolRun failing = run_with_small_file_limit(with({"text", "-o", d.path(), "-j", "6"}, files));
    EXPECT_EQ(failing.exit_code, 74) << failing.err;
    EXPECT_EQ(read_file(d / "d3.csv"), "the previous table\n");
    EXPECT_EQ(names_in(d.path()), expected);
}

}  // namespace
}  // namespace mvprot::test
