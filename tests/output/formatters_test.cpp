// The record formatters behind the 23 slots of of_s: the exact text of
// every slot in the text and the CSV layout, the row and interval counters,
// and the timestamp text of timed lines.
#include <gtest/gtest.h>

#include <limits>

#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "UnmanagedWrap/decoder/mvprotparse.h"
#include "UnmanagedWrap/output/output.h"
#include "UnmanagedWrap/util/util.h"
#include "mvprot/report.h"

namespace mvprot {
namespace {

// Ten minutes after midnight leaves room for short interval sums that stay on the same day: 1200
// seconds later is 00:30:00. kTs and kTsCsv below are this time's text, so all three must change
// together.
constexpr std::int64_t k20210101_0010 = 1609459800;  // 01.01.2021 00:10:00 UTC

// reset_output needs a callback. The tests here read the sink's buffer directly and do not call
// hand_over_output, so this one has nothing to collect.
std::int32_t ignore(const char*) { return 0; }

// What one emit run leaves in the sink. The values are copies, because the next run resets the
// same sink; this lets a test hold the results of two runs and compare them.
struct Emitted {
    std::string text;
    std::int32_t rows;
    std::int32_t interval;
};

// Runs calls against freshly filled formatters in one report type, with the
// counters preset so that a formatter that touches them shows it.
Emitted emit(std::int32_t report_type, const std::function<void(const of_s&)>& calls, std::int32_t rows_before = 5,
             std::int32_t interval_before = 7) {
    // The table starts zeroed, so a slot that fill_formatters missed would be null, not an
    // indeterminate pointer.
    of_s table{};
    fill_formatters(&table);
    reset_output(ignore, report_type);
    AddToOutput("");  // the reset leaves the old text: start from an empty one
    // The presets must follow reset_output, which sets both counters to zero, and must precede the
    // calls. With 5 and 7 in place, a formatter that resets a counter shows up as clearly as one
    // that adds to it.
    sink().ncheckedRowCount = rows_before;
    sink().ncheckedInterval = interval_before;
    calls(table);
    // The text is read up to its first zero, so comparing its length with TmpOutIndex catches both
    // a zero inside the text and a write position that has run ahead of it.
    const std::string text = sink().cTmpOutArr;
    EXPECT_EQ(sink().TmpOutIndex, text.size()) << "write position on the terminating zero";
    return {text, sink().ncheckedRowCount, sink().ncheckedInterval};
}

// One sequence of formatter calls with its expected result in both layouts. The Slots tests run
// each entry under report types 1, 0 and 3.
struct SlotCase {
    const char* name;
    // It takes the whole table, so one case can call several slots in order, as data_row does with
    // out_pulses and out_dr.
    std::function<void(const of_s&)> calls;
    std::string text;            // report types 1 and 3
    std::string csv;             // report type 0
    // In these cases a row is counted by out_dr, for a rate that is zero or above. out_pulses
    // alone adds nothing, and neither does a rate of -1 or NaN.
    int rows_added;              // in both layouts
    // A 7 here means that the counter must stay untouched. Only the out_new_pi cases expect
    // another value, and there it is the argument of the last call.
    std::int32_t text_interval;  // interval counter after the text layout (preset 7)
};

// The text form ends in one space and the CSV form in a semicolon, so the expected lines below add
// only what follows the time.
const std::string kTs = "01.01.2021  00:10:00 ";
const std::string kTsCsv = "01.01.2021;00:10:00;";

// A CSV message stands in the sixth column: untimed lines start with five semicolons, while timed
// ones get two from the time text and add three. An empty csv string means that the slot writes
// nothing in that layout. In the text layout counts are padded to seven places and rates to
// eleven, and longer values widen the line instead of being cut: 9999999 fills its places,
// 12345678 takes one more. out_oob_pi prints start plus interval, so 00:10:00 and 1200 seconds
// give 00:30:00.
const SlotCase kSlots[] = {
    {"sw_version", [](const of_s& t) { t.out_sw_version(rcsid); },
     "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $\r\n", "", 0, 7},
    {"bad_data_timestamp_kind", [](const of_s& t) { t.out_bad_data(BD_TIME, 1); }, "data error 2,1\r\n",
     ";;;;;data error 2,1\r\n", 0, 7},
    {"bad_data_serial_kind", [](const of_s& t) { t.out_bad_data(BD_SN, 0); }, "data error 1,0\r\n",
     ";;;;;data error 1,0\r\n", 0, 7},
    {"bad_data_kind_printed_unsigned", [](const of_s& t) { t.out_bad_data(static_cast<BD_E>(-1), 255); },
     "data error 4294967295,255\r\n", ";;;;;data error 4294967295,255\r\n", 0, 7},
    {"dump_info", [](const of_s& t) { t.out_dump_info("Version 7.10Cb03 12345 23 01.01.2021 10:00:00"); },
     "Dump info  : Version 7.10Cb03 12345 23 01.01.2021 10:00:00\r\n", "", 0, 7},
    {"dev_fw_version", [](const of_s& t) { t.out_dev_fw_version("7.10Cb03"); }, "Device fw  : 7.10Cb03\r\n", "", 0, 7},
    {"dev_fw_tube", [](const of_s& t) { t.out_dev_fw_tube("ZP 1401"); }, "Tube in fw : ZP 1401\r\n", "", 0, 7},
    {"dev_type", [](const of_s& t) { t.out_dev_type("N/A"); }, "Device type: N/A\r\n", "", 0, 7},
    {"dev_ff", [](const of_s& t) { t.out_dev_ff("3"); }, "Flags      : 3\r\n", "", 0, 7},
    {"dev_sn", [](const of_s& t) { t.out_dev_sn("012345"); }, "Device S/N : 012345\r\n", "", 0, 7},
    {"dump_date", [](const of_s& t) { t.out_dump_date("01.01.2021"); }, "Dump date  : 01.01.2021\r\n", "", 0, 7},
    {"dump_time", [](const of_s& t) { t.out_dump_time("10:00:00"); }, "Dump time  : 10:00:00\r\n", "", 0, 7},
    {"dev_hw_info", [](const of_s& t) { t.out_dev_hw_info("MSP430F149"); }, "CPU/HW info: MSP430F149\r\n", "", 0, 7},
    {"dev_statc", [](const of_s& t) { t.out_dev_statc("StatC 00"); }, "StatC      : StatC 00\r\n", "", 0, 7},
    {"dev_cal_tube", [](const of_s& t) { t.out_dev_cal_tube("LND 712"); }, "Tube in cal: LND 712\r\n", "", 0, 7},
    {"valid_bytes", [](const of_s& t) { t.out_valid_bytes(65535); }, "Valid bytes: 65535\r\n", "", 0, 7},
    {"dr_ov", [](const of_s& t) { t.out_dr_ov(); }, "\t\t      dH/dt overflowed\r\n", ";;;;;dH/dt overflowed\r\n", 0,
     7},
    {"d_alarm", [](const of_s& t) { t.out_d_alarm(); }, "\t\t      H alarm fired\r\n", ";;;;;H alarm fired\r\n", 0, 7},
    {"dr_alarm", [](const of_s& t) { t.out_dr_alarm(); }, "\t\t      dH/dt alarm fired\r\n",
     ";;;;;dH/dt alarm fired\r\n", 0, 7},
    {"oob_pi_shows_the_end_of_the_interval", [](const of_s& t) { t.out_oob_pi(k20210101_0010, 1200); },
     "01.01.2021  00:30:00  OOB protocol interval of 1200 sec\r\n",
     "01.01.2021;00:30:00;;;;OOB protocol interval of 1200 sec\r\n", 0, 7},
    {"oob_pi_end_beyond_the_last_time", [](const of_s& t) { t.out_oob_pi(INT64_MAX - 10, 600); },
     "(ts conversion failed!!) OOB protocol interval of 600 sec\r\n",
     "(ts conversion failed!!);;;;;OOB protocol interval of 600 sec\r\n", 0, 7},
    {"new_pi", [](const of_s& t) { t.out_new_pi(600); }, "                      Protocol interval now 600 sec\r\n", "",
     0, 600},
    {"new_pi_largest", [](const of_s& t) { t.out_new_pi(604800); },
     "                      Protocol interval now 604800 sec\r\n", "", 0, 604800},
    {"new_pi_zero_stops_the_protocol", [](const of_s& t) { t.out_new_pi(0); },
     "                      Protocol has been stopped\r\n", "", 0, 0},
    {"new_pi_then_stop",
     [](const of_s& t) {
         // Both lines are written, but the interval counter keeps only the last value: it goes
         // from 7 to 60 and then to 0.
         t.out_new_pi(60);
         t.out_new_pi(0);
     },
     "                      Protocol interval now 60 sec\r\n                      Protocol has been stopped\r\n", "", 0,
     0},
    {"ts", [](const of_s& t) { t.out_ts(k20210101_0010); }, kTs + " New timestamp\r\n", kTsCsv + ";;;New timestamp\r\n",
     0, 7},
    {"ts_that_cannot_be_converted", [](const of_s& t) { t.out_ts(INT64_MAX); },
     "(ts conversion failed!!) New timestamp\r\n", "(ts conversion failed!!);;;;;New timestamp\r\n", 0, 7},
    {"cds_changed", [](const of_s& t) { t.out_cds_changed(1); }, "\t\t      CDS changed: 1\r\n",
     ";;;;;CDS changed: 1\r\n", 0, 7},
    {"cds_changed_255", [](const of_s& t) { t.out_cds_changed(255); }, "\t\t      CDS changed: 255\r\n",
     ";;;;;CDS changed: 255\r\n", 0, 7},
    {"pulses_without_rate_has_no_line_end", [](const of_s& t) { t.out_pulses(k20210101_0010, 42, 600); },
     kTs + "      42 pulses in     600s", kTsCsv + "42;600;", 0, 7},
    {"data_row",
     [](const of_s& t) {
         // The order matters: out_pulses writes the time and the counts and leaves the line open,
         // and out_dr adds the rate and the line end. Only the second call moves the row counter,
         // from 5 to 6.
         t.out_pulses(k20210101_0010, 42, 600);
         t.out_dr(0.084f);
     },
     "01.01.2021  00:10:00       42 pulses in     600s, dH/dt =    0.084000 uSv/h\r\n",
     "01.01.2021;00:10:00;42;600;0.084000;\r\n", 1, 7},
    {"rate_zero_is_counted", [](const of_s& t) { t.out_dr(0.0f); }, ", dH/dt =    0.000000 uSv/h\r\n", "0.000000;\r\n",
     1, 7},
    {"rate_minus_one_is_nan_and_not_counted", [](const of_s& t) { t.out_dr(-1.0f); }, ", dH/dt = NaN\r\n", "NaN;\r\n",
     0, 7},
    {"rate_nan_is_printed_by_the_c_library_and_not_counted",
     [](const of_s& t) { t.out_dr(std::numeric_limits<float>::quiet_NaN()); }, ", dH/dt =         nan uSv/h\r\n",
     "nan;\r\n", 0, 7},
    {"rate_negative_zero_is_not_below_zero", [](const of_s& t) { t.out_dr(-0.0f); }, ", dH/dt =   -0.000000 uSv/h\r\n",
     "-0.000000;\r\n", 1, 7},
    {"rate_is_widened_before_printing", [](const of_s& t) { t.out_dr(0.1f); }, ", dH/dt =    0.100000 uSv/h\r\n",
     "0.100000;\r\n", 1, 7},
    {"rate_beyond_eleven_places_widens", [](const of_s& t) { t.out_dr(123456.5f); },
     ", dH/dt = 123456.500000 uSv/h\r\n", "123456.500000;\r\n", 1, 7},
    {"eight_digit_counts_widen_the_row", [](const of_s& t) { t.out_pulses(k20210101_0010, 12345678, 10000000); },
     kTs + " 12345678 pulses in 10000000s", kTsCsv + "12345678;10000000;", 0, 7},
    {"largest_counts", [](const of_s& t) { t.out_pulses(k20210101_0010, UINT64_MAX, UINT32_MAX); },
     kTs + " 18446744073709551615 pulses in 4294967295s", kTsCsv + "18446744073709551615;4294967295;", 0, 7},
    {"seven_digit_counts_fill_the_places", [](const of_s& t) { t.out_pulses(k20210101_0010, 9999999, 1); },
     kTs + " 9999999 pulses in       1s", kTsCsv + "9999999;1;", 0, 7},
    {"pulses_at_an_unconvertible_time", [](const of_s& t) { t.out_pulses(INT64_MIN, 1, 60); },
     "(ts conversion failed!!)       1 pulses in      60s", "(ts conversion failed!!);;1;60;", 0, 7},
};

// Test names in CTest show the case name, not the bytes of the case.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

// Parameterized over kSlots, so every test below runs once for each entry.
class Slots : public testing::TestWithParam<SlotCase> {};

// Report type 1 with emit's presets: data_row must end at 5 + 1 = 6 rows, and new_pi must replace
// the interval 7 with 600.
TEST_P(Slots, TextLayout) {
    const SlotCase& c = GetParam();
    const Emitted e = emit(1, c.calls);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.rows, 5 + c.rows_added);
    EXPECT_EQ(e.interval, c.text_interval);
}

// Report type 0. Rows are counted as in the text layout even though the line differs, while
// out_new_pi writes no text and leaves the preset 7.
TEST_P(Slots, CsvLayout) {
    const SlotCase& c = GetParam();
    const Emitted e = emit(0, c.calls);
    EXPECT_EQ(e.text, c.csv);
    EXPECT_EQ(e.rows, 5 + c.rows_added);
    EXPECT_EQ(e.interval, 7) << "the CSV layout never touches the interval counter";
}

// Type 3 is compared with a fresh type 1 run, not with the table. TextLayout already ties type 1
// to the expected strings, so equality here carries them over to the pre-check.
TEST_P(Slots, PreCheckWritesTheTextLayout) {
    const SlotCase& c = GetParam();
    const Emitted text = emit(1, c.calls);
    const Emitted check = emit(3, c.calls);
    EXPECT_EQ(check.text, text.text);
    EXPECT_EQ(check.rows, text.rows);
    EXPECT_EQ(check.interval, text.interval);
}

// The case name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Formatters, Slots, testing::ValuesIn(kSlots),
                         [](const testing::TestParamInfo<SlotCase>& i) { return std::string(i.param.name); });

// Reads the table as a plain array of 23 pointers, which works only while of_s holds nothing but
// pointer-sized slots. The static_assert stops the build when a slot is added or removed; the loop
// bound must then change with it.
TEST(FilledTable, EverySlotHoldsAFormatter) {
    of_s table{};
    fill_formatters(&table);
    const auto* slots = reinterpret_cast<const void* const*>(&table);
    static_assert(sizeof(of_s) == 23 * sizeof(void*), "23 slots and nothing else");
    for (int i = 0; i < 23; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

// The presets are 0 here, so the results are plain totals. Of the three rates, 0.0 and 0.5 count
// and -1 does not, which gives 2 rows. The interval follows out_new_pi from 60 to 600 in types 1
// and 3 and stays 0 in type 0.
TEST(FormatterCounters, RowsAndIntervalOverAWholeSequence) {
    const auto sequence = [](const of_s& t) {
        t.out_new_pi(60);
        t.out_pulses(k20210101_0010, 5, 60);
        t.out_dr(0.0f);
        t.out_pulses(k20210101_0010 + 60, 6, 60);
        t.out_dr(-1.0f);
        t.out_pulses(k20210101_0010 + 120, 7, 60);
        t.out_dr(0.5f);
        t.out_new_pi(600);
    };
    for (std::int32_t type : {0, 1, 3}) {
        const Emitted e = emit(type, sequence, 0, 0);
        EXPECT_EQ(e.rows, 2) << "type " << type << ": the NaN row is not counted";
        EXPECT_EQ(e.interval, type == 0 ? 0 : 600) << "type " << type;
    }
}

// Rows and timed lines follow each other across runs, layouts and values in
// one thread; every line must be what its own arguments and layout give.
TEST(LinesInSequence, EachLineFollowsItsOwnLayoutAndValues) {
    // One run: a report type, the calls made in it and the full text expected. The order of the
    // steps is part of the test, because the same time comes back under another layout directly
    // after it was printed, so text kept from the step before would show.
    struct Step {
        std::int32_t type;
        std::function<void(const of_s&)> calls;
        std::string expected;
    };
    // 2021 has 365 days, so 365 * day after the base time is 01.01.2022 at the same time of day.
    constexpr std::int64_t day = 86400;
    const Step steps[] = {
        {1,
         [](const of_s& t) {
             t.out_pulses(k20210101_0010, 42, 600);
             t.out_dr(0.084f);
         },
         "01.01.2021  00:10:00       42 pulses in     600s, dH/dt =    0.084000 uSv/h\r\n"},
        {0,
         [](const of_s& t) {
             t.out_pulses(k20210101_0010, 42, 600);
             t.out_dr(0.084f);
         },
         "01.01.2021;00:10:00;42;600;0.084000;\r\n"},
        {3,
         [](const of_s& t) {
             t.out_pulses(k20210101_0010, 42, 600);
             t.out_dr(0.084f);
         },
         "01.01.2021  00:10:00       42 pulses in     600s, dH/dt =    0.084000 uSv/h\r\n"},
        {1,
         [](const of_s& t) {
             // The times are 60, 120 and 720 seconds after 00:10:00, so the lines must show
             // 00:11:00, 00:12:00 and 00:22:00.
             t.out_pulses(k20210101_0010 + 60, 1, 60);
             t.out_dr(-1.0f);
             t.out_pulses(k20210101_0010 + 120, 2, 60);
             t.out_dr(-1.0f);
             t.out_pulses(k20210101_0010 + 720, 3, 600);
             t.out_dr(-1.0f);
         },
         "01.01.2021  00:11:00        1 pulses in      60s, dH/dt = NaN\r\n"
         "01.01.2021  00:12:00        2 pulses in      60s, dH/dt = NaN\r\n"
         "01.01.2021  00:22:00        3 pulses in     600s, dH/dt = NaN\r\n"},
        {0,
         [](const of_s& t) {
             t.out_pulses(k20210101_0010, 7, 60);
             t.out_dr(-1.0f);
             t.out_pulses(k20210101_0010 + day, 8, 60);
             t.out_dr(-1.0f);
             t.out_ts(k20210101_0010 + 365 * day);
             // A time that cannot be converted stands between two equal ones. The line after it
             // must show the full date again, not the failure text.
             t.out_ts(INT64_MAX);
             t.out_ts(k20210101_0010 + 365 * day);
         },
         "01.01.2021;00:10:00;7;60;NaN;\r\n"
         "02.01.2021;00:10:00;8;60;NaN;\r\n"
         "01.01.2022;00:10:00;;;;New timestamp\r\n"
         "(ts conversion failed!!);;;;;New timestamp\r\n"
         "01.01.2022;00:10:00;;;;New timestamp\r\n"},
        {1,
         [](const of_s& t) {
             t.out_ts(k20210101_0010 + 365 * day);
             // out_oob_pi adds the 600 seconds itself, while out_pulses below is given the sum
             // already. Both lines must therefore read 00:20:00.
             t.out_oob_pi(k20210101_0010 + 365 * day, 600);
             t.out_pulses(k20210101_0010 + 365 * day + 600, 9, 600);
             t.out_dr(0.0f);
             // Time jumps back to the epoch here, so the output must not rely on rising times.
             t.out_ts(0);
         },
         "01.01.2022  00:10:00  New timestamp\r\n"
         "01.01.2022  00:20:00  OOB protocol interval of 600 sec\r\n"
         "01.01.2022  00:20:00        9 pulses in     600s, dH/dt =    0.000000 uSv/h\r\n"
         "01.01.1970  00:00:00  New timestamp\r\n"},
        {0,
         [](const of_s& t) {
             // The first second of year 10000, then the second before it. The five-digit year
             // still fits in CSV, and the next line must return to four digits with nothing left
             // over.
             t.out_ts(253402300800);
             t.out_ts(253402300799);
         },
         "01.01.10000;00:00:00;;;;New timestamp\r\n31.12.9999;23:59:59;;;;New timestamp\r\n"},
        {1,
         [](const of_s& t) {
             // The same two times in the text layout, where the extra separator space makes the
             // five-digit year too long. The failure must not spill over into the second line.
             t.out_ts(253402300800);
             t.out_ts(253402300799);
         },
         "(ts conversion failed!!) New timestamp\r\n31.12.9999  23:59:59  New timestamp\r\n"},
    };
    int n = 0;
    for (const Step& step : steps) {
        // emit resets the sink with the step's own type, so each expected string holds the text of
        // that step alone.
        EXPECT_EQ(emit(step.type, step.calls).text, step.expected) << "step " << n;
        ++n;
    }
}

// ------------------------------------------------------------------ tsc

TEST(Tsc, DateAndTimeTextInBothLayouts) {
    // One time with its expected text in both layouts; the text column also serves the pre-check.
    struct Case {
        const char* name;
        std::int64_t ts;
        const char* text;
        const char* csv;
    };
    // tm_year counts from 1900 and a zero tm_mon is January, but days of the month start at 1, so
    // tm_mday has to be set. The result is midnight UTC on 1 January.
    std::tm y10000{};
    y10000.tm_year = 10000 - 1900;
    y10000.tm_mday = 1;
    const std::int64_t year_10000 = mkgmtime(&y10000);
    std::tm y100000{};
    y100000.tm_year = 100000 - 1900;
    y100000.tm_mday = 1;
    const std::int64_t year_100000 = mkgmtime(&y100000);

    // In these cases a time text of 21 characters fits and one of 22 does not. Year 9999 takes 21
    // in the text layout. Year 10000 takes 22 there but 21 in CSV, which has one separator less,
    // and year 100000 takes 22 in CSV too. The CSV failure text ends in two semicolons to keep the
    // date and time columns.
    const Case cases[] = {
        {"interval end", k20210101_0010, "01.01.2021  00:10:00 ", "01.01.2021;00:10:00;"},
        {"epoch", 0, "01.01.1970  00:00:00 ", "01.01.1970;00:00:00;"},
        {"leading zeros in every field", 951782405 + 3600 * 9 + 60 * 8, "29.02.2000  09:08:05 ",
         "29.02.2000;09:08:05;"},
        {"last second of year 9999", 253402300799, "31.12.9999  23:59:59 ", "31.12.9999;23:59:59;"},
        {"year 10000 fits the CSV text only", year_10000, "(ts conversion failed!!)", "01.01.10000;00:00:00;"},
        {"year 100000 fits neither", year_100000, "(ts conversion failed!!)", "(ts conversion failed!!);;"},
        {"a time gmtime cannot break down", INT64_MAX, "(ts conversion failed!!)", "(ts conversion failed!!);;"},
        {"the smallest time", INT64_MIN, "(ts conversion failed!!)", "(ts conversion failed!!);;"},
    };
    for (const Case& c : cases) {
        // tsc takes no layout argument and follows the report type of the last reset_output, so a
        // reset has to come before each check.
        reset_output(ignore, 1);
        EXPECT_STREQ(tsc(c.ts), c.text) << c.name;
        reset_output(ignore, 3);
        EXPECT_STREQ(tsc(c.ts), c.text) << c.name << " (pre-check)";
        reset_output(ignore, 0);
        EXPECT_STREQ(tsc(c.ts), c.csv) << c.name << " (CSV)";
    }
}

// tsc returns a pointer to a buffer it uses again, so a caller that needs two times at once must
// copy the first text before asking for the second. After the second call, first reads as the 2021
// time too.
TEST(Tsc, ResultStaysValidUntilTheNextCall) {
    reset_output(ignore, 1);
    const char* first = tsc(0);
    EXPECT_STREQ(first, "01.01.1970  00:00:00 ");
    const char* second = tsc(k20210101_0010);
    // Both are const char*, so this compares addresses, not characters.
    EXPECT_EQ(first, second) << "one buffer";
    EXPECT_STREQ(first, "01.01.2021  00:10:00 ");
}

// --------------------------------------------------------- long lines

TEST(LongLines, InfoLineIsCutTo125CharactersAndKeepsItsLineEnd) {
    // A value and how much of it must survive once the label and the line end have taken their
    // share.
    struct Case {
        const char* name;
        std::size_t value_length;
        std::size_t kept;  // characters of the value in the line
    };
    // "Dump info  : " is 13 characters; 13 + 112 + "\r\n" is 127.
    const Case cases[] = {
        {"value of 112 characters fills the line exactly", 112, 112},
        {"value of 113 characters is cut", 113, 112},
        {"version line of 122 characters is cut", kMaxLineChars, 112},
    };
    for (const Case& c : cases) {
        std::string value;
        // Running letters, not one repeated character, make the comparison notice a value cut from
        // the wrong end or with a piece missing.
        for (std::size_t i = 0; i < c.value_length; ++i) value += static_cast<char>('a' + i % 26);
        // The second line shows that the write position is right after a cut: it must begin
        // directly behind the line end of the first.
        const Emitted e = emit(1, [&](const of_s& t) {
            t.out_dump_info(value.c_str());
            t.out_dev_fw_version("7.10Cb03");
        });
        EXPECT_EQ(e.text, "Dump info  : " + value.substr(0, c.kept) + "\r\nDevice fw  : 7.10Cb03\r\n") << c.name;
        EXPECT_EQ(emit(0, [&](const of_s& t) { t.out_dump_info(value.c_str()); }).text, "") << c.name;
    }
}

// Calls the twelve slots that take a single string with a value longer than any line can hold.
TEST(LongLines, EveryTextSlotCutsTheSameWay) {
    const std::string value(200, 'q');
    using Slot = void (*)(const char*);
    of_s table{};
    fill_formatters(&table);
    const Slot slots[] = {table.out_sw_version,  table.out_dump_info, table.out_dev_fw_version,
                          table.out_dev_fw_tube, table.out_dev_type,  table.out_dev_ff,
                          table.out_dev_sn,      table.out_dump_date, table.out_dump_time,
                          table.out_dev_hw_info, table.out_dev_statc, table.out_dev_cal_tube};
    for (Slot s : slots) {
        // The lambda ignores emit's table, because the pointers were taken from the one filled
        // above. The formatters write to the shared sink, so emit still sees their text.
        const Emitted e = emit(1, [&](const of_s&) { s(value.c_str()); });
        // The labels differ in length, and out_sw_version has none, but the total must not: 125
        // characters of label and value plus the two of the line end.
        EXPECT_EQ(e.text.size(), 127u);
        EXPECT_EQ(e.text.substr(125), "\r\n");
    }
}

}  // namespace
}  // namespace mvprot
