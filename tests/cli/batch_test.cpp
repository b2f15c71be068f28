// Batch conversion with -o DIR, run as a process: every output equals what
// the single-file command prints, failures are reported per file with the
// closing line, the exit status is the largest status met, and nothing is
// written outside DIR or over an input.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/convert/batch.h"
#include "cli/io/output.h"
#include "support/dump_builder.h"
#include "support/long_dump.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

// Runs the built command-line tool on dumps generated into temporary folders, then compares its
// exit status, standard error and written files with what is expected. Most tests start a process,
// while the progress line and the naming rule are tested by calling the library code behind the
// tool directly. The expected output of a conversion is not stored anywhere: it comes from running
// the same command on the one input without a folder. Failed conversions are tested through the
// exit status, where 1 and 3 come from the decoder and 64, 65, 66 and 73 from the tool's own
// handling of arguments and files.
const std::string kTool = MVPROT_TOOL;

// A folder of generated dumps: good ones of different lengths and seeds, one
// the decoder stops in, one with a line too long.
struct Folder {
    TempDir dir;
    // Tests pick inputs by position, so the order of the add calls is fixed: 0 to 8 convert
    // cleanly, 9 ends with status 1 and 10 with status 3. A new dump belongs at the end, and it
    // changes the totals of 11 files, 9 converted and 2 stopped that several tests expect.
    std::vector<std::string> files;
    Folder() {
        for (int i = 0; i < 9; ++i) {
            LongDumpShape shape;
            // Lengths run from 50 intervals (i = 0) to 1650 (i = 8). With the differing seeds and
            // serials no two dumps are alike, so an output written under another input's name
            // fails the comparison.
            shape.intervals = 50 + 200 * i;
            shape.seed = static_cast<std::uint32_t>(i + 1);
            shape.serial = std::to_string(10000 + i);
            add("good" + std::to_string(i) + ".dmp", long_dump(shape));
        }
        // A version line with nothing after it: the decoder reaches the end of the text and
        // reports status 1.
        add("stops.dmp", Dump().version("Version 7.10Cb03 12345 40 01.01.2021 10:00:00").text());
        // 130 characters are more than the 122 a line may hold, which gives status 3.
        add("longline.dmp", std::string(130, 'v') + "\r\n");
    }
    // Only files added here appear in the list. Tests that need an extra input write it into the
    // folder themselves and name it in the arguments, leaving the list and its positions as they
    // are.
    void add(const std::string& name, const std::string& bytes) {
        write_file(dir / name, bytes);
        files.push_back(dir / name);
    }
};

// Takes the arguments by value, so the caller's list stays unchanged and calls can be nested:
// options are appended first, then the input files.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

TEST(Batch, EveryOutputEqualsTheSingleFileCommand) {
    const Folder f;
    struct Cmd {
        std::vector<std::string> args;
        const char* ext;
    };
    const Cmd cmds[] = {{{"text"}, ".txt"},
                        {{"csv"}, ".csv"},
                        {{"check"}, ".json"},
                        {{"summary"}, ".txt"},
                        {{"summary", "--json"}, ".json"}};
    for (const Cmd& cmd : cmds) {
        SCOPED_TRACE(cmd.args.back());
        // A fresh folder for each command, because text and summary both write .txt names and the
        // file count below must cover one run only.
        TempDir out;
        const ToolRun batch = run_tool(kTool, with(with(cmd.args, {"-o", out.path(), "-j", "4"}), f.files));
        EXPECT_EQ(batch.exit_code, 3) << batch.err;  // the line too long is the largest status
        for (const std::string& in : f.files) {
            const ToolRun single = run_tool(kTool, with(cmd.args, {in}));
            // This includes the two dumps that stop: their reports must also match what the single
            // command prints before it fails.
            EXPECT_EQ(read_file(out / (stem(in) + cmd.ext)), single.out) << in;
        }
        // A default-constructed directory iterator is the end, so this counts the entries. Eleven
        // inputs must leave exactly eleven files, with no temporary file beside them.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}),
                  static_cast<std::ptrdiff_t>(f.files.size()));
        EXPECT_NE(batch.err.find("9 converted, 2 stopped with an error, 0 unreadable\n"), std::string::npos)
            << batch.err;
    }
}

TEST(Batch, OneThreadGivesTheSameFilesAsMany) {
    const Folder f;
    TempDir one, many;
    const ToolRun a = run_tool(kTool, with({"csv", "-o", one.path(), "-j", "1"}, f.files));
    const ToolRun b = run_tool(kTool, with({"csv", "-o", many.path(), "-j", "8"}, f.files));
    EXPECT_EQ(a.exit_code, b.exit_code);
    // Equal error text means that the order of the failure lines does not depend on which thread
    // finishes first.
    EXPECT_EQ(a.err, b.err);
    for (const std::string& in : f.files)
        EXPECT_EQ(read_file(one / (stem(in) + ".csv")), read_file(many / (stem(in) + ".csv"))) << in;
}

TEST(Batch, FailureLinesInInputOrderAndTheClosingLine) {
    const Folder f;
    TempDir out;
    // The explicit length 13 keeps the bytes after the NUL, which a plain literal would cut off.
    // "v", CR, LF and "Ver" take offsets 0 to 5, so the NUL is at offset 6, as the expected
    // message says.
    write_file(f.dir / "with-nul.dmp", std::string("v\r\nVer\0sion\r\n", 13));
    const ToolRun r = run_tool(kTool, {"text", "-o", out.path(), f.files[0], f.dir / "missing.dmp", f.files[9],
                                       f.dir / "with-nul.dmp", f.files[10]});
    // The statuses met are 0, 66, 1, 65 and 3, and the largest wins, although it belongs to the
    // second input.
    EXPECT_EQ(r.exit_code, 66);
    EXPECT_EQ(r.err, "mvprot: " + f.dir / "missing.dmp" + ": cannot read: No such file or directory\n" +
                         "mvprot: " + f.files[9] + ": status 1: end of dump reached\n" +
                         "mvprot: " + f.dir / "with-nul.dmp" + ": NUL byte at offset 6: not a dump text\n" +
                         "mvprot: " + f.files[10] + ": status 3: Input buffer Col overflow\n" +
                         "1 converted, 2 stopped with an error, 1 unreadable, 1 with a NUL byte\n");
    // Reports of dumps that stopped are written all the same.
    EXPECT_TRUE(std::filesystem::exists(out / "stops.txt"));
    // Inputs that were never decoded leave no output, not even an empty file.
    EXPECT_FALSE(std::filesystem::exists(out / "missing.txt"));
    EXPECT_FALSE(std::filesystem::exists(out / "with-nul.txt"));
}

TEST(Batch, FailureLinesShowControlCharactersOfTheDumpAsQuestionMarks) {
    TempDir d, out;
    // The version line's surplus field is quoted in the decoder's message.
    write_file(d / "esc.dmp", Dump().version("Version 7.10Cb03 12345 40 01.01.2021 10:00:00 \x1b]0;x\x07").text());
    const ToolRun r = run_tool(kTool, {"text", "-o", out.path(), d / "esc.dmp"});
    EXPECT_EQ(r.exit_code, 1);
    // Both the escape byte 0x1B and the bell byte 0x07 become question marks, while the printable
    // "]0;x" between them stays.
    EXPECT_NE(r.err.find(": status 1: parse_v: output contains additional crap: \"?]0;x?\"\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

TEST(Batch, ExitStatusIsTheLargestStatusMet) {
    const Folder f;
    write_file(f.dir / "with-nul.dmp", std::string("a\0b", 3));
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int exit_code;
    };
    const Case cases[] = {
        {"all good", {f.files[0], f.files[1]}, 0},
        {"one stopped", {f.files[0], f.files[9]}, 1},
        {"stopped and a line too long", {f.files[9], f.files[10]}, 3},
        {"a NUL byte beats the run statuses", {f.files[10], f.dir / "with-nul.dmp"}, 65},
        {"an unreadable file beats a NUL byte", {f.dir / "with-nul.dmp", f.dir / "none.dmp"}, 66},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir out;
        EXPECT_EQ(run_tool(kTool, with({"check", "-o", out.path()}, k.files)).exit_code, k.exit_code);
    }
}

// Calls the batch code in this process, so that progress can be switched on while the messages go
// to an ordinary file that the test reads back.
TEST(Batch, ProgressLineIsClearedBeforeFailureLinesAndTheClosingLine) {
    const Folder f;
    TempDir out;
    cli::BatchOptions o;
    o.command = cli::Command::kCheck;
    o.dir = out.path();
    o.inputs = f.files;
    o.jobs = 3;
    o.progress = true;
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(cli::run_batch(o, err), 3);
    std::rewind(err);
    std::string text;
    // ch is an int so that EOF stays distinct from a byte 0xFF.
    for (int ch; (ch = std::fgetc(err)) != EOF;) text += static_cast<char>(ch);
    std::fclose(err);
    // Every failure line and the closing line start on a cleared line.
    EXPECT_NE(text.find("\r\033[Kmvprot: 11 of 11 files done"), std::string::npos) << text;
    const std::string closing = "9 converted, 2 stopped with an error, 0 unreadable\n";
    ASSERT_GE(text.size(), closing.size());
    // The clearing sequence is four bytes (CR, ESC, "[", "K"), hence the 4 taken off along with
    // the closing line's length.
    EXPECT_EQ(text.substr(text.size() - closing.size() - 4), "\r\033[K" + closing);
    // The slash after the prefix picks out failure lines, which begin with an absolute path;
    // progress lines have a number there. A failure line may also follow another one directly, in
    // which case a line feed comes before it.
    for (std::size_t p = text.find("mvprot: /"); p != std::string::npos; p = text.find("mvprot: /", p + 1))
        EXPECT_TRUE(p == 0 || text.compare(p - 4, 4, "\r\033[K") == 0 || text[p - 1] == '\n') << text;
}

TEST(BatchSafety, NeverOverwritesAnInput) {
    TempDir d;
    const std::string dump = long_dump({});
    write_file(d / "a.txt", dump);  // its text report would be a.txt itself
    const ToolRun r = run_tool(kTool, {"text", "-o", d.path(), d / "a.txt"});
    EXPECT_EQ(r.exit_code, 73);
    EXPECT_NE(r.err.find(d / "a.txt" + " is one of the inputs"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(d / "a.txt"), dump);
    // Nor when the output of one input would be another input.
    write_file(d / "b.dmp", dump);
    write_file(d / "b.txt", dump);
    // b.dmp would be written to b.txt, which is itself the second input.
    const ToolRun r2 = run_tool(kTool, {"text", "-o", d.path(), d / "b.dmp", d / "b.txt"});
    EXPECT_EQ(r2.exit_code, 73) << r2.err;
    EXPECT_EQ(read_file(d / "b.txt"), dump);
}

TEST(BatchSafety, DoesNotFollowSymbolicLinksOutOfTheFolder) {
    TempDir in, out, elsewhere;
    write_file(in / "x.dmp", long_dump({}));
    write_file(elsewhere / "victim", "keep me");
    std::error_code made;
    // The output name is already taken by a link to a file in another folder; writing through it
    // would replace that file's text.
    std::filesystem::create_symlink(elsewhere / "victim", out / "x.txt", made);
    if (made) GTEST_SKIP() << "no symbolic link can be made here: " << made.message();
    const ToolRun r = run_tool(kTool, {"text", "-o", out.path(), in / "x.dmp"});
    EXPECT_EQ(r.exit_code, 73);
    EXPECT_NE(r.err.find("it is a symbolic link"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(elsewhere / "victim"), "keep me");
}

TEST(BatchSafety, SameOutputNameIsConvertedOnceOnly) {
    TempDir a, b, out;
    write_file(a / "x.dmp", long_dump({}));
    LongDumpShape other;
    // A different seed makes the two dumps differ, so the content of x.csv shows which input it
    // came from: the first one named.
    other.seed = 7;
    write_file(b / "x.bin", long_dump(other));
    const ToolRun r = run_tool(kTool, {"csv", "-o", out.path(), a / "x.dmp", b / "x.bin"});
    EXPECT_EQ(r.exit_code, 73);
    EXPECT_NE(r.err.find(b / "x.bin" + ": not converted: its output name is that of " + a / "x.dmp"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(out / "x.csv"), run_tool(kTool, {"csv", a / "x.dmp"}).out);
    EXPECT_NE(r.err.find("1 converted, 0 stopped with an error, 0 unreadable, 1 not written\n"), std::string::npos);
}

TEST(BatchSafety, OutputNamesStayInsideTheFolder) {
    struct Row {
        const char* input;
        const char* name;  // "" for no name
    };
    // Folders are dropped and only the last extension is replaced, so c.tar.dmp keeps ".tar". A
    // leading dot starts a name, not an extension, and a trailing slash is ignored. Paths that end
    // in no real name (".", ".." or the root) give no output name.
    const Row rows[] = {
        {"a/b/c.dmp", "c.txt"},
        {"c.tar.dmp", "c.tar.txt"},
        {".hidden", ".hidden.txt"},
        {"dir/", "dir.txt"},
        {"..", ""},
        {"a/..", ""},
        {"a/.", ""},
        {"/", ""},
        {"noext", "noext.txt"},
    };
    for (const Row& r : rows) {
        const auto n = cli::output_name(r.input, ".txt");
        EXPECT_EQ(n.value_or(""), r.name) << r.input;
    }
}

TEST(BatchUsage, BadOptionsAreUsageErrors) {
    TempDir out;
    const std::string dump = out / "in.dmp";
    write_file(dump, long_dump({}));
    const std::vector<std::vector<std::string>> bad = {
        {"text", "-o", out.path()},                   // no files
        {"text", "-o", out.path(), "-"},              // standard input into a folder
        {"text", "-j", "2", dump},                    // -j without -o
        {"text", "-o", out.path(), "-j", "0", dump},  // no threads
        {"text", "-o", out.path(), "-j", "x", dump},
        {"text", "-o"},                    // -o without its value
        {"text", dump, dump},              // two files without -o
        {"html", "-o", dump, dump, dump},  // several files need a folder
        {"text", "-o", "-", dump, dump},   // nor into standard output
        {"csv", "--json", dump},           // --json is the summary's
        {"--version", dump},               // --version takes no operand
    };
    for (const auto& args : bad) {
        const ToolRun r = run_tool(kTool, args);
        // The last argument labels a failure, since the rows have no names of their own.
        EXPECT_EQ(r.exit_code, 64) << args.back() << ": " << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

TEST(HtmlCommand, WritesThePageToAFileButNeverOverItsInput) {
    TempDir d;
    const std::string dump = long_dump({});
    write_file(d / "in.dmp", dump);
    // For html with one input, -o names the page file itself, not a folder.
    const ToolRun to_file = run_tool(kTool, {"html", "-o", d / "page.html", d / "in.dmp"});
    EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(read_file(d / "page.html"), run_tool(kTool, {"html", d / "in.dmp"}).out);
    const ToolRun onto_input = run_tool(kTool, {"html", "-o", d / "in.dmp", d / "in.dmp"});
    EXPECT_EQ(onto_input.exit_code, 73);
    EXPECT_EQ(read_file(d / "in.dmp"), dump);
}

TEST(SummaryCommand, ExitStatusIsTheRunsStatus) {
    TempDir d;
    write_file(d / "stops.dmp", Dump().version("Version 7.10Cb03 12345 40 01.01.2021 10:00:00").text());
    const ToolRun r = run_tool(kTool, {"summary", "--json", d / "stops.dmp"});
    // The status is nonzero, yet the JSON summary is still printed and carries the decoder's
    // message.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\"message\": \"end of dump reached\""), std::string::npos) << r.out;
    // The third argument of run_tool is the process's standard input, which the operand "-"
    // selects.
    EXPECT_EQ(run_tool(kTool, {"summary", "-"}, long_dump({})).exit_code, 0);
    EXPECT_EQ(run_tool(kTool, {"summary", d / "none.dmp"}).exit_code, 66);
}

}  // namespace
}  // namespace mvprot::test
