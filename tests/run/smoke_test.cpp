// End-to-end checks of the first report lines: the empty dump in every
// report type and a small dump of the newest firmware.
#include <gtest/gtest.h>

#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

TEST(EmptyDump, EveryReportTypeEndsWithEndOfDump) {
    const Report text = run_report("", 1);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.text,
              "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $\r\n"
              "Error: end of dump reached\r\n");
    const Report csv = run_report("", 0);
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.text,
              "date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n"
              "Error: end of dump reached\r\n");
    const Report check = run_report("", 3);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.text, text.text);
    EXPECT_EQ(check.rows, 0);
    EXPECT_EQ(check.interval, 0);
}

TEST(SmallDump, NewestFirmwareDecodesToTheEnd) {
    // Interval 60 s, a timestamp, one record of 42 pulses, then seven flag
    // events with all three marks: 19 protocol bytes.
    Bytes protocol = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42);
    for (int i = 0; i < 7; ++i) protocol = protocol + flags(kRateOverflow | kDoseAlarm | kRateAlarm);
    const std::string dump = dump_710(protocol, {.hw = "MSP430", .status = "OK"}).text();
    const Report r = run_report(dump, 1);
    EXPECT_EQ(r.status, 0) << r.text;
    const auto lines = report_lines(r.text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "\t\t      dH/dt alarm fired");
    EXPECT_NE(r.text.find("01.01.2021  00:01:00       42 pulses in      60s, dH/dt = "), std::string::npos) << r.text;
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.interval, 60);
}

}  // namespace
}  // namespace mvprot::test
