// The tool's messages on stderr are ones a person can act on: why a dump
// stopped (the decoder's message, or the line and what was wrong with it,
// line ends of CR alone, a last line without line end), file names that
// cannot disturb the terminal or split a line, failed writes of --help and
// --version, and the batch's notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "mvprot/report.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/library_output.h"
#include "support/long_dump.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

// Runs the built tool as a child process and checks the exit code and the exact wording on stderr,
// and in some tests stdout and the output folder too. The tests share no state: each makes the
// temporary folders it needs, builds its dumps there or feeds them through standard input, and
// takes one ToolRun per call. Expected stdout comes from the library or from a second run of the
// tool, while expected messages are spelled out here, so a change of wording in the tool has to be
// made in these strings as well.
const std::string kTool = MVPROT_TOOL;

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: find would match at every position and
// the loop would not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// getline drops the line feed, so a last line with or without one gives the same entry, while a CR
// stays in its line. Empty text gives an empty list, which is how a silent stderr is compared.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Messages, ADumpThatStopsSaysWhyOnStderr) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> said;  // the lines on stderr after "mvprot: FILE: "
    };
    const Case cases[] = {
        {"decoded to the end", small_complete_dump(), {}},
        {"the decoder's message",
         "v\r\nVersion 1.98\r\n",
         {"status 1, the decoder stopped: parse_v: dump too old: 1.98"}},
        {"a line too many",
         std::string(kMaxDumpLines + 1, '\n'),
         {"status 2, too many lines: the decoder holds 2485, line 2486 is one too many"}},
        {"a line too long",
         "v\r\nx\r\n" + std::string(130, 'a') + "\r\n",
         {"status 3, a line too long: line 3 has more than 122 characters"}},
        {"line ends of CR alone",
         replace_all(small_complete_dump(), "\r\n", "\r"),
         {"status 3, a line too long: line 1 has more than 122 characters",
          "its line ends are CR alone: the decoder ends a line only at a line feed (LF or CR LF)"}},
        {"one line end of CR alone",
         "v\r",
         {"status 1, the decoder stopped: end of dump reached",
          "its line end is CR alone: the decoder ends a line only at a line feed (LF or CR LF)",
          "its last line was not read: it has no line end"}},
        {"one of several line ends CR alone",
         "v\r\nVersion 7.10Cb03 12345 10 01.01.2021 10:00:00\r\nx\ry\r\n",
         {"status 1, the decoder stopped: end of dump reached",
          "1 of its line ends is CR alone: the decoder ends a line only at a line feed (LF or CR LF)"}},
        {"a last line without line end",
         "v\r\nVersion 7.10Cb03 12345 10 01.01.2021 10:00:00",
         {"status 1, the decoder stopped: end of dump reached", "its last line was not read: it has no line end"}},
    };
    TempDir d;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        write_file(d / "in.dmp", k.bytes);
        const ToolRun r = run_tool(kTool, {"text", d / "in.dmp"});
        // A dump that stops must still give the same stdout as the library, with no message mixed
        // in.
        EXPECT_EQ(r.out, library_output("text", k.bytes)) << "stdout holds the report alone";
        std::vector<std::string> expected;
        for (const std::string& s : k.said) expected.push_back("mvprot: " + d / "in.dmp" + ": " + s);
        // Comparing whole lists also catches an extra, missing or reordered line.
        EXPECT_EQ(lines_of(r.err), expected);
        // From standard input the dump is named <stdin>.
        if (!k.said.empty()) {
            // rfind with position 0 matches only at the start, so this is a prefix test, and just
            // the first message is compared.
            EXPECT_EQ(run_tool(kTool, {"csv"}, k.bytes).err.rfind("mvprot: <stdin>: " + k.said[0], 0), 0u);
        }
    }
}

TEST(Messages, FileNamesShowControlCharactersAsQuestionMarks) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows allows no control characters in file names";
#endif
    TempDir d, out;
    // The name holds a line feed, an ESC and a BEL. Each becomes one question mark below, while
    // the printable "]0;x" between them stays.
    const std::string odd = d / "bad\nname\x1b]0;x\x07.dmp";
    // The explicit length 2 keeps the NUL, which a plain C string would lose; it sits at offset 1,
    // as the message says.
    write_file(odd, std::string("v\0", 2));
    const std::string shown = d / "bad?name?]0;x?.dmp";
    const ToolRun single = run_tool(kTool, {"check", odd});
    EXPECT_EQ(single.exit_code, 65);
    EXPECT_EQ(single.err, "mvprot: " + shown + ": NUL byte at offset 1: not a dump text\n");
    // One line per file in a batch, whatever its name.
    const std::string odd2 = d / "second\r\nname.dmp";
    // Without a NUL this file gets as far as the decoder, so the batch counts it as stopped and
    // the other one under the NUL bytes. The CR and LF in its name become two question marks, not
    // one.
    write_file(odd2, "v\r\n");
    const ToolRun batch = run_tool(kTool, {"check", "-o", out.path(), odd, odd2});
    EXPECT_EQ(lines_of(batch.err),
              (std::vector<std::string>{"mvprot: " + shown + ": NUL byte at offset 1: not a dump text",
                                        "mvprot: " + d / "second??name.dmp" + ": status 1: end of dump reached",
                                        "0 converted, 1 stopped with an error, 0 unreadable, 1 with a NUL byte"}));
}

TEST(Messages, HelpAndVersionReportAFailedWriteWith74) {
    for (const std::string arg : {"--help", "--version"}) {
        // On Linux each write to /dev/full fails with ENOSPC, which gives the message text
        // expected below.
        const ToolRun r = run_tool(kTool, {arg}, ToolStreams::from_bytes("").stdout_to("/dev/full"));
        EXPECT_EQ(r.exit_code, 74) << arg;
        EXPECT_NE(r.err.find("cannot write to standard output: No space left on device"), std::string::npos)
            << arg << ": " << r.err;
    }
    const ToolRun operand = run_tool(kTool, {"--version", "x"});
    EXPECT_EQ(operand.exit_code, 64);
    EXPECT_NE(operand.err.find("--version takes no operand"), std::string::npos) << operand.err;
}

TEST(Messages, UsageShowsJsonOnlyForTheSummary) {
    const ToolRun r = run_tool(kTool, {});
    ASSERT_EQ(r.exit_code, 64);
    std::size_t with_json = 0;
    for (const std::string& line : lines_of(r.err)) {
        if (line.find("--json") == std::string::npos) continue;
        ++with_json;
        EXPECT_NE(line.find("summary"), std::string::npos) << line;
        for (const char* other : {"text", "csv", "check", "html"})
            EXPECT_EQ(line.find(other), std::string::npos) << line;
    }
    // The count keeps the loop from passing when no line mentions --json at all.
    EXPECT_EQ(with_json, 2u);
}

TEST(Messages, StandardInputIntoAFolderSaysWhatToGiveInstead) {
    // A file in the folder is named after its input; standard input has no
    // name, so the tool says how to name the output or the input.
    TempDir out;
    const struct {
        std::vector<std::string> args;
        const char* ext;
    } cases[] = {
        {{"text", "-o", out.path()}, ".txt"},
        {{"csv", "-o", out.path(), "-"}, ".csv"},
        {{"summary", "--json", "-o", out.path() + "/"}, ".json"},
        {{"export", "-o", out.path()}, ".csv"},
        {{"export", "--format", "ndjson", "-o", out.path(), "-"}, ".ndjson"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + c.ext);
        const ToolRun r = run_tool(kTool, c.args, long_dump({}));
        EXPECT_EQ(r.exit_code, 64);
        // Picks the operand of -o, whose index depends on the options before it: 4 after "--format
        // ndjson", 3 after "--json", otherwise 2.
        const std::string shown = c.args[c.args[1] == "--format" ? 4 : c.args[1] == "--json" ? 3 : 2];
        // The message repeats the folder as it was typed, with its final slash in the third case,
        // but the suggested path has a single slash. at(0) throws if stderr is empty, so the test
        // fails instead of reading past the end.
        EXPECT_EQ(lines_of(r.err).at(0),
                  "mvprot: -o " + shown +
                      " is a folder, and a dump from standard input has no name for its output there: write -o " +
                      out / "NAME" + c.ext + ", or give the dump as a file");
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        // The refusal must come before anything is created in the folder.
        EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    }
}

TEST(Messages, TheSameFileTwiceInABatchIsConvertedOnceWithANote) {
    TempDir d, out;
    write_file(d / "a.dmp", long_dump({}));
    // The third operand spells the same path differently, so comparing the operands as plain
    // strings would miss it.
    const ToolRun r = run_tool(kTool, {"csv", "-o", out.path(), d / "a.dmp", d / "a.dmp", d.path() + "/./a.dmp"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Each repeat gets its own note naming the first spelling, and repeats are not counted as
    // converted.
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{
                  "mvprot: " + d / "a.dmp" + ": given twice (as " + d / "a.dmp" + "); converted once",
                  "mvprot: " + d.path() + "/./a.dmp: given twice (as " + d / "a.dmp" + "); converted once",
                  "1 converted, 0 stopped with an error, 0 unreadable"}));
    EXPECT_EQ(read_file(out / "a.csv"), run_tool(kTool, {"csv", d / "a.dmp"}).out);
}

}  // namespace
}  // namespace mvprot::test
