// The chart of a history of months or years: hourly or daily means, a band
// per pixel column from the lowest to the highest mean, the mean line, and
// a size that does not grow with the years.
#include <gtest/gtest.h>

#include <cmath>

#include "history/history_chart.h"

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

}  // namespace
}  // namespace mvprot::cli::history
