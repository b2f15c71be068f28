// The public report run (mvprot/report.h): run_report into a sink gives
// the report class's bytes and the pre-check's figures, the limits it names
// are the ones the run holds, and a report started from inside a sink's
// write is refused without harm to the one in progress.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "UnmanagedWrap/api/MyMVNativeWrapper.h"
#include "mvprot/report.h"
#include "support/dump_builder.h"
#include "support/files.h"

namespace mvprot::test {
namespace {

struct Collect : ReportSink {
    std::string text;
    int writes = 0;
    void write(std::string_view piece) override {
        text.append(piece);
        ++writes;
    }
};

// The limits are those of the dump format, fixed by the counter's host
// program: a change here is a change of the format.
static_assert(kMaxDumpLines == 2485);
static_assert(kMaxLineChars == 122);

TEST(PublicReport, SinkGetsTheReportClassBytesAndThePreCheckFigures) {
    const std::string dumps[] = {read_file(sample_path("demo.dmp")), read_file(sample_path("fw550.dmp")),
                                 read_file(sample_path("fw650.dmp")), "v\r\nVersion 1.98\r\n", ""};
    for (const std::string& dump : dumps) {
        for (const bool text : {true, false}) {
            UnmanagedWrap::MyMVNativeWrapper w;
            const std::string expected = w.ParseReport(dump, text);
            Collect sink;
            const ReportResult r = run_report(dump.c_str(), text ? ReportKind::kText : ReportKind::kCsv, sink);
            EXPECT_EQ(sink.text, expected) << dump.size() << (text ? " text" : " csv");
            const PreCheck p = run_precheck(dump.c_str());
            EXPECT_EQ(r.status, p.status);
            EXPECT_EQ(r.rows, p.rows);
            // The interval is kept by the text layout alone.
            EXPECT_EQ(r.interval, text ? p.interval : 0);
            EXPECT_EQ(r.status == kRunOk, r.message == nullptr);
        }
    }
}

TEST(PublicReport, LimitsAreTheOnesTheRunHolds) {
    struct Case {
        const char* name;
        std::string dump;
        std::int32_t status;  // kRunOk: held whole, the decoder decides (status 0 or 1)
    };
    const std::string longest(kMaxLineChars, 'x');
    std::string most_lines;
    for (std::size_t i = 0; i < kMaxDumpLines; ++i) most_lines += longest + "\r\n";
    const Case cases[] = {
        {"the largest table", most_lines, kRunOk},
        {"one line too many", most_lines + "x\n", kRunRowOverflow},
        {"one line feed too many", std::string(kMaxDumpLines + 1, '\n'), kRunRowOverflow},
        {"the longest line", longest + "\n", kRunOk},
        {"one character too many", longest + "x\n", kRunColOverflow},
    };
    for (const Case& c : cases) {
        const auto held = [](std::int32_t status) { return status <= kRunStopped ? kRunOk : status; };
        Collect sink;
        EXPECT_EQ(held(run_report(c.dump.c_str(), ReportKind::kText, sink).status), c.status) << c.name;
        EXPECT_EQ(held(run_precheck(c.dump.c_str()).status), c.status) << c.name;
    }
}

// A sink that starts a report of its own while it is handed one.
struct Nested : ReportSink {
    Collect inner;
    std::int32_t inner_status = 0;
    std::string text;
    void write(std::string_view piece) override {
        text.append(piece);
        inner_status = run_report(small_complete_dump().c_str(), ReportKind::kCsv, inner).status;
    }
};

TEST(PublicReport, ReportFromInsideASinkIsRefused) {
    const std::string dump = small_complete_dump();
    Nested sink;
    const ReportResult r = run_report(dump.c_str(), ReportKind::kText, sink);
    EXPECT_EQ(r.status, kRunOk);
    EXPECT_EQ(sink.inner_status, kReportBusy);
    EXPECT_EQ(sink.inner.writes, 0);
    UnmanagedWrap::MyMVNativeWrapper w;
    EXPECT_EQ(sink.text, w.ParseReport(dump, true));
    // Once the outer report is done, the thread runs reports again.
    Collect after;
    EXPECT_EQ(run_report(dump.c_str(), ReportKind::kText, after).status, kRunOk);
    EXPECT_EQ(after.text, sink.text);
}

}  // namespace
}  // namespace mvprot::test
