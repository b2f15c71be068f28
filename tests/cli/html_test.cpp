// The HTML page: structure, escaping of every dump text, the min/max
// envelope of the chart (bounded vertices, no peak lost, gaps), and the
// chart's ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

#include "cli/html/html.h"
#include "cli/html/ticks.h"
#include "mvprot/records.h"
#include "support/dump_builder.h"
#include "support/long_dump.h"

namespace mvprot::test {
namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::string page_of(const std::string& dump, const std::string& source = "x.dmp") {
    const Records& c = read_records(dump.c_str());
    return cli::html_page(c, cli::summarise(c), source);
}

// The vertices (x, y) of the rate line, in order.
std::vector<std::pair<double, double>> line_vertices(const std::string& svg) {
    const std::size_t p = svg.find("<path class=\"rate-line\" d=\"");
    if (p == std::string::npos) return {};
    const std::size_t start = p + 27;
    const std::string d = svg.substr(start, svg.find('"', start) - start);
    std::vector<std::pair<double, double>> v;
    static const std::regex vertex("[ML]([0-9.]+),([0-9.]+)");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), vertex); it != std::sregex_iterator(); ++it)
        v.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return v;
}

std::vector<double> line_ys(const std::string& svg) {
    std::vector<double> ys;
    for (const auto& [x, y] : line_vertices(svg)) ys.push_back(y);
    return ys;
}

std::vector<double> line_xs(const std::string& svg) {
    std::vector<double> xs;
    for (const auto& [x, y] : line_vertices(svg)) xs.push_back(x);
    return xs;
}

// The d attribute of the rate line.
std::string line_path(const std::string& svg) {
    const std::size_t p = svg.find("<path class=\"rate-line\" d=\"");
    if (p == std::string::npos) return {};
    return svg.substr(p + 27, svg.find('"', p + 27) - p - 27);
}

TEST(HtmlPage, IsOneSelfContainedDocument) {
    const std::string page = page_of(long_dump({}));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(count_of(page, "<html"), 1u);
    EXPECT_EQ(count_of(page, "</html>"), 1u);
    EXPECT_EQ(count_of(page, "<meta charset=\"utf-8\">"), 1u);
    // Nothing that runs or fetches: no script, no link, no image, no
    // address but the SVG namespace.
    for (const char* no : {"<script", "<link", "<img", "<iframe", "<object", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(count_of(page, no), 0u) << no;
    EXPECT_EQ(count_of(page, "://"), 1u);
    EXPECT_EQ(count_of(page, "xmlns=\"http://www.w3.org/2000/svg\""), 1u);
    EXPECT_EQ(count_of(page, "default-src 'none'"), 1u);
    // The parts of the page.
    for (const char* part :
         {"<section id=\"device\">", "<section id=\"summary\">", "<section id=\"event-counts\">",
          "<section id=\"dose-rate\">", "<section id=\"events\">", "<svg id=\"chart\"", "<g class=\"axis x-axis\">",
          "<g class=\"axis y-axis\" data-scale=\"linear\">", "<path class=\"rate-line\"",
          "<g class=\"marker marker-dose-rate-alarm\">", "<g class=\"marker marker-dose-alarm\">",
          "<g class=\"marker marker-overflow\">", "<g class=\"legend\">"})
        EXPECT_GE(count_of(page, part), 1u) << part;
    // The long dump: 3 interval changes, 2 timestamps, one of each flag.
    EXPECT_EQ(count_of(page, "<tr class=\"event\">"), 8u);
}

TEST(HtmlPage, EveryTextFromTheDumpIsEscaped) {
    // Fields without blanks in the version line, whole lines in the
    // hardware and status sections, and the file name.
    const std::string evil = "<script>alert(1)</script>&\"'";
    const std::string dump =
        Dump().version("Version 7.10Cb03 <b>SN&amp; 10 <i>date</i> \"t'").hw("HW " + evil).status("S " + evil).text();
    const std::string page = page_of(dump, "dir/<a href=x>.dmp");
    EXPECT_EQ(count_of(page, "<script"), 0u);
    EXPECT_EQ(count_of(page, "<b>"), 0u);
    EXPECT_EQ(count_of(page, "<i>"), 0u);
    EXPECT_EQ(count_of(page, "<a "), 0u);
    EXPECT_GE(count_of(page, "&lt;b&gt;SN&amp;amp;"), 1u);
    EXPECT_GE(count_of(page, "&lt;i&gt;date&lt;/i&gt;"), 1u);
    EXPECT_GE(count_of(page, "&quot;t&#39;"), 1u);
    EXPECT_GE(count_of(page, "HW &lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;&#39;"), 1u);
    EXPECT_GE(count_of(page, "dir/&lt;a href=x&gt;.dmp"), 1u);
    // The decoder's message, from the stop at the missing sections.
    EXPECT_GE(count_of(page, "end of dump reached"), 1u);
    // Bytes of Windows-1252: the euro sign, and the five it leaves
    // undefined as references to their code points, never U+FFFD.
    const std::string bytes =
        Dump().version("Version 7.10Cb03 12345 10 01.01.2021 10:00:00").hw("HW \x80\x81\x8D\x8F\x90\x9D").text();
    const std::string in_1252 = page_of(bytes);
    EXPECT_GE(count_of(in_1252, "HW \xE2\x82\xAC&#129;&#141;&#143;&#144;&#157;"), 1u);
    EXPECT_EQ(count_of(in_1252, "\xEF\xBF\xBD"), 0u);
}

TEST(HtmlPage, SummaryNamesWhatItLeavesOutAndTheStepsOfTheClock) {
    // Intervals under calibration set 1, which has no items, have no rate;
    // the second timestamp's date is invalid (the decoder takes 1986 for it).
    Sections710 sections;
    sections.hw = "HW \x80";
    const std::string dump = dump_710(interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(5) + cds(1) + count(7) +
                                          cds(0) + timestamp6(2021, 13, 1, 0, 0, 0) + count(6),
                                      sections)
                                 .text();
    const std::string page = page_of(dump);
    const std::string no_rate =
        "<tr><th>Without a dose rate</th><td>1 (60 s, 7 pulses), left out of the dose-rate figures and the total "
        "dose</td></tr>";
    for (const std::string& row : std::vector<std::string>{
             no_rate, "<tr><th>Clock steps</th><td>1 back, 0 forward</td></tr>",
             "<tr><th>Mean dH/dt, weighted by interval length (\xC2\xB1 counting uncertainty, k = 1)</th>",
             "<tr><th>Mean dH/dt of the intervals (\xC2\xB1 counting uncertainty, k = 1)</th>",
             "<tr><th>Earliest interval end</th><td>1986-04-26 ", "<tr><th>Hardware</th><td>HW \xE2\x82\xAC</td></tr>"})
        EXPECT_EQ(count_of(page, row), 1u) << row;
}

TEST(HtmlChart, LargestDumpKeepsAtMostTwoVerticesPerColumnAndItsPeak) {
    // 30,000 intervals of 60 s with one interval of a much higher rate.
    Records c{};
    for (int i = 0; i < 30000; ++i) {
        const float rate = i == 17123 ? 2.4f : 0.1f + 0.01f * static_cast<float>(i % 7);
        c.intervals.push_back(Interval{60LL * (i + 1), 10, 60, rate});
    }
    cli::ChartInfo info;
    const std::string svg = cli::chart_svg(c.intervals, c.events, &info);
    EXPECT_LE(info.points, 2u * cli::kPlotWidth);
    EXPECT_GE(info.points, cli::kPlotWidth);
    const std::vector<double> ys = line_ys(svg);
    ASSERT_EQ(ys.size(), info.points);
    // 2.4 on a linear axis up to 2.5 (the peak is less than 20 times the
    // median 0.13): the top of the plot at y 44, its bottom at 344, so the
    // peak lies at 344 - 0.96 x 300 = 56.
    EXPECT_DOUBLE_EQ(*std::min_element(ys.begin(), ys.end()), 56.0);
    EXPECT_GE(count_of(svg, ">2.5<"), 1u);  // the top tick
    EXPECT_EQ(count_of(svg, "data-scale=\"linear\""), 1u);
    EXPECT_LT(svg.size(), 200u * 1024);
}

TEST(HtmlChart, PeakFarOverTheBackgroundGivesALogarithmicAxis) {
    Records c{};
    for (int i = 0; i < 300; ++i) c.intervals.push_back(Interval{600LL * (i + 1), 100, 600, i == 150 ? 38.0f : 0.1f});
    const std::string svg = cli::chart_svg(c.intervals, c.events);
    EXPECT_EQ(count_of(svg, "data-scale=\"log\""), 1u);
    for (const char* label : {">0.01<", ">0.1<", ">1<", ">10<", ">100<"}) EXPECT_EQ(count_of(svg, label), 1u) << label;
    EXPECT_EQ(count_of(svg, "(logarithmic)"), 1u);
    // Decades 0.01 to 100 over the 300 units from y 344 up to 44: the
    // background on the 0.1 line at 344 - 1/4 x 300 = 269, the peak between
    // the 100 line at 44 and the 10 line at 119.
    const std::vector<double> ys = line_ys(svg);
    EXPECT_EQ(std::count(ys.begin(), ys.end(), 269.0), static_cast<std::ptrdiff_t>(ys.size()) - 1);
    const double peak = *std::min_element(ys.begin(), ys.end());
    EXPECT_GT(peak, 44.0);
    EXPECT_LT(peak, 119.0);
}

TEST(HtmlChart, LogarithmicAxisIsDecidedByTheSummarysMedian) {
    // Rates 0.1, 0.1, 1 and 15: the summary's median is 0.55 (the mean of
    // the two middle rates), and 15 is more than 20 times that; the upper
    // middle rate alone (1) would have kept the axis linear.
    Records c{};
    c.intervals = {{600, 1, 600, 0.1f}, {1200, 1, 600, 15.0f}, {1800, 1, 600, 1.0f}, {2400, 1, 600, 0.1f}};
    EXPECT_NEAR(cli::summarise(c).rate.median, 0.55, 1e-7);
    EXPECT_EQ(count_of(cli::chart_svg(c.intervals, c.events), "data-scale=\"log\""), 1u);
}

TEST(HtmlChart, ALongEmptyStretchIsCutOutOfTheTimeAxis) {
    // A week of 10-minute intervals in March 2021, and before them one
    // interval at the stand-in date of a failed timestamp (1986).
    const std::int64_t mar1 = 1614556800, stand_in = 514862624;  // 2021-03-01, 1986-04-26 01:23:44
    std::vector<Interval> intervals{{stand_in + 600, 60, 600, 0.1f}};
    for (int i = 1; i <= 1008; ++i)
        intervals.push_back(Interval{mar1 + 600 * i, 60, 600, 0.1f + 0.001f * static_cast<float>(i % 50)});
    cli::ChartInfo info;
    const std::string svg = cli::chart_svg(intervals, {}, &info);
    EXPECT_EQ(info.pieces, 2u);
    EXPECT_EQ(count_of(svg,
                       "<g class=\"cut\"><title>no counting interval from 1986-04-26T01:33:44Z to "
                       "2021-03-01T00:00:00Z (+34.8 years); the time axis is cut here</title>"),
              1u);
    // The week takes nearly the whole width: vertices in some 850 columns.
    std::vector<double> xs = line_xs(svg);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    EXPECT_GT(xs.size(), 800u);
    EXPECT_GT(xs.back() - xs[1], 800.0);
    // Its ticks are the week's days.
    EXPECT_GE(count_of(svg, ">2021-03-0"), 5u);
}

TEST(HtmlChart, AClockSetBackKeepsBothPartsReadable) {
    // Two days at 0.1 uSv/h, then the clock set back by a month for a day at
    // 0.2: the axis shows the early day on the left third, the two days on
    // the right two thirds, with a cut between.
    const std::int64_t t = 1614556800;
    std::vector<Interval> intervals;
    for (int i = 1; i <= 288; ++i) intervals.push_back(Interval{t + 600 * i, 60, 600, 0.1f});
    for (int i = 1; i <= 144; ++i) intervals.push_back(Interval{t - 30 * 86400 + 600 * i, 60, 600, 0.2f});
    cli::ChartInfo info;
    const std::string svg = cli::chart_svg(intervals, {}, &info);
    EXPECT_EQ(info.pieces, 2u);
    const std::vector<double> ys = line_ys(svg), xs = line_xs(svg);
    ASSERT_EQ(xs.size(), ys.size());
    const double high = *std::min_element(ys.begin(), ys.end());  // the rate 0.2 of the early day
    std::set<double> early, late;
    for (std::size_t k = 0; k < xs.size(); ++k) (ys[k] == high ? early : late).insert(xs[k]);
    EXPECT_EQ(early.size(), 144u) << "a column for each interval";
    EXPECT_GT(*early.rbegin() - *early.begin(), 250.0);
    EXPECT_GT(*late.rbegin() - *late.begin(), 550.0);
    EXPECT_GT(*late.begin() - *early.rbegin(), 14.0) << "the cut between";
}

TEST(HtmlChart, ALoneIntervalBetweenTwoGapsIsASegmentOfAFewUnits) {
    // A day of intervals, a gap of two hours, one interval, a gap, a day.
    std::vector<Interval> intervals;
    for (int i = 1; i <= 144; ++i) intervals.push_back(Interval{600 * i, 10, 600, 0.2f});
    intervals.push_back(Interval{86400 + 7200, 10, 600, 0.4f});
    for (int i = 1; i <= 144; ++i) intervals.push_back(Interval{86400 + 4 * 3600 + 600 * i, 10, 600, 0.2f});
    cli::ChartInfo info;
    const std::string d = line_path(cli::chart_svg(intervals, {}, &info));
    EXPECT_EQ(info.pieces, 1u) << "gaps this short stay on the axis";
    EXPECT_EQ(count_of(d, "M"), 3u) << d;
    EXPECT_EQ(count_of(d, "h3"), 1u) << d;
    EXPECT_EQ(count_of(d, "h0"), 0u) << "no zero-length piece: " << d;
}

TEST(HtmlChart, RatesUnderALogarithmicAxisAreMarkedAndCounted) {
    std::vector<Interval> intervals;
    for (int i = 0; i < 300; ++i) intervals.push_back(Interval{600LL * (i + 1), 100, 600, 0.1f});
    intervals[100].rate = 900.0f;  // the peak makes the axis logarithmic, 0.01 to 1000
    intervals[200].rate = 1e-9f;   // below its bottom line
    intervals[250].rate = 0.0f;    // no logarithmic axis shows it
    cli::ChartInfo info;
    const std::string svg = cli::chart_svg(intervals, {}, &info);
    ASSERT_EQ(count_of(svg, "data-scale=\"log\""), 1u);
    EXPECT_EQ(info.below_axis, 1u);
    EXPECT_EQ(info.zeros_below_axis, 1u);
    EXPECT_EQ(
        count_of(svg, ">on the bottom line of the logarithmic axis: 1 rate below 0.01 \xC2\xB5Sv/h and 1 rate of 0<"),
        1u);
    // Two marks under the plot, and the legend's sample.
    EXPECT_EQ(count_of(svg, "l-3,-6h6z"), 2u);
    EXPECT_EQ(count_of(svg, "viewBox=\"0 0 968 446\""), 1u) << "the second row of the legend";
    // On a linear axis a rate of 0 lies on the bottom line and nothing is
    // said.
    intervals[100].rate = 0.5f;
    const std::string linear = cli::chart_svg(intervals, {}, &info);
    ASSERT_EQ(count_of(linear, "data-scale=\"linear\""), 1u);
    const std::vector<double> ys = line_ys(linear);
    EXPECT_NE(std::find(ys.begin(), ys.end(), 344.0), ys.end());
    EXPECT_EQ(count_of(linear, "bottom line"), 0u);
}

TEST(HtmlChart, LineBreaksWhereNoRateOrWhereTimeJumps) {
    struct Case {
        const char* name;
        std::vector<Interval> intervals;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"contiguous rates: one piece", {{60, 1, 60, 1}, {120, 1, 60, 2}, {180, 1, 60, 1}, {240, 1, 60, 2}}, 1},
        {"no rate in the middle: two pieces",
         {{60, 1, 60, 1}, {120, 1, 60, 2}, {180, 1, 60, -1}, {240, 1, 60, 2}, {300, 1, 60, 1}},
         2},
        {"time jumps forward: two pieces", {{60, 1, 60, 1}, {120, 1, 60, 2}, {7200, 1, 60, 2}, {7260, 1, 60, 1}}, 2},
        {"clock set back: two pieces", {{3600, 1, 60, 1}, {3660, 1, 60, 2}, {600, 1, 60, 2}, {660, 1, 60, 1}}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Records c{};
        c.intervals = k.intervals;
        const std::string svg = cli::chart_svg(c.intervals, c.events);
        const std::size_t p = svg.find("<path class=\"rate-line\" d=\"");
        ASSERT_NE(p, std::string::npos);
        const std::string d = svg.substr(p, svg.find('"', p + 27) - p);
        EXPECT_EQ(count_of(d, "M"), k.pieces) << d;
    }
}

TEST(HtmlChart, NoRateBandAndMarkersAtTheirTimes) {
    Records c{};
    c.intervals = {{600, 5, 600, 0.2f}, {1200, 5, 600, -1.0f}, {1800, 5, 600, 0.3f}};
    c.events = {Event{1200, 0, 0, EventKind::kDoseRateAlarm, true},
                Event{1200, 0, 0, EventKind::kDoseRateAlarm, true},  // same column: one marker
                Event{1800, 0, 0, EventKind::kOverflow, true},
                Event{0, 0, 0, EventKind::kDoseAlarm, false}};  // no time: not in the chart
    cli::ChartInfo info;
    const std::string svg = cli::chart_svg(c.intervals, c.events, &info);
    EXPECT_EQ(info.markers, 2u);
    EXPECT_EQ(count_of(svg, "<title>dose-rate alarm, 1970-01-01T00:20:00Z</title>"), 1u);
    EXPECT_EQ(count_of(svg, "<title>dose-rate overflow, 1970-01-01T00:30:00Z</title>"), 1u);
    // One band under the plot for the interval without a rate (and the
    // legend's sample).
    EXPECT_EQ(count_of(svg, "<g class=\"no-rate\"><rect"), 2u);
}

TEST(HtmlChart, NothingToDrawGivesNoChart) {
    Records c{};
    EXPECT_EQ(cli::chart_svg(c.intervals, c.events), "");
    EXPECT_NE(page_of("").find("No counting interval to show."), std::string::npos);
}

TEST(ChartTicks, DoseRateAxisTakesRoundSteps) {
    struct Case {
        double max;
        std::vector<double> ticks;
        int decimals;
    };
    const Case cases[] = {
        {1.873917, {0, 0.5, 1.0, 1.5, 2.0}, 1}, {0.0734, {0, 0.02, 0.04, 0.06, 0.08}, 2},
        {9.5, {0, 2, 4, 6, 8, 10}, 0},          {0.12, {0, 0.025, 0.05, 0.075, 0.1, 0.125}, 3},
        {250, {0, 50, 100, 150, 200, 250}, 0},  {0, {0, 1}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.max);
        const cli::ValueTicks t = cli::value_ticks(k.max);
        ASSERT_EQ(t.values.size(), k.ticks.size());
        for (std::size_t i = 0; i < k.ticks.size(); ++i) EXPECT_NEAR(t.values[i], k.ticks[i], 1e-12);
        EXPECT_EQ(t.decimals, k.decimals);
    }
}

TEST(ChartTicks, DoseRateAxisTurnsLogarithmicForAPeakOverTheBackground) {
    struct Case {
        const char* name;
        double max, median, min_positive;
        bool log;
        double lo, hi;
        std::vector<std::string> labels;  // of the grid lines, "" unlabelled
    };
    const Case cases[] = {
        {"peak below 20 times the median: linear", 1.9, 0.1, 0.05, false, 0, 2.0, {"0.0", "0.5", "1.0", "1.5", "2.0"}},
        {"check source of 38 over 0.1: decades 0.01 to 100",
         38.2,
         0.1,
         0.04,
         true,
         -2,
         2,
         {"0.01", "", "", "0.1", "", "", "1", "", "", "10", "", "", "100"}},
        {"two decades: 2 and 5 labelled too", 5.0, 0.25, 0.25, true, -1, 1, {"0.1", "0.2", "0.5", "1", "2", "5", "10"}},
        {"a tiny least rate stretches the axis by five decades at most",
         900,
         0.1,
         1e-9,
         true,
         -2,
         3,
         {"0.01", "", "", "0.1", "", "", "1", "", "", "10", "", "", "100", "", "", "1000"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const cli::RateAxis a = cli::rate_axis(k.max, k.median, k.min_positive);
        EXPECT_EQ(a.log, k.log);
        EXPECT_DOUBLE_EQ(a.lo, k.lo);
        EXPECT_DOUBLE_EQ(a.hi, k.hi);
        EXPECT_EQ(a.labels, k.labels);
        EXPECT_DOUBLE_EQ(a.position(a.log ? std::pow(10.0, a.hi) : a.hi), 1.0);
        EXPECT_DOUBLE_EQ(a.position(0), 0.0);  // zero rates sit on the bottom line
    }
}

TEST(ChartTicks, TimeAxisTakesRoundCalendarTimes) {
    const std::int64_t mar1 = 1614556800;  // 2021-03-01 00:00:00 UTC
    struct Case {
        const char* name;
        std::int64_t t0, t1;
        std::vector<std::string> labels;  // time and date label of each tick, "|" between
    };
    const Case cases[] = {
        {"a week: midnights",
         mar1 + 8 * 3600,
         mar1 + 7 * 86400 + 20 * 3600,
         {"|2021-03-02", "|2021-03-03", "|2021-03-04", "|2021-03-05", "|2021-03-06", "|2021-03-07", "|2021-03-08"}},
        {"100 minutes over midnight: quarter hours, the date where it changes",
         mar1 - 3600 + 600,
         mar1 + 3600 - 600,
         {"23:15|2021-02-28", "23:30|", "23:45|", "00:00|2021-03-01", "00:15|", "00:30|", "00:45|"}},
        {"two years: quarters",
         mar1,
         mar1 + 2 * 365 * 86400,
         {"|2021-04", "|2021-07", "|2021-10", "|2022-01", "|2022-04", "|2022-07", "|2022-10", "|2023-01"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> got;
        for (const cli::TimeTick& t : cli::time_ticks(k.t0, k.t1, 8)) got.push_back(t.time_label + "|" + t.date_label);
        EXPECT_EQ(got, k.labels);
    }
}

}  // namespace
}  // namespace mvprot::test
