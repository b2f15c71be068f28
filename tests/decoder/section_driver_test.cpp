// The walk over the sections of a dump: the search for the version section
// with its "Standard" skip and its "Version 1.99" fallback, the hardware
// and status sections by firmware version, and where the walk ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

using Calls = std::vector<std::string>;

// Expected first call of the walks in this file. Even an empty dump gives it, so the decoder makes
// it before it needs any line, and the quoted id has to match the decoder's own text to the
// character.
const std::string kSw = "out_sw_version('$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $')";
// Message of a walk whose search for a section letter, or for the line after one, runs out of
// lines. A walk decoded to its end leaves the message empty instead.
const std::string kEnd = "end of dump reached";

// The calls of a walk up to the message, and the message.
struct Walk {
    Calls calls;
    std::string message;
};

Walk walk(const std::string& dump) {
    Walk w;
    // The calls come back as the result and the message through the pointer, so both belong to the
    // same run of the decoder.
    w.calls = decoder_calls(dump, &w.message);
    return w;
}

Walk walk(const Dump& dump) { return walk(dump.text()); }

// The calls of a 7.05 version line "Version 7.05 12345 40 d t".
Calls calls_705(const std::string& line = "Version 7.05 12345 40 d t") {
    // Only the first entry follows the argument. The version, serial number, date and time are
    // fixed, so another line must carry the same values. There is no out_dev_hw_info here, because
    // above 7.0215 the hardware text comes from the "h" section and not from the version line.
    return {"out_dump_info('" + line + "')",
            "out_dev_fw_version('7.05')",
            "out_dev_fw_tube('N/A')",
            "out_dev_type('N/A')",
            "out_dev_ff('N/A')",
            "out_dev_sn('12345')",
            "out_dump_date('d')",
            "out_dump_time('t')"};
}

// The first list is taken by value, so appending to it leaves the caller's list unchanged and
// calls can be nested.
Calls join(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SectionSearch, DumpsThatEndBeforeAnyVersionLine) {
    struct Row {
        const char* shows;
        std::string dump;
    };
    // A section line is the bare lower-case letter: "v " and "\tv" do not count, and a version
    // line without a "v" directly above it is passed over like other text. After "Standard" a new
    // section letter is needed, so the "Version 7.05" line right below it is not read.
    const Row rows[] = {
        {"empty dump", ""},
        {"no section line at all", "hello\r\nVersion 7.05 12345 40 d t\r\n"},
        {"section letters with blanks or in upper case", "v \r\n b\r\nV\r\nB\r\n\tv\r\nVersion 7.05 12345 40 d t\r\n"},
        {"v as the last line", "x\r\nv\r\n"},
        {"v and Standard as the last lines", "v\r\nStandard\r\n"},
        {"Standard, then no further section", "v\r\nStandard\r\nVersion 7.05 12345 40 d t\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        const Walk w = walk(row.dump);
        EXPECT_EQ(w.message, kEnd);
        // The software version stays the only call, so no item of a version line was reported
        // before the dump ran out.
        EXPECT_EQ(w.calls, Calls{kSw});
    }
}

TEST(SectionSearch, StandardIsSkippedAndTheSearchGoesOn) {
    // The 6.50 line stands below "Standard" and not below a "v", so it is passed over and the
    // second "v" supplies 7.05. Had the search taken the next line instead, the info call would
    // name 6.50.
    const Walk second_v =
        walk(Dump().lines({"v", "Standard", "Version 6.50 1 40 d t", "v"}).line("Version 7.05 12345 40 d t"));
    EXPECT_EQ(second_v.message, kEnd);  // no "h" follows
    EXPECT_EQ(second_v.calls, join(Calls{kSw}, calls_705()));

    // After "Standard" a "b" counts as well: the dump has no version line.
    const Walk then_b = walk(Dump().lines({"v", "Standard"}).listing5({}));
    EXPECT_EQ(then_b.message, "");
    // Stops the test before the index below if the walk made fewer than two calls; entry 0 is the
    // software version.
    ASSERT_GE(then_b.calls.size(), 2u);
    EXPECT_EQ(then_b.calls[1], "out_dump_info('Version 1.99')");
}

TEST(SectionSearch, LineAfterVIsTheVersionLineWhateverItHolds) {
    struct Row {
        const char* shows;
        std::string dump;
        Calls calls;
        std::string message;
    };
    // The line after "v" is not tested for being a section letter itself. In the second row the
    // second "v" is consumed as the version line, so the good line below it is never reached. The
    // info call comes first with the raw text, and only then does the check of the magic word
    // fail.
    const Row rows[] = {
        {"v followed by b",
         "v\r\nb\r\nMIRVALDETIX Protokoll\r\n",
         {kSw, "out_dump_info('b')"},
         "parse_v: magic missing"},
        {"v followed by v",
         "v\r\nv\r\nVersion 7.05 12345 40 d t\r\n",
         {kSw, "out_dump_info('v')"},
         "parse_v: magic missing"},
        {"v followed by an empty line",
         "v\r\n\r\nVersion 7.05 12345 40 d t\r\n",
         {kSw, "out_dump_info('')"},
         "parse_v: magic missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        const Walk w = walk(row.dump);
        EXPECT_EQ(w.message, row.message);
        EXPECT_EQ(w.calls, row.calls);
    }
}

TEST(SectionSearch, VersionFaultEndsTheWalkBeforeAnyLaterSection) {
    // Every later section is there; the walk looks at none of them.
    const Dump complete = Dump()
                              .version("Version 7.0 12345 40 d t")
                              .hw("MSP430")
                              .status("OK")
                              .calibration({"garbage"})
                              .listing6(interval(0x0B) + count(42) + Bytes(3, 0xFF));
    // The text "7.0" has three characters, which the length check refuses. The calibration lines
    // hold garbage, so a walk that carried on would have had a chance to end with a different
    // message or with more calls.
    const Walk w = walk(complete);
    EXPECT_EQ(w.message, "parse_v: length of fw version is non-standard: 3");
    EXPECT_EQ(w.calls, (Calls{kSw, "out_dump_info('Version 7.0 12345 40 d t')"}));

    // A fault in the last line of the dump is reported as that fault, not
    // as the end of the dump that a further search would meet.
    EXPECT_EQ(walk(Dump().version("version 7.05")).message, "parse_v: magic missing");
}

TEST(SectionFallback, FirstSectionBIsReadAsVersion199) {
    // No "v" anywhere: the memory section is read from that same "b".
    const Bytes protocol = older_interval(0xF4) + count(60);
    const Walk w = walk(Dump().lines({"header of the host", "b not a section"}).listing5(protocol, "012345"));
    EXPECT_EQ(w.message, "");
    // With no version line the serial number comes from the listing, and so follows the
    // calibration tube. Version 1.99 uses the first built-in table with base 5696: 60 pulses in 60
    // s are the scaled rate 64, and 5696 x 64 / 655360 = 0.55625, which is 0.556249976 in single
    // precision.
    EXPECT_EQ(w.calls,
              (Calls{kSw, "out_dump_info('Version 1.99')", "out_dev_fw_version('1.99')", "out_dev_fw_tube('N/A')",
                     "out_dev_type('N/A')", "out_dump_date('N/A')", "out_dump_time('N/A')", "out_dev_hw_info('N/A')",
                     "out_dev_statc('N/A')", "out_dev_cal_tube('LND 712')", "out_dev_sn('012345')", "out_dev_ff('0')",
                     "out_valid_bytes(3)", "out_new_pi(60)", "out_pulses(60,60,60)", "out_dr(0.556249976)"}));
}

TEST(SectionFallback, TextReportOfADumpWithoutVersionSection) {
    const Report r = run_report(Dump().listing5(older_interval(0xF4) + count(60), "012345").text(), 1);
    EXPECT_EQ(r.status, 0);
    // The dump carries no date, and its one record is expected at 00:01:00 on 01.01.1970, 60 s
    // after the epoch. The rate shows as 0.556250 because the report prints six decimals.
    EXPECT_EQ(
        report_lines(r.text),
        (Calls{"$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $", "Dump info  : Version 1.99",
               "Device fw  : 1.99", "Tube in fw : N/A", "Device type: N/A", "Dump date  : N/A", "Dump time  : N/A",
               "CPU/HW info: N/A", "StatC      : N/A", "Tube in cal: LND 712", "Device S/N : 012345", "Flags      : 0",
               "Valid bytes: 3", "                      Protocol interval now 60 sec",
               "01.01.1970  00:01:00       60 pulses in      60s, dH/dt =    0.556250 uSv/h"}));
}

TEST(SectionHardware, ReadFromTheLineAfterHAbove70215) {
    struct Row {
        const char* shows;
        Dump dump;
        Calls tail;  // the calls after the version line's; "s" is searched next
        std::string message;
    };
    // Each row ends with the message for a dump that ran out, either in the search for "h" or in
    // the later one for "s". An "s" above the "h" line is used up by the search for "h", so it
    // cannot serve as the status section afterwards.
    const Row rows[] = {
        {"h and its line",
         Dump().version("Version 7.05 12345 40 d t").hw("MSP430 rev 3"),
         {"out_dev_hw_info('MSP430 rev 3')"},
         kEnd},
        {"lines before h are skipped",
         Dump().version("Version 7.05 12345 40 d t").lines({"x", "s", "y"}).hw("MSP430"),
         {"out_dev_hw_info('MSP430')"},
         kEnd},
        {"h with a blank, or after one, is no section line",
         Dump().version("Version 7.05 12345 40 d t").lines({"h ", "wrong", " h", "wrong too"}).hw("right"),
         {"out_dev_hw_info('right')"},
         kEnd},
        {"the line after h is taken unchanged, blanks and all",
         Dump().version("Version 7.05 12345 40 d t").hw("  CPU\tx  "),
         {"out_dev_hw_info('  CPU\tx  ')"},
         kEnd},
        {"the line after h may be a section letter",
         Dump().version("Version 7.05 12345 40 d t").hw("h"),
         {"out_dev_hw_info('h')"},
         kEnd},
        {"no h line", Dump().version("Version 7.05 12345 40 d t").lines({"s", "OK", "c"}), {}, kEnd},
        {"h as the last line", Dump().version("Version 7.05 12345 40 d t").line("h"), {}, kEnd},
        {"s before h: the search does not go back",
         Dump().version("Version 7.05 12345 40 d t").status("OK").hw("MSP430"),
         {"out_dev_hw_info('MSP430')"},
         kEnd},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        const Walk w = walk(row.dump);
        EXPECT_EQ(w.message, row.message);
        // A row with an empty tail thus demands that nothing at all follows the version line's
        // calls, not even a hardware item with "N/A".
        EXPECT_EQ(w.calls, join(join(Calls{kSw}, calls_705()), row.tail));
    }
}

TEST(SectionStatus, ReadFromTheLineAfterSAbove70225) {
    // 7.022 lies between the two thresholds: above 7.0215, so "h" is read, but below 7.0225, so
    // the status is "N/A" and the "s" line is passed over in the search for "c".
    const Walk at_7022 = walk(Dump().version("Version 7.022 12345 40 d t").hw("MSP430").status("not read"));
    EXPECT_EQ(at_7022.message, kEnd);  // the walk went on to search "c"
    ASSERT_GE(at_7022.calls.size(), 2u);
    EXPECT_EQ(Calls(at_7022.calls.end() - 2, at_7022.calls.end()),
              (Calls{"out_dev_hw_info('MSP430')", "out_dev_statc('N/A')"}));

    // The next version up, 7.023, is above 7.0225 as well and takes the status text from the
    // section.
    const Walk at_7023 = walk(Dump().version("Version 7.023 12345 40 d t").hw("MSP430").status("OK 12"));
    EXPECT_EQ(at_7023.message, kEnd);
    EXPECT_EQ(Calls(at_7023.calls.end() - 2, at_7023.calls.end()),
              (Calls{"out_dev_hw_info('MSP430')", "out_dev_statc('OK 12')"}));

    // "s" missing, or last: the walk ends without a status call.
    for (const Dump& d : {Dump().version("Version 7.05 12345 40 d t").hw("MSP430").line("c"),
                          Dump().version("Version 7.05 12345 40 d t").hw("MSP430").line("s")}) {
        // In the first dump the search for "s" runs past "c" to the end; in the second "s" is
        // found but no line follows it.
        const Walk w = walk(d);
        EXPECT_EQ(w.message, kEnd);
        EXPECT_EQ(w.calls.back(), "out_dev_hw_info('MSP430')");
    }
}

TEST(SectionHardware, ReportedExactlyOnceInEveryFirmwareRange) {
    struct Row {
        const char* line;
        const char* hw;
    };
    // Each dump also gets an "h" section with the text "section". Firmware that must not read it
    // would betray itself by that text or by a second call.
    const Row rows[] = {
        {"Version 6.01", "N/A"},
        {"Version 6.50 12345 40 d t", "N/A"},
        {"Version 6.95 field3 12345 40 d t", "field3"},
        {"Version 7.021 field3 12345 40 d t", "field3"},
        {"Version 7.022 12345 40 d t", "section"},
        {"Version 7.10 12345 40 d t", "section"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const Walk w = walk(Dump().version(row.line).hw("section").status("OK"));
        int count = 0;
        // rfind with position 0 can match only at the start of the string, so this counts calls by
        // their prefix whatever their argument.
        for (const auto& c : w.calls) count += c.rfind("out_dev_hw_info(", 0) == 0 ? 1 : 0;
        EXPECT_EQ(count, 1);
        // The count says nothing about the value, so the exact call is looked for as well.
        EXPECT_NE(std::find(w.calls.begin(), w.calls.end(), std::string("out_dev_hw_info('") + row.hw + "')"),
                  w.calls.end());
    }
}

TEST(SectionOrder, OldFirmwareGoesFromTheVersionLineStraightToB) {
    // 6.01 reads no "h", "s" or "c"; its version line has no size, so the
    // memory section holds no bytes and the walk ends after it.
    const Walk w = walk(Dump()
                            .version("Version 6.01 12345 40 d t")
                            .hw("not read")
                            .status("not read")
                            .calibration({"not a calibration header"})
                            .line("b")
                            .line("MIRVALDETIX Protokoll"));
    EXPECT_EQ(w.message, "");
    // The "not a calibration header" line would end the walk with a calibration fault if it were
    // read. The tube "LND 712" therefore comes from the built-in table, and the fields 12345, 40,
    // d and t leave no trace except in the info line.
    EXPECT_EQ(w.calls, (Calls{kSw, "out_dump_info('Version 6.01 12345 40 d t')", "out_dev_fw_version('6.01')",
                              "out_dev_fw_tube('N/A')", "out_dev_type('N/A')", "out_dump_date('N/A')",
                              "out_dump_time('N/A')", "out_dev_hw_info('N/A')", "out_dev_statc('N/A')",
                              "out_dev_cal_tube('LND 712')", "out_valid_bytes(0)"}));
}

TEST(SectionOrder, NewestFirmwareWalksEverySectionToTheEnd) {
    const Bytes all_flags = flags(kRateOverflow | kDoseAlarm | kRateAlarm);
    // Two bytes of interval, two of count and three flag bytes make 7, which must agree with the
    // size field of the version line; 7 is also the smallest size that field accepts.
    const Bytes protocol = interval(0x0B) + count(42) + flags(kRateAlarm) + all_flags + all_flags;
    const Walk w = walk(Dump()
                            .version("Version 7.05Cb03 12345 7 01.01.2021 10:00:00")
                            .hw("MSP430")
                            .status("OK")
                            .calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", "FFFFFFFF200300FF4600"})
                            .listing6(protocol));
    EXPECT_EQ(w.message, "");
    // Sixteen calls are needed because entry 15 is read below, after the first fifteen have been
    // compared.
    ASSERT_GE(w.calls.size(), 16u);
    EXPECT_EQ(Calls(w.calls.begin(), w.calls.begin() + 15),
              (Calls{kSw, "out_dump_info('Version 7.05Cb03 12345 7 01.01.2021 10:00:00')",
                     "out_dev_fw_version('7.05Cb03')", "out_dev_fw_tube('ZP 1401')", "out_dev_type('Batt')",
                     "out_dev_ff('3')", "out_dev_sn('12345')", "out_dump_date('01.01.2021')",
                     "out_dump_time('10:00:00')", "out_dev_hw_info('MSP430')", "out_dev_statc('OK')",
                     "out_dev_cal_tube('ZP 1401')", "out_valid_bytes(7)", "out_new_pi(60)", "out_pulses(60,42,60)"}));
    // Only the prefix is compared, so the test fixes the place of the rate call and not its value.
    EXPECT_EQ(w.calls[15].rfind("out_dr(", 0), 0u) << w.calls[15];
}

TEST(SectionOrder, ErrorLineFollowsTheItemsReportedSoFar) {
    const Report r = run_report(Dump().version("Version 7.05Lb03 6239 40 01.01.2021 10:00:00").text(), 1);
    EXPECT_EQ(r.status, 1);
    // Serial number 6239 is one below the plausible range, so "data error 1,0" stands directly
    // before it without ending the walk. The missing "h" section does end it, which gives the last
    // line and status 1. No valid bytes are listed, as the memory section was not reached.
    EXPECT_EQ(
        report_lines(r.text),
        (Calls{"$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $",
               "Dump info  : Version 7.05Lb03 6239 40 01.01.2021 10:00:00", "Device fw  : 7.05Lb03",
               "Tube in fw : LND 712", "Device type: Batt", "Flags      : 3", "data error 1,0", "Device S/N : 6239",
               "Dump date  : 01.01.2021", "Dump time  : 10:00:00", "Error: end of dump reached"}));
}

}  // namespace
}  // namespace mvprot::test
