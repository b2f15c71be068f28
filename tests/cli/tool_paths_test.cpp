// The tool with the file names of its platform: names outside the ANSI code
// page (UTF-8 here, the wide API on Windows), and on Windows paths with "\"
// and drive letters, and the names of devices, which it refuses as outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "cli/fs/file_system.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

const std::string kTool = MVPROT_TOOL;

TEST(ToolPaths, NamesOutsideTheCodePage) {
    TempDir d, out;
    // Greek, Cyrillic and CJK: in no single ANSI code page together.
    const std::string name = "\xCE\xA9mega-\xD0\xB4\xD0\xB0\xD0\xBC\xD0\xBF-\xE6\xB8\xAC\xE5\xAE\x9A";
    const std::string dump = small_complete_dump();
    write_file(d / (name + ".dmp"), dump);
    ASSERT_EQ(read_file(d / (name + ".dmp")), dump);
    const ToolRun single = run_tool(kTool, {"check", d / (name + ".dmp")});
    EXPECT_EQ(single.exit_code, 0) << single.err;
    EXPECT_NE(single.out.find("\"status\": 0"), std::string::npos) << single.out;
    const ToolRun batch = run_tool(kTool, {"csv", "-o", out.path(), d / (name + ".dmp")});
    EXPECT_EQ(batch.exit_code, 0) << batch.err;
    EXPECT_FALSE(read_file(out / (name + ".csv")).empty()) << "the output keeps the input's name";
    // A broken dump's message names the file in UTF-8.
    write_file(d / (name + "-2.dmp"), "v\r\n");
    const ToolRun failing = run_tool(kTool, {"text", d / (name + "-2.dmp")});
    EXPECT_EQ(failing.exit_code, 1);
    EXPECT_NE(failing.err.find(name + "-2.dmp"), std::string::npos) << failing.err;
}

TEST(ToolPaths, TemporaryNamesFitTheSystemsLimitAndStayUnique) {
    // The output's name is borrowed only as far as 255 bytes leave room,
    // never cut inside a UTF-8 sequence ("\xCE\xA9" is two bytes).
    std::set<std::string> seen;
    for (const std::string unit : {"n", "\xCE\xA9", "\xE6\xB8\xAC"}) {
        for (std::size_t n = 0; n <= 300; n += 1) {
            std::string name;
            while (name.size() < n) name += unit;
            const std::string t = cli::fs::temporary_name(name);
            ASSERT_LE(t.size(), 255u) << name.size();
            ASSERT_EQ(t[0], '.');
            const std::size_t suffix = t.rfind(".mvprot-");
            ASSERT_NE(suffix, std::string::npos) << t;
            const std::string borrowed = t.substr(1, suffix - 1);
            ASSERT_EQ(name.compare(0, borrowed.size(), borrowed), 0) << t;
            ASSERT_EQ(borrowed.size() % unit.size(), 0u) << "cut inside a character: " << t;
            if (name.size() + 30 <= 255) {
                ASSERT_EQ(borrowed, name) << "a short name is kept whole";
            }
            ASSERT_TRUE(seen.insert(t).second) << "the same name twice: " << t;
        }
    }
}

#if defined(_WIN32)
std::string backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(ToolPaths, BackslashesAndDriveLetters) {
    TempDir d, out;
    write_file(d / "x.dmp", small_complete_dump());
    // DIR\x.dmp gives DIR-OUT\x.txt; "C:\...\" with a separator at the end is a folder.
    const ToolRun r = run_tool(kTool, {"text", "-o", backslashed(out.path()) + "\\", backslashed(d / "x.dmp")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(read_file(out / "x.txt").empty()) << r.err;
    // -o FILE with backslashes: the file, in its folder.
    const ToolRun f = run_tool(kTool, {"csv", "-o", backslashed(out / "one.csv"), backslashed(d / "x.dmp")});
    EXPECT_EQ(f.exit_code, 0) << f.err;
    EXPECT_FALSE(read_file(out / "one.csv").empty()) << f.err;
    // mvprot export into a folder: the file is named after the last
    // component of a path with backslashes, as a batch names it.
    const ToolRun e = run_tool(kTool, {"export", "-o", backslashed(out.path()) + "\\", backslashed(d / "x.dmp")});
    EXPECT_EQ(e.exit_code, 0) << e.err;
    EXPECT_FALSE(read_file(out / "x.csv").empty()) << e.err;
    ASSERT_EQ(d.path()[1], ':') << "a path with a drive letter: " << d.path();
}

TEST(ToolPaths, DeviceNamesAreRefusedAsOutputs) {
    TempDir d, out;
    write_file(d / "x.dmp", small_complete_dump());
    for (const std::string device : {"nul.txt", "CON", "com1.csv", "Aux.html"}) {
        const ToolRun r = run_tool(kTool, {"text", "-o", out / device, d / "x.dmp"});
        EXPECT_NE(r.exit_code, 0) << device;
        EXPECT_NE(r.err.find("Reserved name of a Windows device"), std::string::npos) << device << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << device;
    }
}
#else
TEST(ToolPaths, BackslashesAndDriveLetters) { GTEST_SKIP() << "\"\\\" and drive letters are Windows paths"; }
TEST(ToolPaths, DeviceNamesAreRefusedAsOutputs) { GTEST_SKIP() << "the device names are Windows's"; }
#endif

}  // namespace
}  // namespace mvprot::test
