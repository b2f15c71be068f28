// The public report class: ParseReport, PreCheckReport and their counters,
// the shared result string MyStrBuffer, AddOne and initVal.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

#include "UnmanagedWrap/api/MyMVNativeWrapper.h"
#include "mvprot/report.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

using UnmanagedWrap::MyMVNativeWrapper;

// ParseReport with true and PreCheckReport both begin their text with this line, while ParseReport
// with false begins with the CSV header below; comparisons include the CR LF.
const std::string kRcsidLine = "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $\r\n";
const std::string kCsvHeader = "date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n";
const std::string kEndOfDump = "Error: end of dump reached\r\n";

// Newest firmware: interval 60 s, a timestamp, one count word, then an
// unknown event code that stops the decoder after one counted row.
std::string stops_after_one_row() {
    const Bytes protocol = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42) + Bytes{0xF5, 0x99};
    return dump_710(protocol, {.hw = "MSP430", .status = "OK"}).text();
}

TEST(ReportApi, NewInstance) {
    // Filled before the construction, so that the last check proves the constructor cleared the
    // string and not that it was empty anyway.
    MyMVNativeWrapper::MyStrBuffer = "left over";
    MyMVNativeWrapper w;
    EXPECT_EQ(w.initVal, 20.0);
    EXPECT_EQ(w.checkedRowCount, 0);
    EXPECT_EQ(w.checkedInterval, 0);
    EXPECT_EQ(w.GetRowCount(), 0);
    EXPECT_EQ(w.GetInterval(), 0);
    EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, "") << "the constructor empties the result string";
}

TEST(ReportApi, AddOneWrapsAround) {
    MyMVNativeWrapper w;
    struct Case {
        std::int32_t in, out;
    };
    // INT32_MAX must come out as INT32_MIN. C++ leaves plain signed overflow undefined, so AddOne
    // has to wrap in a defined way for this pair to hold.
    for (const Case c :
         {Case{0, 1}, Case{-1, 0}, Case{41, 42}, Case{INT32_MAX, INT32_MIN}, Case{INT32_MIN, INT32_MIN + 1}})
        EXPECT_EQ(w.AddOne(c.in), c.out) << c.in;
}

TEST(ReportApi, EmptyDumpInBothLayouts) {
    MyMVNativeWrapper w;
    EXPECT_EQ(w.ParseReport("", true), kRcsidLine + kEndOfDump);
    EXPECT_EQ(w.ParseReport("", false), kCsvHeader + kEndOfDump);
    EXPECT_EQ(w.PreCheckReport(""), 1);
    EXPECT_EQ(w.GetRowCount(), 0);
    EXPECT_EQ(w.GetInterval(), 0);
    // The pre-check ran last and replaced the CSV text, so the string starts with the id line
    // again.
    EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, kRcsidLine + kEndOfDump) << "the pre-check text stays behind";
}

TEST(ReportApi, ResultIsWhatTheRunHandsOver) {
    MyMVNativeWrapper w;
    // One dump for each outcome: decoded to the end, stopped by the decoder, one line too many,
    // and one character too many in a line.
    const std::string dumps[] = {small_complete_dump(), stops_after_one_row(), std::string(kMaxDumpLines + 1, '\n'),
                                 std::string(kMaxLineChars + 1, 'x') + "\r\n"};
    for (const std::string& d : dumps) {
        EXPECT_EQ(w.ParseReport(d, true), run_report(d, 1).text);
        // This has to come before the CSV call, which replaces the shared string. The flag maps
        // true to report type 1 and false to type 0.
        EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, run_report(d, 1).text);
        EXPECT_EQ(w.ParseReport(d, false), run_report(d, 0).text);
    }
    // On an overflow the error line is the whole result: neither the id line nor the CSV header
    // goes before it.
    EXPECT_EQ(w.ParseReport(std::string(kMaxDumpLines + 1, '\n'), true), "ERROR: Input buffer Row overflow\r\n");
    EXPECT_EQ(w.ParseReport(std::string(kMaxLineChars + 1, 'x') + "\n", false), "ERROR: Input buffer Col overflow\r\n");
}

TEST(ReportApi, DumpEndsAtItsFirstZeroByte) {
    MyMVNativeWrapper w;
    const std::string dump = small_complete_dump();
    std::string with_zero = dump;
    // Appended as a single character, because a literal with a zero inside would be cut at that
    // zero when it is added as a C string.
    with_zero += '\0';
    with_zero += "b\nrubbish\n";
    EXPECT_EQ(w.ParseReport(with_zero, true), w.ParseReport(dump, true));
}

TEST(ReportApi, PreCheckStatusAndCounters) {
    struct Case {
        const char* name;
        std::string dump;
        std::int32_t status, rows, interval;
    };
    // A stopped decode keeps what it had counted, here 1 row at 60 s, while both overflows report
    // 0 and 0.
    const Case cases[] = {
        {"complete dump", small_complete_dump(), 0, 8, 60},
        {"decoder stops: what was counted stays", stops_after_one_row(), 1, 1, 60},
        {"too many lines", std::string(kMaxDumpLines + 1, '\n'), 2, 0, 0},
        {"line too long", std::string(kMaxLineChars + 1, 'x') + "\n", 3, 0, 0},
    };
    MyMVNativeWrapper w;
    for (const Case& c : cases) {
        w.PreCheckReport(small_complete_dump());  // counters of an earlier call must not survive
        EXPECT_EQ(w.PreCheckReport(c.dump), c.status) << c.name;
        EXPECT_EQ(w.GetRowCount(), c.rows) << c.name;
        EXPECT_EQ(w.GetInterval(), c.interval) << c.name;
        // The public fields and the getters must agree after each run.
        EXPECT_EQ(w.checkedRowCount, c.rows) << c.name;
        EXPECT_EQ(w.checkedInterval, c.interval) << c.name;
        EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, run_report(c.dump, 1).text) << c.name;
    }
}

TEST(ReportApi, ParseReportAfterPreCheckClearsTheCounters) {
    MyMVNativeWrapper w;
    ASSERT_EQ(w.PreCheckReport(small_complete_dump()), 0);
    // Nonzero here, so that the zeros after ParseReport show a reset.
    ASSERT_EQ(w.GetRowCount(), 8);
    w.ParseReport(small_complete_dump(), true);
    EXPECT_EQ(w.GetRowCount(), 0);
    EXPECT_EQ(w.GetInterval(), 0);
}

TEST(ReportApi, TwoInstancesKeepTheirCountersButShareTheResultString) {
    MyMVNativeWrapper a;
    ASSERT_EQ(a.PreCheckReport(small_complete_dump()), 0);
    const std::string a_text = MyMVNativeWrapper::MyStrBuffer;
    // Without text from a, the check that constructing b empties the string would prove nothing.
    ASSERT_FALSE(a_text.empty());

    MyMVNativeWrapper b;
    EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, "") << "constructing b empties what a filled";
    EXPECT_EQ(b.PreCheckReport(""), 1);
    EXPECT_EQ(a.GetRowCount(), 8) << "b's pre-check leaves a's counters alone";
    EXPECT_EQ(a.GetInterval(), 60);
    EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, kRcsidLine + kEndOfDump);

    // EXPECT_EQ takes its operands by reference, so the string is compared after ParseReport has
    // filled it, whichever operand is evaluated first.
    EXPECT_EQ(b.ParseReport(small_complete_dump(), false), MyMVNativeWrapper::MyStrBuffer);
    EXPECT_EQ(a.GetRowCount(), 8);
}

TEST(ReportApi, RowCallbackAppendsAndReturnsZero) {
    // Constructed for its side effect: it empties the string, so only the two appended texts can
    // be in it.
    MyMVNativeWrapper w;
    EXPECT_EQ(UnmanagedWrap::RowCallback("one\r\n"), 0);
    EXPECT_EQ(UnmanagedWrap::RowCallback("two\r\n"), 0);
    EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, "one\r\ntwo\r\n");
}

TEST(ReportApi, ResultStringBelongsToItsThread) {
    MyMVNativeWrapper w;
    const std::string mine = w.ParseReport(small_complete_dump(), true);
    std::string other;
    std::thread t([&] {
        // Checked before v exists, since v's constructor would empty the string and hide a shared
        // one.
        EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, "") << "a new thread starts with its own empty string";
        MyMVNativeWrapper v;
        other = v.ParseReport("", false);
    });
    // The join must come before other is read: it orders the thread's write before the check.
    t.join();
    EXPECT_EQ(other, kCsvHeader + kEndOfDump);
    EXPECT_EQ(MyMVNativeWrapper::MyStrBuffer, mine) << "another thread's report leaves this thread's alone";
}

}  // namespace
}  // namespace mvprot::test
