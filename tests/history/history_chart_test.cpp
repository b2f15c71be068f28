// The chart of a history of months or years: hourly or daily means, a band
// per pixel column from the lowest to the highest mean, the mean line, and
// a size that does not grow with the years.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "cli/history/history_chart.h"
#include "cli/history/history_page.h"

namespace mvprot::cli::history {
namespace {

constexpr std::int64_t k2015 = 1420070400;  // 2015-01-01T00:00:00Z

// `days` of 10-minute intervals from 2015 on: 200 pulses and a rate that
// rises through each day from 0.1 to 0.2 uSv/h, every hour's first interval
// without a rate when `holes` is set.
std::vector<Interval> ten_minute_history(int days, bool holes = false) {
    std::vector<Interval> v;
    for (int k = 0; k < days * 144; ++k) {
        const float rate = holes && k % 6 == 0 ? -1.0f : 0.1f + 0.1f * static_cast<float>(k % 144) / 144.0f;
        v.push_back(Interval{k2015 + 600LL * (k + 1), 200, 600, rate});
    }
    return v;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(HistoryMeans, HourlyMeansAreWeightedByLengthAndKeyedByTheEnd) {
    // 00:00-00:10 at 1.0 for 600 s, 00:10-00:50 at 2.0 for 2400 s, then an
    // interval that ends at 01:00 exactly (the first hour's) without a rate,
    // and one in the next hour.
    const std::vector<Interval> in = {
        {k2015 + 600, 10, 600, 1.0f},
        {k2015 + 3000, 40, 2400, 2.0f},
        {k2015 + 3600, 5, 600, -1.0f},
        {k2015 + 4200, 7, 600, 0.5f},
    };
    std::vector<double> rated;
    const std::vector<Interval> m = means_of(in, 3600, &rated);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].end, k2015 + 3600);
    EXPECT_EQ(m[0].start(), k2015);
    EXPECT_EQ(m[0].pulses, 55u);
    EXPECT_FLOAT_EQ(m[0].rate, (1.0f * 600 + 2.0f * 2400) / 3000);
    EXPECT_EQ(rated[0], 3000);
    EXPECT_EQ(m[1].end, k2015 + 7200);
    EXPECT_FLOAT_EQ(m[1].rate, 0.5f);
    // An hour whose intervals all lack a rate has no mean.
    const std::vector<Interval> none = means_of(std::vector<Interval>{{k2015 + 600, 3, 600, -1.0f}}, 3600);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(has_rate(none[0]));
}

TEST(HistoryChart, TheMeansFollowTheRange) {
    const struct {
        int days;
        std::int64_t mean_length;
    } cases[] = {{20, 0}, {60, 3600}, {365, 3600}, {1826, 86400}};
    for (const auto& c : cases) {
        HistoryChartInfo info;
        const std::string svg = history_chart_svg(ten_minute_history(c.days), {}, &info);
        ASSERT_FALSE(svg.empty());
        EXPECT_EQ(info.mean_length, c.mean_length) << c.days << " days";
        if (c.mean_length == 0) {
            EXPECT_EQ(count(svg, "rate-band"), 0u) << "a short history is drawn as a dump";
            continue;
        }
        EXPECT_EQ(info.means, static_cast<std::size_t>(c.days) * 86400 / c.mean_length);
        // One band (in the legend too) and a line of one vertex per column.
        EXPECT_EQ(count(svg, "class=\"rate-band\""), 2u);
        EXPECT_LE(info.points, static_cast<std::size_t>(kPlotWidth));
        EXPECT_GE(info.points, static_cast<std::size_t>(kPlotWidth) - 2);
        EXPECT_NE(svg.find(c.mean_length == 3600 ? "hourly mean" : "daily mean"), std::string::npos);
    }
}

TEST(HistoryChart, FiveYearsMakeAChartOfTheSameSizeAsOne) {
    // The chart's size depends on the plot's width, not on the number of
    // intervals: five years of 10-minute intervals give no bigger a page.
    const std::string one = history_chart_svg(ten_minute_history(365), {});
    const std::string five = history_chart_svg(ten_minute_history(1826, true), {});
    EXPECT_LT(five.size(), 2 * one.size());
    EXPECT_LT(five.size(), 200u * 1024);
    // The daily means of a day that rises from 0.1 to 0.2 are all about 0.15,
    // whatever holes the hours have: the band is narrow around the line.
    EXPECT_NE(five.find("daily mean"), std::string::npos);
}

TEST(HistoryChart, AlarmsAreMarkedAndAGapBreaksLineAndBand) {
    std::vector<Interval> v = ten_minute_history(200);
    // Take out days 80 to 119: the line and the band stop and start again.
    v.erase(v.begin() + 80 * 144, v.begin() + 120 * 144);
    const std::vector<Event> events = {{k2015 + 86400 * 150, 0, 0, EventKind::kDoseRateAlarm, true, 0}};
    HistoryChartInfo info;
    const std::string svg = history_chart_svg(v, events, &info);
    EXPECT_EQ(info.markers, 1u);
    const std::size_t band = svg.find("class=\"rate-band\"");
    ASSERT_NE(band, std::string::npos);
    const std::string band_path = svg.substr(band, svg.find("/>", band) - band);
    EXPECT_EQ(count(band_path, "M"), 2u) << "one closed band on each side of the gap";
    EXPECT_EQ(count(band_path, "Z"), 2u);
}

// The value of attribute `name` in the first element at or after `at`.
std::string attribute(const std::string& svg, std::size_t at, const std::string& name) {
    const std::size_t k = svg.find(" " + name + "=\"", at);
    if (k == std::string::npos) return {};
    const std::size_t v = k + name.size() + 3;
    return svg.substr(v, svg.find('"', v) - v);
}

// Five years of background at 0.1 to 0.2 uSv/h with ten-minute peaks of 100
// and 60 uSv/h: daily means under 1 uSv/h, but the peaks reach the top of
// their columns' band, the axis takes them in, and they are marked.
TEST(HistoryChart, TenMinutePeaksReachTheBandAndAreMarked) {
    std::vector<Interval> v = ten_minute_history(1826);
    v[500 * 144 + 7].rate = 100.0f;
    v[1200 * 144 + 70].rate = 60.0f;
    HistoryChartInfo info;
    const std::string svg = history_chart_svg(v, {}, &info);
    ASSERT_EQ(info.mean_length, 86400);
    EXPECT_EQ(info.peaks, kMaxPeaks);
    const std::size_t peak =
        svg.find("<title>highest interval: 100.0 \xC2\xB1 7.1 \xC2\xB5Sv/h, ending 2016-05-15T01:20:00Z");
    ASSERT_NE(peak, std::string::npos) << svg;
    const std::string cy = attribute(svg, peak, "cy");
    ASSERT_FALSE(cy.empty());
    EXPECT_LT(std::stod(cy), 44 + 30) << "the peak lies at the top of the plot";
    const std::size_t band = svg.find("class=\"rate-band\"");
    ASSERT_NE(band, std::string::npos);
    const std::string band_path = attribute(svg, band, "d");
    EXPECT_NE(band_path.find("," + cy + "L"), std::string::npos) << "the band reaches the peak";
    EXPECT_NE(svg.find("ending 2018-04-15T11:50:00Z"), std::string::npos) << "the second peak is marked too";
    EXPECT_NE(svg.find("lowest to highest interval"), std::string::npos);

    // The page lists them with their times, highest first.
    mvprot::history::MergedHistory m{};
    m.records.intervals = v;
    const std::string page = history_page(m, "h.db");
    const std::size_t list = page.find("<h2>Highest intervals</h2>");
    ASSERT_NE(list, std::string::npos);
    const std::size_t first = page.find("2016-05-15T01:20:00Z", list);
    const std::size_t second = page.find("2018-04-15T11:50:00Z", list);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // With its unit and its uncertainty from the interval's 200 pulses.
    EXPECT_NE(page.find("<td class=\"num\">100.0 \xC2\xB1 7.1 \xC2\xB5Sv/h</td>", list), std::string::npos);
}

TEST(HistoryChart, HighestIntervalsAreTheTenHighestEarlierFirst) {
    std::vector<Interval> v;
    for (int k = 0; k < 30; ++k) v.push_back(Interval{k2015 + 600LL * (k + 1), 1, 600, static_cast<float>(k % 15)});
    v.push_back(Interval{k2015 + 600LL * 40, 1, 600, -1.0f});
    v.push_back(Interval{k2015 + 600LL * 41, 1, 600, std::numeric_limits<float>::infinity()});
    const std::vector<Interval> top = highest_intervals(v);
    ASSERT_EQ(top.size(), kMaxPeaks);
    EXPECT_EQ(top[0].rate, 14.0f);
    EXPECT_EQ(top[0].end, k2015 + 600LL * 15);
    EXPECT_EQ(top[1].rate, 14.0f);
    EXPECT_EQ(top[1].end, k2015 + 600LL * 30);
    EXPECT_EQ(top[9].rate, 10.0f);
    EXPECT_TRUE(highest_intervals(std::vector<Interval>{{k2015, 1, 600, 0.0f}}).empty());
}

// A year of intervals, three years without any, then a day: the axis is cut,
// and the day's short piece gets a label of its own. No label reaches past
// an edge of the picture.
TEST(HistoryChart, EveryPieceOfACutAxisIsLabelledAndNoLabelIsClipped) {
    std::vector<Interval> v = ten_minute_history(365);
    const std::int64_t later = k2015 + 4LL * 365 * 86400;
    for (int k = 0; k < 144; ++k) v.push_back(Interval{later + 600LL * (k + 1), 200, 600, 0.15f});
    const std::string svg = history_chart_svg(v, {});
    ASSERT_NE(svg.find("class=\"cut\""), std::string::npos);
    const std::size_t axis = svg.find("class=\"axis x-axis\"");
    const std::size_t end = svg.find("</g>", axis);
    const std::string ticks = svg.substr(axis, end - axis);
    const std::regex tick("<text class=\"tick\" x=\"([-0-9.]+)\" y=\"[0-9.]+\" text-anchor=\"(\\w+)\"");
    double rightmost = -72;
    int labels = 0;
    for (auto it = std::sregex_iterator(ticks.begin(), ticks.end(), tick); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]);
        const std::string anchor = (*it)[2];
        ++labels;
        EXPECT_GE(x - rightmost, 72) << "two labels overlap at " << x;
        rightmost = std::max(rightmost, x);
        if (anchor == "middle") {
            EXPECT_LE(x + 36, 72 + kPlotWidth + 16) << "clipped at the right: " << x;
            EXPECT_GE(x - 36, 0) << "clipped at the left: " << x;
        } else {
            EXPECT_EQ(anchor, x > 480 ? "end" : "start") << x;
        }
    }
    EXPECT_GE(labels, 3);
    EXPECT_GT(rightmost, 72 + kPlotWidth - 20) << "the day after the cut has no label";
    EXPECT_NE(ticks.find(">2018-12-31<"), std::string::npos) << ticks;
}

// The event list of a long history: the alarm and the interval changes
// first, the 224 timestamps as one row.
TEST(HistoryPage, TheEventListGroupsRepeatedKindsAndNamesAlarmsFirst) {
    mvprot::history::MergedHistory m{};
    m.records.intervals = ten_minute_history(2);
    for (int k = 0; k < 224; ++k) {
        m.records.events.push_back({k2015 + 3600LL * k, 0, 0, EventKind::kTimestamp, true, 0});
        if (k == 100) m.records.events.push_back({k2015 + 3600LL * k + 60, 0, 0, EventKind::kDoseRateAlarm, true, 0});
    }
    m.records.events.push_back({k2015 + 3600LL * 300, 600, 0, EventKind::kIntervalChange, true, 0});
    m.records.events.push_back({k2015 + 3600LL * 301, 0, 0, EventKind::kCalibrationSet, true, 0});
    const std::string page = history_page(m, "h.db");
    const std::size_t list = page.find("<h2>Event list</h2>");
    ASSERT_NE(list, std::string::npos);
    const std::string events = page.substr(list);
    EXPECT_EQ(count(events, "<tr class=\"event\">"), 4u) << events;
    const std::size_t alarm = events.find("dose-rate alarm fired");
    const std::size_t change = events.find("protocol interval now 600 s");
    const std::size_t stamps = events.find("224 new timestamps, first 2015-01-01 00:00:00, last 2015-01-10 07:00:00");
    const std::size_t set = events.find("calibration set 0 active");
    ASSERT_NE(alarm, std::string::npos);
    ASSERT_NE(change, std::string::npos);
    ASSERT_NE(stamps, std::string::npos) << events;
    ASSERT_NE(set, std::string::npos);
    EXPECT_LT(alarm, change);
    EXPECT_LT(change, stamps);
    EXPECT_LT(stamps, set);
}

}  // namespace
}  // namespace mvprot::cli::history
