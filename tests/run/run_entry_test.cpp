// The run of a dump through a callback table and the binding of a consumer
// to a run: the run returns the decoder's whole message as a value (the
// report's error line holds only its first 118 characters), the records and
// the tool take it from there, an overflow calls no slot of the table, and a
// binding is refused while one of its kind is in force on the thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/run/binding.h"
#include "mvprot/records.h"
#include "mvprot/report.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/report.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

// A version line with a field too many: the decoder's message quotes the
// field, 43 characters and the field's `length`.
std::string crap_dump(std::size_t length) {
    return Dump().version("Version 7.10Cb03 12345 23 01.01.2021 10:00:00 " + std::string(length, 'k')).text();
}
std::string crap_message(std::size_t length) {
    return "parse_v: output contains additional crap: \"" + std::string(length, 'k') + "\"";
}

TEST(RunEntry, ReturnsTheWholeMessageThatTheErrorLineCuts) {
    const std::string dump = crap_dump(76);
    const std::string message = crap_message(76);
    ASSERT_EQ(message.size(), 120u);
    for (const std::int32_t type : {kReportCsv, kReportText, kReportPreCheck}) {
        const RunResult r = mvprot::run_report(dump.c_str(), nullptr, type);
        EXPECT_EQ(r.status, kRunStopped);
        ASSERT_NE(r.message, nullptr);
        EXPECT_EQ(std::string(r.message), message);
    }
    EXPECT_EQ(run_report(dump, kReportText).pieces.back(), "Error: " + message.substr(0, 118) + "\r\n");
    EXPECT_EQ(read_records(dump.c_str())->message, message);
}

TEST(RunEntry, DecodedToTheEndHasNoMessage) {
    const RunResult r = mvprot::run_report(small_complete_dump().c_str(), nullptr, kReportText);
    EXPECT_EQ(r.status, kRunOk);
    EXPECT_EQ(r.message, nullptr);
}

TEST(RunEntry, OverflowCallsNoSlotAndNamesTheOverflow) {
    std::string many;
    for (std::size_t i = 0; i <= kMaxDumpLines; ++i) many += "v\n";
    const struct {
        std::string dump;
        std::int32_t status;
        const char* message;
    } cases[] = {
        {std::string(kMaxLineChars + 1, 'v') + "\n", kRunColOverflow, "Input buffer Col overflow"},
        {many, kRunRowOverflow, "Input buffer Row overflow"},
    };
    for (const auto& c : cases) {
        recorded_calls().clear();
        const RunResult r = run_dump(c.dump.c_str(), *recording_table());
        EXPECT_EQ(r.status, c.status);
        EXPECT_STREQ(r.message, c.message);
        EXPECT_TRUE(recorded_calls().empty());
        // The report's overflow line is the message with its prefix.
        EXPECT_EQ(run_report(c.dump, kReportCsv).text, std::string("ERROR: ") + c.message + "\r\n");
    }
}

TEST(RunEntry, BatchLineOfTheToolShowsTheWholeMessage) {
    TempDir dir;
    write_file(dir / "long.dmp", crap_dump(76));
    const ToolRun run = run_tool(MVPROT_TOOL, {"text", "-o", dir / "out/", dir / "long.dmp"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(": status 1: " + crap_message(76) + "\n"), std::string::npos) << run.err;
}

struct Target {
    int id;
};
struct OtherTarget {
    int id;
};

TEST(RunBinding, ASecondBindingOfAKindIsRefusedAndLeavesTheFirst) {
    Target first{1}, second{2};
    OtherTarget other{3};
    {
        const RunBinding<Target> outer(first);
        ASSERT_TRUE(outer);
        {
            const RunBinding<Target> inner(second);
            EXPECT_FALSE(inner);
            EXPECT_EQ(RunBinding<Target>::current().id, 1);
            // Another kind of consumer binds beside it.
            const RunBinding<OtherTarget> beside(other);
            EXPECT_TRUE(beside);
            EXPECT_EQ(RunBinding<OtherTarget>::current().id, 3);
        }
        // The refused binding ended without unbinding the first.
        EXPECT_EQ(RunBinding<Target>::current().id, 1);
        // Another thread binds its own.
        int seen = 0;
        std::thread t([&] {
            const RunBinding<Target> there(second);
            if (there) seen = RunBinding<Target>::current().id;
        });
        t.join();
        EXPECT_EQ(seen, 2);
    }
    // Free again once the first binding ended.
    const RunBinding<Target> again(second);
    EXPECT_TRUE(again);
    EXPECT_EQ(RunBinding<Target>::current().id, 2);
}

}  // namespace
}  // namespace mvprot::test
