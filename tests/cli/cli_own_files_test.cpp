// No output of a command is one of its own files: standard output
// redirected onto the input (the shell's 1<>FILE, which does not empty the
// file) and -o naming the input by any name are refused with 73 before
// anything is written, and the input keeps its bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"
#include "support/long_dump.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

const std::string kTool = MVPROT_TOOL;

const std::vector<std::vector<std::string>> kCommands = {
    {"text"}, {"csv"}, {"check"}, {"summary"}, {"summary", "--json"}, {"html"}, {"export"}, {"export", "--events"},
};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(OwnFiles, StandardOutputOntoTheInputIsRefusedBeforeAnythingIsWritten) {
    TempDir d;
    const std::string dump = long_dump({});
    const std::string in = d / "in.dmp";
    for (const auto& c : kCommands) {
        SCOPED_TRACE(c.front());
        write_file(in, dump);
        // The input by its name, and standard input that is the same file.
        for (const bool from_stdin : {false, true}) {
            ToolStreams streams = from_stdin ? ToolStreams::from_file(in) : ToolStreams::from_bytes("");
            streams.stdout_onto(in);
            const ToolRun r = run_tool(kTool, with(c, {from_stdin ? "-" : in}), streams);
            EXPECT_EQ(r.exit_code, 73) << r.err;
            const std::string named = from_stdin ? "standard input" : in;
            EXPECT_NE(r.err.find("standard output is " + named), std::string::npos) << r.err;
            EXPECT_EQ(read_file(in), dump);
        }
        // Standard output onto another file is written as before.
        write_file(d / "other", "");
        const ToolRun fine = run_tool(kTool, with(c, {in}), ToolStreams::from_bytes("").stdout_onto(d / "other"));
        EXPECT_EQ(fine.exit_code, 0) << fine.err;
        EXPECT_FALSE(read_file(d / "other").empty());
    }
}

TEST(OwnFiles, DashOTheInputByAnyNameIsRefused) {
    TempDir d;
    const std::string dump = long_dump({});
    write_file(d / "in.dmp", dump);
    std::filesystem::create_hard_link(d / "in.dmp", d / "hard.dmp");
    std::filesystem::create_directory(d / "sub");
    std::vector<std::string> names = {d / "in.dmp", d / "sub/../in.dmp", d / "hard.dmp"};
    // Symbolic links where the system makes them (not under Wine).
    std::error_code no_link;
    std::filesystem::create_symlink(d / "in.dmp", d / "soft.dmp", no_link);
    if (!no_link) names.push_back(d / "soft.dmp");
    for (const auto& c : kCommands) {
        SCOPED_TRACE(c.front());
        for (const std::string& o : names) {
            const ToolRun r = run_tool(kTool, with(c, {"-o", o, d / "in.dmp"}));
            EXPECT_EQ(r.exit_code, 73) << o << ": " << r.err;
            EXPECT_NE(r.err.find(d / "in.dmp"), std::string::npos) << r.err;
            EXPECT_EQ(read_file(d / "in.dmp"), dump);
        }
    }
}

}  // namespace
}  // namespace mvprot::test
