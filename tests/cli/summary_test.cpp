// The summary: figures of small dumps worked out by hand, the statistics on
// hand-made interval lists, and the JSON form (valid JSON, the same figures,
// null for what the dump does not hold).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "cli/html/html.h"
#include "cli/summary/summary.h"
#include "cli/text/escape.h"
#include "mvprot/records.h"
#include "mvprot/report.h"
#include "support/dump_builder.h"
#include "support/json_check.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

using cli::Summary;

std::string dump_of(const Bytes& protocol) { return dump_710(protocol).text(); }

// Six intervals from 2021-01-01 00:00:00 on: three of 60 s (5, 6, 7
// pulses), an out-of-band one of 120 s (80 pulses) after the flags
// overflow + dose alarm (FB) and dose-rate alarm (FC), then 7 pulses under
// calibration set 1, which has no items, so that interval has no rate, and
// 3 pulses back under set 0.
Bytes six_intervals() {
    return interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(5) + count(6) + count(7) +
           flags(kRateOverflow | kDoseAlarm) + flags(kRateAlarm) + oob(120) + count(80) + cds(1) + count(7) + cds(0) +
           count(3);
}

// The rates the CSV report prints for a dump, in protocol order.
std::vector<double> printed_rates(const std::string& dump) {
    std::vector<double> rates;
    for (const std::string& line : report_lines(run_report(dump, 0).text)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (std::size_t p; (p = line.find(';', start)) != std::string::npos; start = p + 1)
            f.push_back(line.substr(start, p - start));
        if (f.size() == 5 && !f[2].empty() && f[2] != "puls" && f[4] != "NaN")
            rates.push_back(std::strtod(f[4].c_str(), nullptr));
    }
    return rates;
}

TEST(SummaryOfADump, CountsTimesAndPulsesWorkedOutByHand) {
    const std::string dump = dump_of(six_intervals());
    const Records& c = read_records(dump.c_str());
    const Summary s = cli::summarise(c);
    EXPECT_EQ(c.status, 0) << c.message;
    EXPECT_EQ(c.message, "");
    EXPECT_STREQ(c.device.firmware.text, "7.10Cb03");
    EXPECT_STREQ(c.device.fw_tube.text, "ZP 1401");
    EXPECT_STREQ(c.device.serial.text, "12345");
    EXPECT_STREQ(c.device.dump_date.text, "01.01.2021");
    EXPECT_STREQ(c.device.dump_time.text, "10:00:00");
    EXPECT_TRUE(c.device.valid_bytes_known);
    EXPECT_EQ(c.device.valid_bytes, six_intervals().size());

    EXPECT_EQ(s.intervals, 6u);
    EXPECT_EQ(cli::iso_time(s.first_end), "2021-01-01T00:01:00Z");
    // 00:03 + 120 s + 60 s + 60 s.
    EXPECT_EQ(cli::iso_time(s.last_end), "2021-01-01T00:07:00Z");
    EXPECT_EQ(s.total_pulses, 5u + 6 + 7 + 80 + 7 + 3);
    EXPECT_EQ(s.rate.count, 5u);
    EXPECT_EQ(s.events[EventKind::kOverflow], 1u);
    EXPECT_EQ(s.events[EventKind::kDoseAlarm], 1u);
    EXPECT_EQ(s.events[EventKind::kDoseRateAlarm], 1u);
    EXPECT_EQ(s.events[EventKind::kIntervalChange], 1u);
    EXPECT_EQ(s.events[EventKind::kOutOfBand], 1u);
    EXPECT_EQ(s.events[EventKind::kTimestamp], 1u);
    EXPECT_EQ(s.events[EventKind::kCalibrationSet], 2u);
    EXPECT_EQ(s.events[EventKind::kDataError], 0u);
}

TEST(SummaryOfADump, RateFiguresAgreeWithTheRatesOfTheReport) {
    const std::string dump = dump_of(six_intervals());
    const std::vector<double> r = printed_rates(dump);
    ASSERT_EQ(r.size(), 5u);
    const Summary s = cli::summarise(read_records(dump.c_str()));
    // The report prints six decimals: the figures agree to that.
    double sum = 0, dose = 0;
    const double hours[5] = {60 / 3600.0, 60 / 3600.0, 60 / 3600.0, 120 / 3600.0, 60 / 3600.0};
    for (std::size_t i = 0; i < r.size(); ++i) {
        sum += r[i];
        dose += r[i] * hours[i];
    }
    std::vector<double> sorted = r;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(s.rate.interval_mean, sum / 5, 1e-6);
    EXPECT_NEAR(s.rate.mean, dose / (360 / 3600.0), 1e-6) << "the dose over the time with a rate";
    EXPECT_NEAR(s.rate.min, sorted.front(), 1e-6);
    EXPECT_NEAR(s.rate.max, sorted.back(), 1e-6);
    EXPECT_NEAR(s.rate.median, sorted[2], 1e-6);
    EXPECT_NEAR(s.rate.total_dose, dose, 1e-6);
    // The 80 pulses in 120 s are the highest rate, ending at 00:05.
    EXPECT_EQ(cli::iso_time(s.rate.max_time), "2021-01-01T00:05:00Z");
    // As many rates as the pre-check counts rows.
    EXPECT_EQ(static_cast<std::int32_t>(s.rate.count), run_report(dump, 3).rows);
}

TEST(SummaryOfADump, StoppedDumpKeepsWhatWasDecodedAndTheMessage) {
    // A count word cut after its first byte.
    const std::string dump =
        dump_of(interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(5) + count(6) + Bytes{0x00});
    const Records& c = read_records(dump.c_str());
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.message, "parse_prot: premature eop (no vn, v = 00)");
    const Summary s = cli::summarise(c);
    EXPECT_EQ(s.intervals, 2u);
    EXPECT_EQ(s.total_pulses, 11u);
    // The same message as the report's error line.
    EXPECT_EQ(report_lines(run_report(dump, 1).text).back(), "Error: " + c.message);
}

TEST(SummaryOfADump, LineTableOverflowsAreTheRunsStatuses) {
    const Records& col = read_records(std::string(kMaxLineChars + 1, 'x').append("\n").c_str());
    EXPECT_EQ(col.status, 3);
    EXPECT_EQ(col.message, "Input buffer Col overflow");
    std::string many;
    for (std::size_t i = 0; i <= kMaxDumpLines; ++i) many += "x\n";
    const Records& row = read_records(many.c_str());
    EXPECT_EQ(row.status, 2);
    EXPECT_EQ(row.message, "Input buffer Row overflow");
}

// Statistics on interval lists made by hand.
struct StatsCase {
    const char* name;
    std::vector<Interval> intervals;
    std::size_t count;
    double hours, mean, interval_mean, sd, min, max, median, dose;
    std::int64_t min_time, max_time;
    std::size_t no_rate;
};

// The counting uncertainty of the weighted mean and of the total dose,
// worked out by hand: each interval's dose rate x h is uncertain by
// 1/sqrt(pulses) of itself, one of no pulses as if it had one.
TEST(SummaryStatistics, CountingUncertaintiesWorkedOutByHand) {
    // 0.5 uSv/h for 1 h from 100 pulses, 2 uSv/h for 0.5 h from 25 pulses,
    // 0 uSv/h from 0 pulses, a no-rate interval (left out).
    const std::vector<Interval> intervals = {
        {3600, 100, 3600, 0.5f}, {5400, 25, 1800, 2.0f}, {6000, 0, 600, 0.0f}, {6600, 7, 600, -1.0f}};
    const Summary s = cli::summarise(intervals, {});
    // Doses 0.5 and 1.0 uSv: u = sqrt(0.5^2/100 + 1^2/25) = sqrt(0.0425).
    EXPECT_NEAR(s.rate.total_dose, 1.5, 1e-12);
    EXPECT_NEAR(s.rate.total_dose_u, std::sqrt(0.0425), 1e-12);
    EXPECT_NEAR(s.rate.mean_u, std::sqrt(0.0425) / (1 + 0.5 + 600 / 3600.0), 1e-12);
    // The plain mean of 0.5, 2 and 0: u = sqrt(0.5^2/100 + 2^2/25 + 0) / 3;
    // the minimum 0 from no pulses has none, the maximum 2 / sqrt(25).
    EXPECT_NEAR(s.rate.interval_mean_u, std::sqrt(0.1625) / 3, 1e-12);
    EXPECT_EQ(s.rate.min_u, 0.0);
    EXPECT_NEAR(s.rate.max_u, 0.4, 1e-7);
    // Shown with two significant digits of the uncertainty and the unit.
    EXPECT_EQ(cli::measured_text(s.rate.total_dose, s.rate.total_dose_u, "uSv"), "1.50 \xC2\xB1 0.21 uSv");
    const struct {
        double v, u;
        const char* text;
    } shown[] = {
        {0.122376, 0.00054, "0.12238 \xC2\xB1 0.00054 \xC2\xB5Sv/h"},
        {4.86953, 0.0215, "4.870 \xC2\xB1 0.021 \xC2\xB5Sv/h"},
        {1234.5, 56.0, "1234 \xC2\xB1 56 \xC2\xB5Sv/h"},  // no decimals: the digits end before the point
        {0.1, 0.0, "0.100000 \xC2\xB5Sv/h"},              // no uncertainty: the plain figure
        {0.25, 0.1, "0.25 \xC2\xB1 0.10 \xC2\xB5Sv/h"},
    };
    for (const auto& c : shown) EXPECT_EQ(cli::measured_text(c.v, c.u, "\xC2\xB5Sv/h"), c.text) << c.v;
}

TEST(SummaryUnits, EveryRateAndDoseFigureForPeopleHasItsUnitAndUncertainty) {
    // The figures of CountingUncertaintiesWorkedOutByHand, as the text and
    // the page show them.
    const std::vector<Interval> intervals = {
        {3600, 100, 3600, 0.5f}, {5400, 25, 1800, 2.0f}, {6000, 0, 600, 0.0f}, {6600, 7, 600, -1.0f}};
    const Summary s = cli::summarise(intervals, {});
    const Records& none = read_records("");
    const std::string text = cli::summary_text(none, s);
    for (const char* line : {
             "  Mean                     0.90 \xC2\xB1 0.12 \xC2\xB5Sv/h (weighted by interval length)\n",
             "  Mean of the intervals    0.83 \xC2\xB1 0.13 \xC2\xB5Sv/h\n",
             "  Standard deviation       1.040833 \xC2\xB5Sv/h\n",
             "  Minimum                  0.000000 \xC2\xB5Sv/h at 1970-01-01T01:40:00Z\n",
             "  Maximum                  2.00 \xC2\xB1 0.40 \xC2\xB5Sv/h at 1970-01-01T01:30:00Z\n",
             "  Median                   0.500000 \xC2\xB5Sv/h\n",
             "  Total dose               1.50 \xC2\xB1 0.21 \xC2\xB5Sv over 100 min with a dose rate\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    const std::string page = cli::html_page(none, s, "x.dmp", "");
    for (const char* row : {
             "<th>Mean dH/dt of the intervals (\xC2\xB1 counting uncertainty, k = 1)</th><td class=\"num\">0.83 "
             "\xC2\xB1 0.13 \xC2\xB5Sv/h</td>",
             "<th>Standard deviation of dH/dt over the intervals</th><td class=\"num\">1.040833 \xC2\xB5Sv/h</td>",
             "<th>Minimum dH/dt (\xC2\xB1 counting uncertainty)</th><td>0.000000 \xC2\xB5Sv/h at 1970-01-01 "
             "01:40:00</td>",
             "<th>Maximum dH/dt (\xC2\xB1 counting uncertainty)</th><td>2.00 \xC2\xB1 0.40 \xC2\xB5Sv/h at "
             "1970-01-01 01:30:00</td>",
             "<th>Median dH/dt</th><td class=\"num\">0.500000 \xC2\xB5Sv/h</td>",
             "<th>Total dose (\xC2\xB1 counting uncertainty, k = 1)</th><td class=\"num\">1.50 \xC2\xB1 0.21 "
             "\xC2\xB5Sv</td>",
         })
        EXPECT_NE(page.find(row), std::string::npos) << row;
}

TEST(SummaryStatistics, WorkedOutByHand) {
    const StatsCase cases[] = {
        // Rates 0.5, 1, 2, 4 uSv/h for 1 h, 0.5 h, 1 h, 0.25 h: dose 0.5 + 0.5 + 2 + 1 = 4 over 2.75 h.
        {"even count, a no-rate interval between",
         {{3600, 10, 3600, 0.5f},
          {5400, 20, 1800, 1.0f},
          {9000, 50, 3600, -1.0f},
          {12600, 40, 3600, 2.0f},
          {13500, 80, 900, 4.0f}},
         4,
         2.75,
         4.0 / 2.75,
         1.875,
         1.547847968417226,
         0.5,
         4.0,
         1.5,
         4.0,
         3600,
         13500,
         1},
        {"odd count: the middle rate is the median",
         {{60, 1, 60, 0.5f}, {120, 1, 60, 1.0f}, {180, 1, 60, 2.0f}, {240, 1, 60, 4.0f}, {300, 1, 60, 0.25f}},
         5,
         5.0 / 60,
         1.55,
         1.55,
         1.5247950681976907,
         0.25,
         4.0,
         1.0,
         7.75 / 60,
         300,
         240,
         0},
        {"equal minima: the first one's time",
         {{60, 1, 60, 1.0f}, {120, 1, 60, 1.0f}, {180, 1, 60, 1.0f}},
         3,
         3.0 / 60,
         1.0,
         1.0,
         0.0,
         1.0,
         1.0,
         1.0,
         3.0 / 60,
         60,
         60,
         0},
        {"one rate: no standard deviation",
         {{3600, 7, 3600, 0.25f}},
         1,
         1.0,
         0.25,
         0.25,
         0.0,
         0.25,
         0.25,
         0.25,
         0.25,
         3600,
         3600,
         0},
        // An hour of background and one minute of a check source: the plain
        // mean of the two intervals is 5.05, the dose over the time 0.2623.
        {"a short peak: the weighted mean follows the dose",
         {{3600, 360, 3600, 0.1f}, {3660, 600, 60, 10.0f}},
         2,
         61.0 / 60,
         (0.1f * 1.0 + 10.0 / 60) / (61.0 / 60),
         (0.1f + 10.0) / 2,
         std::sqrt(2 * std::pow((10.0 - 0.1f) / 2, 2)),
         0.1f,
         10.0,
         (0.1f + 10.0) / 2,
         0.1f * 1.0 + 10.0 / 60,
         3600,
         3660,
         0},
    };
    for (const StatsCase& k : cases) {
        SCOPED_TRACE(k.name);
        const Summary s = cli::summarise(k.intervals, {});
        EXPECT_EQ(s.rate.count, k.count);
        EXPECT_NEAR(s.rate.hours, k.hours, 1e-12);
        EXPECT_NEAR(s.rate.mean, k.mean, 1e-9);
        EXPECT_NEAR(s.rate.mean * s.rate.hours, s.rate.total_dose, 1e-12) << "the mean is the dose over the time";
        EXPECT_NEAR(s.rate.interval_mean, k.interval_mean, 1e-9);
        EXPECT_NEAR(s.rate.sd, k.sd, 1e-9);
        EXPECT_DOUBLE_EQ(s.rate.min, k.min);
        EXPECT_DOUBLE_EQ(s.rate.max, k.max);
        EXPECT_NEAR(s.rate.median, k.median, 1e-9);
        EXPECT_NEAR(s.rate.total_dose, k.dose, 1e-9);
        EXPECT_EQ(s.rate.min_time, k.min_time);
        EXPECT_EQ(s.rate.max_time, k.max_time);
        EXPECT_EQ(s.no_rate.count, k.no_rate);
        std::uint64_t pulses = 0;
        for (const Interval& i : k.intervals) pulses += i.pulses;
        EXPECT_EQ(s.total_pulses, pulses);
    }
}

TEST(SummaryStatistics, IntervalsWithoutARateAreCountedAndNamed) {
    const std::vector<Interval> intervals = {
        {600, 50, 600, 0.2f}, {1200, 90000, 600, -1.0f}, {1260, 7000, 60, -1.0f}, {1860, 40, 600, 0.3f}};
    Records r{};
    r.intervals = intervals;
    const Summary s = cli::summarise(r);
    EXPECT_EQ(s.no_rate.count, 2u);
    EXPECT_EQ(s.no_rate.seconds, 660u);
    EXPECT_EQ(s.no_rate.pulses, 97000u);
    EXPECT_NE(cli::summary_text(r, s).find("  Without a dose rate      2 (11 min, 97000 pulses), left out of the "
                                           "dose-rate figures and the total dose\n"),
              std::string::npos);
    JsonValue j;
    std::string error;
    ASSERT_TRUE(parse_json(cli::summary_json(r, s), &j, &error)) << error;
    EXPECT_EQ(j["intervals_without_rate"].number, 2);
    EXPECT_EQ(j["seconds_without_rate"].number, 660);
    EXPECT_EQ(j["pulses_without_rate"].number, 97000);
    // One pulse is "1 pulse".
    EXPECT_EQ(cli::no_rate_text(cli::NoRateStats{1, 60, 1}),
              "1 (60 s, 1 pulse), left out of the dose-rate figures and the total dose");
}

TEST(SummaryStatistics, EarliestAndLatestTimesAndTheStepsOfTheClock) {
    // A week from 2021-03-01; then the clock is set back a day for two
    // intervals; then it jumps ahead two days.
    const std::int64_t mar1 = 1614556800;
    std::vector<Interval> intervals;
    for (int i = 1; i <= 10; ++i) intervals.push_back(Interval{mar1 + 600 * i, 60, 600, 0.1f});
    intervals.push_back(Interval{mar1 - 86400 + 600, 60, 600, 0.1f});
    intervals.push_back(Interval{mar1 - 86400 + 1200, 60, 600, 0.1f});
    intervals.push_back(Interval{mar1 + 2 * 86400, 60, 600, 0.1f});
    const Summary s = cli::summarise(intervals, {});
    EXPECT_EQ(s.first_end, mar1 - 86400 + 600) << "the earliest end, not the first";
    EXPECT_EQ(s.last_end, mar1 + 2 * 86400) << "the latest end";
    EXPECT_EQ(s.clock.back, 1u);
    EXPECT_EQ(s.clock.forward, 1u);
    ASSERT_EQ(s.clock.first.size(), 2u);
    EXPECT_EQ(cli::clock_step_text(s.clock.first[0]), "2021-03-01T01:40:00Z to 2021-02-28T00:00:00Z (-25.7 h)");
    EXPECT_EQ(cli::clock_step_text(s.clock.first[1]), "2021-02-28T00:20:00Z to 2021-03-02T23:50:00Z (+3.0 d)");
    Records r{};
    r.intervals = intervals;
    const std::string text = cli::summary_text(r, s);
    EXPECT_NE(text.find("  Earliest interval end    2021-02-28T00:10:00Z\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Clock steps              1 back, 1 forward\n"
                        "                           2021-03-01T01:40:00Z to 2021-02-28T00:00:00Z (-25.7 h)\n"),
              std::string::npos)
        << text;
    JsonValue j;
    std::string error;
    ASSERT_TRUE(parse_json(cli::summary_json(r, s), &j, &error)) << error;
    EXPECT_EQ(j["first_interval_end"].text, "2021-02-28T00:10:00Z");
    EXPECT_EQ(j["clock_steps"]["back"].number, 1);
    EXPECT_EQ(j["clock_steps"]["first"].items.at(1)["seconds"].number, 3 * 86400 - 600 - 1200);
}

TEST(SummaryOfADump, AFailedTimestampsStandInDateIsAStepOfTheClock) {
    // The second timestamp's date is invalid: the decoder reports a data
    // error and takes 26.04.1986 for it.
    const std::string dump = dump_of(interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(5) +
                                     timestamp6(2021, 13, 1, 0, 0, 0) + count(6));
    const Records& r = read_records(dump.c_str());
    ASSERT_EQ(r.status, 0) << r.message;
    const Summary s = cli::summarise(r);
    EXPECT_EQ(s.events[EventKind::kDataError], 1u);
    EXPECT_EQ(s.clock.back, 1u);
    EXPECT_EQ(cli::iso_time(s.first_end).substr(0, 10), "1986-04-26");
    EXPECT_EQ(cli::iso_time(s.last_end), "2021-01-01T00:01:00Z");
}

TEST(SummaryText, ShowsTheFiguresAligned) {
    const std::string dump = dump_of(six_intervals());
    const Records& c = read_records(dump.c_str());
    const std::string text = cli::summary_text(c, cli::summarise(c));
    const std::string no_rate =
        "  Without a dose rate      1 (60 s, 7 pulses), left out of the dose-rate figures and the total dose\n";
    for (const std::string& line :
         {std::string("  Firmware                 7.10Cb03\n"), std::string("  Serial number            12345\n"),
          std::string("  Counting intervals       6\n"), std::string("  With a dose rate         5\n"),
          std::string("  Total pulses             108\n"), std::string("  Calibration set changes  2\n"),
          std::string("  Status                   0 (decoded to the end)\n"),
          std::string("  Latest interval end      2021-01-01T00:07:00Z\n"), no_rate})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    EXPECT_EQ(text.find("Message"), std::string::npos);
}

TEST(SummaryJson, IsValidJsonWithTheSameFigures) {
    const std::string dump = dump_of(six_intervals());
    const Records& c = read_records(dump.c_str());
    const Summary s = cli::summarise(c);
    JsonValue j;
    std::string error;
    ASSERT_TRUE(parse_json(cli::summary_json(c, s), &j, &error)) << error;
    EXPECT_EQ(j["device"]["firmware"].text, "7.10Cb03");
    EXPECT_EQ(j["device"]["serial_number"].text, "12345");
    EXPECT_EQ(j["device"]["valid_bytes"].number, static_cast<double>(six_intervals().size()));
    EXPECT_EQ(j["first_interval_end"].text, "2021-01-01T00:01:00Z");
    EXPECT_EQ(j["last_interval_end"].text, "2021-01-01T00:07:00Z");
    EXPECT_EQ(j["intervals"].number, 6);
    EXPECT_EQ(j["intervals_with_rate"].number, 5);
    EXPECT_EQ(j["total_pulses"].number, 108);
    EXPECT_EQ(j["dose_rate_usv_h"]["max_time"].text, "2021-01-01T00:05:00Z");
    EXPECT_NEAR(j["dose_rate_usv_h"]["mean"].number, s.rate.mean, 1e-6);
    EXPECT_NEAR(j["dose_rate_usv_h"]["median"].number, s.rate.median, 1e-6);
    EXPECT_NEAR(j["total_dose_usv"].number, s.rate.total_dose, 1e-6);
    EXPECT_NEAR(j["total_dose_usv_u"].number, s.rate.total_dose_u, 5e-3 * s.rate.total_dose_u);  // three digits
    EXPECT_NEAR(j["dose_rate_usv_h"]["mean_u"].number, s.rate.mean_u, 5e-3 * s.rate.mean_u);
    EXPECT_EQ(j["uncertainty_k"].number, 1);
    const JsonValue& e = j["events"];
    EXPECT_EQ(e["overflows"].number, 1);
    EXPECT_EQ(e["dose_alarms"].number, 1);
    EXPECT_EQ(e["dose_rate_alarms"].number, 1);
    EXPECT_EQ(e["interval_changes"].number, 1);
    EXPECT_EQ(e["out_of_band_intervals"].number, 1);
    EXPECT_EQ(e["timestamps"].number, 1);
    EXPECT_EQ(e["calibration_set_changes"].number, 2);
    EXPECT_EQ(e["data_errors"].number, 0);
    EXPECT_EQ(j["status"].number, 0);
    EXPECT_EQ(j["message"].kind, JsonValue::kNull);
}

TEST(SummaryJson, EmptyDumpGivesNullsAndTheMessage) {
    const Records& c = read_records("");
    JsonValue j;
    std::string error;
    ASSERT_TRUE(parse_json(cli::summary_json(c, cli::summarise(c)), &j, &error)) << error;
    EXPECT_EQ(j["status"].number, 1);
    EXPECT_EQ(j["message"].text, "end of dump reached");
    EXPECT_EQ(j["device"]["firmware"].kind, JsonValue::kNull);
    EXPECT_EQ(j["device"]["valid_bytes"].kind, JsonValue::kNull);
    EXPECT_EQ(j["first_interval_end"].kind, JsonValue::kNull);
    EXPECT_EQ(j["intervals"].number, 0);
    for (const char* k : {"mean", "sd", "min", "min_time", "max", "max_time", "median"})
        EXPECT_EQ(j["dose_rate_usv_h"][k].kind, JsonValue::kNull) << k;
    EXPECT_EQ(j["total_dose_usv"].number, 0);
}

TEST(SummaryJson, DumpTextsAreEscapedAndValidUtf8) {
    // A hardware line with quotes, a backslash, a tab, a control character
    // and a Latin-1 byte (0xB5, the micro sign).
    const std::string hw = "CPU \"x\\y\"\t\x01 \xB5";
    const std::string dump =
        Dump().version("Version 7.10Cb03 12345 10 01.01.2021 10:00:00").hw(hw).status("StatC").text();
    const Records& c = read_records(dump.c_str());
    const std::string json = cli::summary_json(c, cli::summarise(c));
    JsonValue j;
    std::string error;
    ASSERT_TRUE(parse_json(json, &j, &error)) << error << "\n" << json;
    EXPECT_EQ(j["device"]["hardware"].text, "CPU \"x\\y\"\t\x01 \xC2\xB5");
}

TEST(SummaryJson, DumpDateAndTimeAlsoInIso8601) {
    struct Case {
        std::string date, time, iso_date, iso_time;  // "" for null
    };
    const Case cases[] = {
        {"05.11.2021", "09:15:42", "2021-11-05", "09:15:42"},
        {"29.02.2024", "23:59:59", "2024-02-29", "23:59:59"},
        {"29.02.2023", "24:00:00", "", ""},  // no such day, no such time
        {"5.11.2021", "9:15:42", "", ""},    // not the device's layout
        {"00.13.2021", "12:60:00", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.date + " " + k.time);
        const std::string dump = Dump().version("Version 7.10Cb03 12345 10 " + k.date + " " + k.time).text();
        const Records& c = read_records(dump.c_str());
        JsonValue j;
        std::string error;
        ASSERT_TRUE(parse_json(cli::summary_json(c, cli::summarise(c)), &j, &error)) << error;
        EXPECT_EQ(j["device"]["dump_date"].text, k.date);
        EXPECT_EQ(j["device"]["dump_time"].text, k.time);
        const JsonValue& d = j["device"]["dump_date_iso"];
        const JsonValue& t = j["device"]["dump_time_iso"];
        EXPECT_EQ(d.kind, k.iso_date.empty() ? JsonValue::kNull : JsonValue::kString);
        EXPECT_EQ(d.text, k.iso_date);
        EXPECT_EQ(t.kind, k.iso_time.empty() ? JsonValue::kNull : JsonValue::kString);
        EXPECT_EQ(t.text, k.iso_time);
    }
}

TEST(SummaryOutputs, DumpTextsAreWindows1252InEveryOutput) {
    // The euro sign of 1252 (0x80), a byte 1252 leaves undefined (0x81),
    // and two bytes that happen to be UTF-8 for the micro sign: as a .NET
    // host reads them, "€", U+0081 and "Âµ".
    const std::string hw = "HW \x80 \x81 \xC2\xB5";
    const std::string dump =
        Dump().version("Version 7.10Cb03 12345 10 01.01.2021 10:00:00").hw(hw).status("StatC").text();
    const Records& c = read_records(dump.c_str());
    const Summary s = cli::summarise(c);
    JsonValue j;
    std::string error;
    ASSERT_TRUE(parse_json(cli::summary_json(c, s), &j, &error)) << error;
    EXPECT_EQ(j["device"]["hardware"].text, "HW \xE2\x82\xAC \xC2\x81 \xC3\x82\xC2\xB5");
    // The JSON summary writes the C1 control as an escape.
    EXPECT_NE(cli::summary_json(c, s).find("\"HW \xE2\x82\xAC \\u0081 \xC3\x82\xC2\xB5\""), std::string::npos);
    // The plain summary is read on a terminal: the C1 control is shown as "?".
    EXPECT_NE(cli::summary_text(c, s).find("  Hardware                 HW \xE2\x82\xAC ? \xC3\x82\xC2\xB5\n"),
              std::string::npos);
}

TEST(TextEscapes, HtmlTable) {
    struct Row {
        const char* name;
        std::string in, html;
    };
    const Row rows[] = {
        {"plain", "ZP 1401", "ZP 1401"},
        {"markup", "<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
        {"controls", "a\x01\x1f\x7f", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"C1 controls", "a\xC2\x85\xC2\x9F", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        // The bytes 1252 leaves undefined, read as dump_text_utf8 reads them
        // (their C1 code points), and those code points in UTF-8: character
        // references, which a browser keeps as the code points.
        {"undefined in 1252", "\x81\x8D\x8F\x90\x9D", "&#129;&#141;&#143;&#144;&#157;"},
        {"their code points", "\xC2\x81 \xC2\x9D", "&#129; &#157;"},
        {"valid UTF-8 kept", "\xC2\xB5Sv \xE2\x82\xAC", "\xC2\xB5Sv \xE2\x82\xAC"},
        {"other bytes are read as Windows-1252", "\xB5Sv \x80", "\xC2\xB5Sv \xE2\x82\xAC"},
        {"a cut UTF-8 sequence too", "a\xC2", "a\xC3\x82"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cli::html_escape(r.in), r.html);
    }
}

TEST(TextEscapes, FileNamesAreKeptWhenValidUtf8) {
    EXPECT_EQ(cli::from_name("d\xC3\xA4mo.dmp"), "d\xC3\xA4mo.dmp");
    EXPECT_EQ(cli::from_name("d\xE4mo.dmp"), "d\xC3\xA4mo.dmp");
    EXPECT_EQ(cli::from_name("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC") << "a surrogate is no UTF-8";
}

TEST(SummaryTimes, TheYearsZeroTo9999InIso8601AndNoOthers) {
    EXPECT_EQ(cli::iso_time(-62167219200), "0000-01-01T00:00:00Z");
    EXPECT_EQ(cli::iso_time(-62167219201), "");
    EXPECT_EQ(cli::iso_time(253402300799), "9999-12-31T23:59:59Z");
    EXPECT_EQ(cli::iso_time(253402300800), "");
    EXPECT_EQ(cli::iso_time(INT64_MIN), "");
    EXPECT_EQ(cli::iso_time(INT64_MAX), "");
}

TEST(TextEscapes, TerminalTextShowsEveryControlAsAQuestionMark) {
    const struct {
        const char* name;
        std::string in, shown;
    } rows[] = {
        {"plain text", "Z\xC3\xA4hler 23456", "Z\xC3\xA4hler 23456"},
        {"C0 controls and DEL", "a\x1B[2Jb\x07\t\n\x7F", "a?[2Jb????"},
        {"C1 controls in UTF-8",
         "\xC2\x9B"
         "31m\xC2\x9D\xC2\x80",
         "?31m??"},
        {"the characters after them stay", "\xC2\xA0\xC2\xB5", "\xC2\xA0\xC2\xB5"},
        // No UTF-8: read as Windows-1252, whose 0x9B is a character, 0x81 and
        // 0x9D are C1 controls.
        {"8-bit bytes", "x\x9B\x81\x9D\xE9", "x\xE2\x80\xBA??\xC3\xA9"},
        {"empty", "", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(cli::terminal_text(r.in), r.shown) << r.name;
}

}  // namespace
}  // namespace mvprot::test
