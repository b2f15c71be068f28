// End to end: the bundled sample dumps give their reviewed reports, through
// the library and through the mvprot tool; and small dumps, one per event
// kind and message, give the report lines of both layouts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/dump_builder.h"
#include "support/files.h"
#include "support/report.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

using Lines = std::vector<std::string>;

// Base names only. A new entry needs its .dmp file and three files under expected: .txt, .csv and
// .check.
const char* const kSamples[] = {"fw550", "fw650", "demo"};

TEST(Samples, LibraryGivesTheReviewedReports) {
    // Copies each entry into a std::string on purpose, because the file names below are built with
    // +, which two character pointers do not have.
    for (const std::string name : kSamples) {
        const std::string dump = read_file(sample_path(name + ".dmp"));
        // Stops at a sample that could not be read, before an empty dump causes a row of
        // misleading differences.
        ASSERT_FALSE(dump.empty()) << name;
        const Report text = run_report(dump, 1);
        EXPECT_EQ(text.status, 0) << name;
        EXPECT_EQ(text.text, read_file(sample_path("expected/" + name + ".txt"))) << name;
        const Report csv = run_report(dump, 0);
        EXPECT_EQ(csv.status, 0) << name;
        EXPECT_EQ(csv.text, read_file(sample_path("expected/" + name + ".csv"))) << name;
        const Report check = run_report(dump, 3);
        EXPECT_EQ(check.text, text.text) << name;
        char line[128];
        // Rebuilds the line that the tool's check command prints, so library and tool are held to
        // the same file. The fixed text has 37 characters and three 32-bit numbers take at most 11
        // each, so 128 bytes are ample.
        std::snprintf(line, sizeof line, "{\"status\": %d, \"rows\": %d, \"interval\": %d}\n", check.status, check.rows,
                      check.interval);
        EXPECT_EQ(line, read_file(sample_path("expected/" + name + ".check"))) << name;
        // The row count does not depend on the report type, while the interval stays 0 in a CSV
        // run.
        EXPECT_EQ(csv.rows, check.rows) << name;
        EXPECT_EQ(csv.interval, 0) << name;
    }
}

TEST(Samples, ToolGivesTheReviewedReports) {
    for (const std::string name : kSamples) {
        // The first pair spells out its type because the element type of the list is deduced from
        // it; the bare braces after it convert to that type.
        for (const auto& [command, suffix] : {std::pair{"text", ".txt"}, {"csv", ".csv"}, {"check", ".check"}}) {
            const ToolRun r = run_tool(MVPROT_TOOL, {command, sample_path(name + ".dmp")});
            EXPECT_EQ(r.exit_code, 0) << name << " " << command;
            // Compares with the same expected files as the library test, so a difference that
            // shows only here comes from the tool's own handling of input or output.
            EXPECT_EQ(r.out, read_file(sample_path("expected/" + name + suffix))) << name << " " << command;
        }
    }
}

TEST(Samples, EveryRecordIsFollowedByItsRate) {
    for (const std::string name : kSamples) {
        std::string msg;
        // Works on the recorded decoder calls instead of the report text, so it checks the order
        // of calls and not their layout.
        const RecordRates check = check_record_rates(decoder_calls(read_file(sample_path(name + ".dmp")), &msg));
        EXPECT_EQ(msg, "") << name;
        EXPECT_EQ(check.fault, "") << name;
        // A dump without records would have no fault either; the lower bound keeps the check from
        // passing on nothing.
        EXPECT_GT(check.records, 200u) << name;
    }
}

// ---------------------------------------------------------------------------
// Small dumps: the event lines of the text report (after "Valid bytes") and
// of the CSV table (after its header), and the error line.

// Firmware 7.10; calibration items that give the scaled rate R as the dose
// rate (rate scale 512: 60 pulses in 60 s are 512 uSv/h), table 1 empty.
const Sections710 kRateIsR = {
    .hw = "MSP430", .status = "OK", .calibration = {"B8 00 01 01 00", "FFFFFFFF000001000100", "B8 00 00 00 00"}};

std::string newest(Bytes events) {
    // Lists of seven or more bytes stay as they are. A shorter one gets the diagnostic block in
    // front, not behind, so that a cut event remains the last thing in the protocol.
    if (events.size() < 7) events = diagnostic(Bytes(6, 0x00)) + events;  // reports nothing
    return dump_710(events, kRateIsR).text();
}

// The same idea for the older event codes, which are read from the listing form of a 5.50 dump.
std::string older(const Bytes& events) { return Dump().version("Version 5.50").listing5(events).text(); }

// Returns the lines behind the first one that starts with the prefix, and an empty list if that is
// the last line.
Lines after(const std::string& report, const std::string& marker_prefix) {
    const Lines all = report_lines(report);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind(marker_prefix, 0) == 0) return Lines(all.begin() + static_cast<long>(i) + 1, all.end());
    // Some rows expect no lines at all, so a missing marker must not give an empty list. This one
    // line makes the comparison fail and names what was not found.
    return {"(no line starting with " + marker_prefix + ")"};
}

TEST(EventLines, OnePerEventKindAndMessage) {
    // The 22 blanks are as wide as "25.12.2009  14:30:15  ", so the text stands in the column
    // behind date and time.
    const std::string pi60 = "                      Protocol interval now 60 sec";
    struct Row {
        const char* name;
        std::string dump;
        // Lines behind "Valid bytes: ". Left empty in a row that ends in an error, it means that
        // only the last report line is compared.
        Lines text;
        // Lines behind the header. A last entry that starts with "Error: " also marks the row as
        // one whose run stops.
        Lines csv;
    };
    // Without a timestamp the clock starts at 01.01.1970 00:00:00, and a record shows the end of
    // its interval. 60 pulses in 60 s give 512; the same pulses over an out-of-band 120 s give
    // 256. An interval of 0 s prints no record: its 30 pulses join the next 30, and the 60 appear
    // at 00:01:00. In the older dump 14:30:00 plus 120 s gives 14:32:00. Changes of the protocol
    // interval and the stop show up in the text report alone. An invalid time or date is reported,
    // then replaced by a fixed timestamp.
    const Row rows[] = {
        {"interval and record",
         newest(interval(0x0B) + count(60)),
         {pi60, "01.01.1970  00:01:00       60 pulses in      60s, dH/dt =  512.000000 uSv/h"},
         {"01.01.1970;00:01:00;60;60;512.000000;"}},
        {"protocol stopped", newest(protocol_stop()), {"                      Protocol has been stopped"}, {}},
        {"6-byte timestamp",
         newest(timestamp6(2009, 12, 25, 14, 30, 15)),
         {"25.12.2009  14:30:15  New timestamp"},
         {"25.12.2009;14:30:15;;;;New timestamp"}},
        {"timestamp with invalid time and date",
         newest(timestamp6(2009, 12, 0, 14, 60, 0)),
         {"data error 2,1", "data error 3,1", "26.04.1986  01:23:44  New timestamp"},
         {";;;;;data error 2,1", ";;;;;data error 3,1", "26.04.1986;01:23:44;;;;New timestamp"}},
        {"out-of-band interval",
         newest(interval(0x0B) + oob(120) + count(60)),
         {pi60, "01.01.1970  00:02:00  OOB protocol interval of 120 sec",
          "01.01.1970  00:02:00       60 pulses in     120s, dH/dt =  256.000000 uSv/h"},
         {"01.01.1970;00:02:00;;;;OOB protocol interval of 120 sec", "01.01.1970;00:02:00;60;120;256.000000;"}},
        {"interval of length 0 carries its pulses",
         newest(interval(0x0B) + oob(0) + count(30) + count(30)),
         {pi60, "01.01.1970  00:00:00  OOB protocol interval of 0 sec",
          "01.01.1970  00:01:00       60 pulses in      60s, dH/dt =  512.000000 uSv/h"},
         {"01.01.1970;00:00:00;;;;OOB protocol interval of 0 sec", "01.01.1970;00:01:00;60;60;512.000000;"}},
        {"flag event FF",
         newest(flags(kRateOverflow | kDoseAlarm | kRateAlarm)),
         {"\t\t      dH/dt overflowed", "\t\t      H alarm fired", "\t\t      dH/dt alarm fired"},
         {";;;;;dH/dt overflowed", ";;;;;H alarm fired", ";;;;;dH/dt alarm fired"}},
        {"calibration set change to an empty table",
         newest(interval(0x0B) + cds(1) + count(60)),
         {pi60, "\t\t      CDS changed: 1", "01.01.1970  00:01:00       60 pulses in      60s, dH/dt = NaN"},
         {";;;;;CDS changed: 1", "01.01.1970;00:01:00;60;60;NaN;"}},
        {"older codes: interval, timestamp, overflow, out-of-band",
         older(older_interval(0xF3) + older_timestamp(2009, 12, 25, 14, 30) + older_overflow() + older_oob(120) +
               count(0)),
         {"                      Protocol interval now 600 sec", "25.12.2009  14:30:00  New timestamp",
          "\t\t      dH/dt overflowed", "25.12.2009  14:32:00  OOB protocol interval of 120 sec",
          "25.12.2009  14:32:00        0 pulses in     120s, dH/dt =    0.000000 uSv/h"},
         {"25.12.2009;14:30:00;;;;New timestamp", ";;;;;dH/dt overflowed",
          "25.12.2009;14:32:00;;;;OOB protocol interval of 120 sec", "25.12.2009;14:32:00;0;120;0.000000;"}},
        {"protocol interval undefined",
         newest(count(5)),
         {"Error: parse_prot: protocol interval undefined"},
         {"Error: parse_prot: protocol interval undefined"}},
        {"unknown event code",
         newest(Bytes{0xF5, 0x99}),
         {"Error: parse_prot: unknown event code: 99"},
         {"Error: parse_prot: unknown event code: 99"}},
        {"bad control byte",
         newest(Bytes{0xF6, 0x00}),
         {"Error: parse_prot: bad 0xF? code: F6"},
         {"Error: parse_prot: bad 0xF? code: F6"}},
        {"count word cut",
         newest(flags(kRateAlarm) + Bytes{0x12}),
         {"\t\t      dH/dt alarm fired", "Error: parse_prot: premature eop (no vn, v = 12)"},
         {";;;;;dH/dt alarm fired", "Error: parse_prot: premature eop (no vn, v = 12)"}},
        {"timestamp cut",
         newest(Bytes{0xF5, 0xED, 0x15}),
         {"Error: parse_prot: premature eop (fti6)"},
         {"Error: parse_prot: premature eop (fti6)"}},
        {"out-of-band interval cut",
         newest(Bytes{0xF5, 0xEE, 0x0C}),
         {"Error: parse_prot: premature eop (oob 6)"},
         {"Error: parse_prot: premature eop (oob 6)"}},
        {"diagnostic block cut",
         newest(Bytes{0xF8, 0x09}),
         {"Error: parse_prot: premature eop (diag)"},
         {"Error: parse_prot: premature eop (diag)"}},
        // Interval bytes have no CSV line; the text report ends with the error.
        {"older timestamp past the device memory",
         older(Bytes(0x6FE, 0xF4) + Bytes{0xFE}),
         {},
         {"Error: parse_prot: eodm (fti 5)"}},
        {"older out-of-band interval cut",
         older(Bytes{0xFF, 0x02}),
         {"Error: parse_prot: premature eop (oob 5)"},
         {"Error: parse_prot: premature eop (oob 5)"}},
    };
    for (const Row& r : rows) {
        const Report text = run_report(r.dump, 1);
        const Report csv = run_report(r.dump, 0);
        // Derived from the CSV lines, since the text list may be left empty on purpose; the test
        // for an empty list must come first because back() needs an element.
        const bool stops = !r.csv.empty() && r.csv.back().rfind("Error: ", 0) == 0;
        EXPECT_EQ(text.status, stops ? 1 : 0) << r.name;
        EXPECT_EQ(csv.status, stops ? 1 : 0) << r.name;
        // The exception is the row with 0x6FE = 1790 interval bytes: each adds a text line, so the
        // row leaves them out and only the closing error is compared.
        if (!r.text.empty() || !stops) {
            EXPECT_EQ(after(text.text, "Valid bytes: "), r.text) << r.name;
        } else {
            EXPECT_EQ(report_lines(text.text).back(), r.csv.back()) << r.name;
        }
        // The start of the header is enough as a marker, and the list begins right behind it.
        EXPECT_EQ(after(csv.text, "date;time;puls;"), r.csv) << r.name;
    }
}

// Faults of the memory listing end the report with their message, after the
// device information that was decoded before them.
TEST(EventLines, MemoryListingMessagesEndTheReport) {
    const Bytes b32(32, 0xFC);
    // One good listing line: 64 hex digits for the 32 bytes, then two digits of checksum at
    // positions 64 and 65.
    const std::string line6 = dumpline6(b32.data());
    // Stops short of the listing, so that each row can add its own "b" line, header and data.
    const std::string head6 = Dump()
                                  .version(version_line("7.10Cb03", 32))
                                  .hw(kRateIsR.hw)
                                  .status(kRateIsR.status)
                                  .calibration(kRateIsR.calibration)
                                  .text();
    std::string bad_sum = line6;
    // Changes the last checksum digit to one that surely differs and is still a hex digit, so the
    // data stay intact and the checksum comparison is what fails.
    bad_sum[65] = bad_sum[65] == '0' ? '1' : '0';
    // Ends behind the listing header. The rows add the blank line themselves, because one of them
    // tests its absence.
    const std::string listing5_head = Dump().version("Version 5.50").line("b").line("MIRVALDETIX Protokoll").text();
    const std::uint8_t zero16[16] = {};
    struct Row {
        const char* name;
        std::string dump;
        std::string error;
    };
    // Each dump departs from the expected form at one point, so that no earlier check can answer
    // first: a small p in the header, a wrong checksum digit, a line too short, a first address of
    // 0x10 where 0x0 is due. The checksum message gives the digits that fit the data before those
    // found in the line. In the last row three lines with the right addresses pass, and the zero
    // bytes in them give the pointer 0x0.
    const Row rows[] = {
        {"bad header", head6 + "b\r\nMIRVALDETIX protokoll\r\n" + line6 + "\r\n", "Error: parse_prot: bad header"},
        {"checksum error", head6 + "b\r\nMIRVALDETIX Protokoll\r\n" + bad_sum + "\r\n",
         "Error: parse_prot: checksum error: " + line6.substr(64, 2) + " vs. " + bad_sum.substr(64, 2)},
        {"dumpline6 too short", head6 + "b\r\nMIRVALDETIX Protokoll\r\nFCFC\r\n",
         "Error: parse_prot: dumpline6: improper len: FCFC"},
        {"listing ends early", head6 + "b\r\nMIRVALDETIX Protokoll\r\n", "Error: end of dump reached"},
        {"missing blank line", listing5_head + dumpline5(0, zero16) + "\r\n", "Error: parse_prot: missing blank line"},
        {"dumpline5 too short", listing5_head + "\r\n0000 00\r\n",
         "Error: parse_prot: dumpline5: improper len: 0000 00"},
        {"inconsistent address", listing5_head + "\r\n" + dumpline5(0x10, zero16) + "\r\n",
         "Error: parse_prot: inconsistent address at 0x0"},
        {"invalid protocol pointer",
         listing5_head + "\r\n" + dumpline5(0, zero16) + "\r\n" + dumpline5(0x10, zero16) + "\r\n" +
             dumpline5(0x20, zero16) + "\r\n",
         "Error: parse_prot: invalid protocol pointer: 0x0"},
    };
    for (const Row& r : rows) {
        // The message must not depend on the layout, so the text report and the CSV table are both
        // held to the same line.
        for (const std::int32_t type : {1, 0}) {
            const Report rep = run_report(r.dump, type);
            EXPECT_EQ(rep.status, 1) << r.name;
            // The first piece is the device information decoded so far, the second the error line;
            // the ASSERT guards the access to element 1.
            ASSERT_EQ(rep.pieces.size(), 2u) << r.name;
            EXPECT_EQ(rep.pieces[1], r.error + "\r\n") << r.name << ", type " << type;
            // That line comes only after the listing has been read, which separates these faults
            // from the event errors above, where it is already in the report.
            EXPECT_EQ(rep.text.find("Valid bytes"), std::string::npos) << r.name;
        }
    }
}

}  // namespace
}  // namespace mvprot::test
