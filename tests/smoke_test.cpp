// End-to-end checks of the first report lines: the empty dump in every
// report type and a small dump of the newest firmware.
#include <gtest/gtest.h>

#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

// An empty dump still gets the first line of its report type, then the error line and status 1.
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
    // Type 3 has to match type 1 byte for byte here, the $Id line included.
    EXPECT_EQ(check.text, text.text);
    EXPECT_EQ(check.rows, 0);
    EXPECT_EQ(check.interval, 0);
}

TEST(SmallDump, NewestFirmwareDecodesToTheEnd) {
    // F5 0B sets the 60 s interval, F5 ED introduces the six BCD time bytes, 42 becomes the count
    // word 00 2A, and FF is a flag event with all three marks.
    const Bytes protocol =
        Bytes{0xF5, 0x0B} + Bytes{0xF5, 0xED} + bcd_time6(2021, 1, 1, 0, 0, 0) + count_word(42) + Bytes{0xFF};
    const std::string dump =
        Dump()
            .version("Version 7.10Cb03 12345 " + std::to_string(protocol.size()) + " 01.01.2021 10:00:00")
            .hw("MSP430")
            .status("OK")
            .calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", "FFFFFFFF200300FF4600", "B8 00 00 00 00"})
            .listing6(protocol)
            .text();
    const Report r = run_report(dump, 1);
    EXPECT_EQ(r.status, 0) << r.text;
    const auto lines = report_lines(r.text);
    // Stops the test here on a short report, since back() on an empty vector is undefined.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "\t\t      dH/dt alarm fired");
    // The row carries the end of its interval: 00:00:00 plus 60 s.
    EXPECT_NE(r.text.find("01.01.2021  00:01:00       42 pulses in      60s, dH/dt = "), std::string::npos) << r.text;
    // Flag events print lines but add no rows.
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.interval, 60);
}

}  // namespace
}  // namespace mvprot::test
