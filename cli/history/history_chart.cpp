// The dose-rate chart of a history of months or years. A pixel column then
// covers hours or days of 10-minute intervals. The rates are taken together
// into hourly means (a column of an hour or more) or daily ones (a day or
// more), and a line goes through each column's mean; the band of each
// column reaches from its lowest to its highest single interval, so that a
// ten-minute peak is not lost in a daily mean, and the highest intervals of
// the range are marked with their times. A history of less than an hour
// per column is drawn as a dump's chart is.
#include "cli/history/history_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/html/chart/parts.h"
#include "cli/summary/summary.h"
#include "cli/text/counted.h"

namespace mvprot::cli::history {

namespace {

// The time each column covers: the covered pieces of the time axis (its
// cuts left out) over the width of the plot.
double seconds_per_column(const chart::Domain& d) {
    double covered = 0;
    for (const chart::Piece& p : d.pieces) covered += chart::seconds_between(p.t0, p.t1);
    return covered / kPlotWidth;
}

// The start of the step that t lies in; the first time of the 64-bit range
// for the times before the first whole step.
std::int64_t floor_to(std::int64_t t, std::int64_t step) {
    std::int64_t q = t / step;
    if (q * step > t) --q;
    std::int64_t start = 0;
    return __builtin_mul_overflow(q, step, &start) ? std::numeric_limits<std::int64_t>::min() : start;
}

}  // namespace

std::vector<Interval> highest_intervals(std::span<const Interval> intervals) {
    std::vector<Interval> peaks;
    const auto higher = [](const Interval& a, const Interval& b) {
        return a.rate != b.rate ? a.rate > b.rate : a.end < b.end;
    };
    for (const Interval& i : intervals) {
        if (!has_rate(i) || !(i.rate > 0) || !std::isfinite(i.rate)) continue;
        if (peaks.size() == kMaxPeaks && !higher(i, peaks.back())) continue;
        if (peaks.size() == kMaxPeaks) peaks.pop_back();
        peaks.insert(std::upper_bound(peaks.begin(), peaks.end(), i, higher), i);
    }
    return peaks;
}

std::int64_t mean_length_for(const chart::Domain& d) {
    const double s = seconds_per_column(d);
    if (s < 3600) return 0;
    return s < 86400 ? 3600 : 86400;
}

std::vector<Interval> means_of(std::span<const Interval> intervals, std::int64_t length, std::vector<double>* rated) {
    // The intervals come in time order: each run of the same hour or day
    // (by its end) gives one mean, weighted by the intervals' lengths.
    std::vector<Interval> means;
    double dose = 0, seconds = 0;
    std::uint64_t pulses = 0;
    std::int64_t slot = 0;
    bool open = false;
    auto close = [&] {
        const float rate = seconds > 0 ? static_cast<float>(dose / seconds) : -1.0f;
        means.push_back(
            Interval{chart::saturating_add(slot, length), pulses, static_cast<std::uint32_t>(length), rate});
        if (rated != nullptr) rated->push_back(seconds);
    };
    for (const Interval& i : intervals) {
        const std::int64_t s = floor_to(chart::saturating_add(i.end, -1), length);
        if (open && s != slot) close();
        if (!open || s != slot) {
            slot = s;
            dose = seconds = 0;
            pulses = 0;
            open = true;
        }
        pulses += i.pulses;
        if (has_rate(i)) {
            dose += static_cast<double>(i.rate) * i.seconds;
            seconds += i.seconds;
        }
    }
    if (open) close();
    return means;
}

namespace {

// The mean rate of each column, weighted by time, NaN where it has none:
// from the hourly or daily means in the column, so that line and band lie
// in the same columns.
std::vector<double> column_means(const std::vector<Interval>& means, const std::vector<double>& rated,
                                 const chart::Domain& d) {
    std::vector<double> dose(kPlotWidth, 0), seconds(kPlotWidth, 0);
    for (std::size_t m = 0; m < means.size(); ++m) {
        if (!has_rate(means[m])) continue;
        const int k = d.column(means[m].end);
        dose[k] += static_cast<double>(means[m].rate) * rated[m];
        seconds[k] += rated[m];
    }
    std::vector<double> mean(kPlotWidth, std::nan(""));
    for (int k = 0; k < kPlotWidth; ++k)
        if (seconds[k] > 0) mean[k] = dose[k] / seconds[k];
    return mean;
}

// The runs of columns that the line and the band go through without a break.
struct Run {
    int first, last;
};

std::vector<Run> runs_of(const std::vector<chart::Column>& cols) {
    std::vector<Run> runs;
    for (int k = 0; k < kPlotWidth; ++k) {
        if (!cols[k].has) continue;
        if (runs.empty() || cols[k].break_before)
            runs.push_back({k, k});
        else
            runs.back().last = k;
    }
    return runs;
}

// The x of column k.
std::string x_at(int k) { return std::to_string(chart::kLeft + k); }

// The band from the lowest to the highest interval of each column: along
// the highest from left to right, back along the lowest.
void draw_band(Svg& svg, const std::vector<chart::Column>& cols, const std::vector<Run>& runs, const RateAxis& axis) {
    std::string d;
    for (const Run& r : runs) {
        const double left = r.first == r.last ? -1.5 : 0;
        const double right = r.first == r.last ? 1.5 : 0;
        d += "M" + coord(chart::kLeft + r.first + left) + "," + coord(chart::y_of(axis, cols[r.first].max));
        for (int k = r.first; k <= r.last; ++k) {
            if (!cols[k].has) continue;
            d += "L" + x_at(k) + "," + coord(chart::y_of(axis, cols[k].max));
        }
        d += "L" + coord(chart::kLeft + r.last + right) + "," + coord(chart::y_of(axis, cols[r.last].max));
        d += "L" + coord(chart::kLeft + r.last + right) + "," + coord(chart::y_of(axis, cols[r.last].min));
        for (int k = r.last; k >= r.first; --k) {
            if (!cols[k].has) continue;
            d += "L" + x_at(k) + "," + coord(chart::y_of(axis, cols[k].min));
        }
        d += "L" + coord(chart::kLeft + r.first + left) + "," + coord(chart::y_of(axis, cols[r.first].min)) + "Z";
    }
    if (!d.empty()) svg.leaf("path", {{"class", "rate-band"}, {"fill", "#1f6fb2"}, {"fill-opacity", "0.25"}, {"d", d}});
    svg.newline();
}

// The line through the column means; returns its vertices.
std::size_t draw_mean_line(Svg& svg, const std::vector<chart::Column>& cols, const std::vector<Run>& runs,
                           const std::vector<double>& means, const RateAxis& axis) {
    std::string d;
    std::size_t points = 0;
    for (const Run& r : runs) {
        bool started = false;
        for (int k = r.first; k <= r.last; ++k) {
            if (!cols[k].has || std::isnan(means[k])) continue;
            const std::string y = coord(chart::y_of(axis, means[k]));
            if (r.first == r.last) {
                d += "M" + coord(chart::kLeft + k - 1.5) + "," + y + "h3";
            } else {
                d += (started ? "L" : "M") + x_at(k) + "," + y;
            }
            started = true;
            ++points;
        }
    }
    if (points > 0) svg.leaf("path", {{"class", "rate-line"}, {"d", d}}).newline();
    return points;
}

// A ring around each of the highest intervals, at the top of its column's
// band, with its rate and time.
std::size_t draw_peaks(Svg& svg, const std::vector<Interval>& peaks, const chart::Domain& d, const RateAxis& axis) {
    svg.open("g", {{"class", "peaks"}, {"fill", "none"}, {"stroke", "#c0392b"}, {"stroke-width", "1.5"}}).newline();
    for (const Interval& p : peaks) {
        svg.open("g", {{"class", "peak"}});
        svg.element("title", {}, "highest interval: " + interval_rate_text(p) + ", ending " + shown_time(p.end));
        svg.leaf("circle",
                 {{"cx", chart::kLeft + d.column(p.end)}, {"cy", coord(chart::y_of(axis, p.rate))}, {"r", 4}});
        svg.close("g").newline();
    }
    svg.close("g").newline();
    return peaks.size();
}

void draw_legend(Svg& svg, const char* per, const chart::BelowAxis& b, bool peaks) {
    constexpr int kBand = chart::kLeft + 80;
    svg.open("g", {{"class", "legend"}});
    chart::draw_line_legend(svg, chart::kLeft, (std::string(per) + " mean").c_str());
    svg.leaf("rect", {{"class", "rate-band"},
                      {"fill", "#1f6fb2"},
                      {"fill-opacity", "0.25"},
                      {"x", kBand},
                      {"y", chart::kLegendY - 10},
                      {"width", 24},
                      {"height", 10}});
    svg.element("text", {{"x", kBand + 30}, {"y", chart::kLegendY}}, "lowest to highest interval");
    chart::draw_no_rate_legend(svg, kBand + 250);
    chart::draw_marker_legend(svg, kBand + 380, chart::kLegendY, 150);
    if (b.any())
        chart::draw_below_axis_legend(
            svg, counted(b.below + b.zeros, "interval", "intervals") + " on the bottom line of the logarithmic axis");
    if (peaks) {
        const int y = chart::kLegendY + chart::kLegendRow * (b.any() ? 2 : 1);
        svg.leaf("circle", {{"cx", chart::kLeft + 12},
                            {"cy", y - 4},
                            {"r", 4},
                            {"fill", "none"},
                            {"stroke", "#c0392b"},
                            {"stroke-width", "1.5"}});
        svg.element("text", {{"x", chart::kLeft + 30}, {"y", y}},
                    "the highest intervals of the range (listed under the chart)");
    }
    svg.close("g").newline();
}

}  // namespace

std::string history_chart_svg(std::span<const Interval> intervals, std::span<const Event> events,
                              HistoryChartInfo* info) {
    HistoryChartInfo local;
    HistoryChartInfo& hi = info != nullptr ? *info : local;
    hi = HistoryChartInfo{};
    const std::optional<chart::Domain> domain = chart::time_domain(intervals, events);
    if (!domain) return {};
    hi.mean_length = mean_length_for(*domain);
    if (hi.mean_length == 0) return chart_svg(intervals, events);

    std::vector<double> rated;
    const std::vector<Interval> means = means_of(intervals, hi.mean_length, &rated);
    hi.means = means.size();
    // The axis, the band and the rates under a logarithmic axis are those of
    // the single intervals; the line and the no-rate band those of the means.
    const RateAxis axis = chart::rate_axis_of(intervals);
    const std::vector<chart::Column> cols = chart::envelope(means, *domain);
    const std::vector<chart::Column> singles = chart::envelope(intervals, *domain);
    const std::vector<Run> runs = runs_of(singles);
    const chart::BelowAxis below = chart::below_axis(intervals, axis);
    const std::vector<Interval> peaks = highest_intervals(intervals);
    const char* per = hi.mean_length == 3600 ? "hourly" : "daily";

    std::string out;
    out.reserve(96 * 1024);
    Svg svg(&out);
    const int rows = (below.any() ? 1 : 0) + (peaks.empty() ? 0 : 1);
    chart::open_chart(svg, chart::kHeight + rows * chart::kLegendRow,
                      std::string("dose rate over time, ") + per + " means");
    chart::draw_rate_axis(svg, axis);
    chart::draw_time_axis(svg, *domain);
    chart::draw_cuts(svg, *domain);
    chart::draw_no_rate_bands(svg, cols);
    draw_band(svg, singles, runs, axis);
    hi.points = draw_mean_line(svg, singles, runs, column_means(means, rated, *domain), axis);
    hi.markers = chart::draw_markers(svg, events, *domain);
    chart::draw_below_axis_marks(svg, singles, below);
    hi.peaks = draw_peaks(svg, peaks, *domain, axis);
    draw_legend(svg, per, below, !peaks.empty());
    svg.close("svg").newline();
    return out;
}

}  // namespace mvprot::cli::history
