// The pieces of the dose-rate chart, in the order chart_svg() draws them:
// the time domain, the min/max envelope of the rates per column, the two
// axes, the bands of intervals without a rate, the rate line, the alarm and
// overflow markers and the legend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "html/html.h"
#include "html/svg.h"
#include "html/ticks.h"
#include "records/records.h"

namespace mvprot::cli::chart {

constexpr int kLeft = 72;  // left edge of the plot
constexpr int kTop = 44;   // below the three marker rows
constexpr int kWidth = kLeft + kPlotWidth + 16;
constexpr int kBottom = kTop + kPlotHeight;
constexpr int kHeight = kBottom + 84;  // tick labels, axis title, legend

// The time span of the chart and where a time lies in it.
struct Domain {
    std::int64_t t0 = 0, t1 = 0;
    double span = 1;
    // The plot column of a time, 0 to kPlotWidth - 1.
    int column(std::int64_t t) const;
    // Its x coordinate in the plot, not rounded to a column.
    double x(std::int64_t t) const;
};

// Every interval end and every timed alarm or overflow, widened to an hour
// when it is shorter than a minute; none when there is nothing to show.
std::optional<Domain> time_domain(std::span<const Interval> intervals, std::span<const Event> events);

// One column of the plot.
struct Column {
    bool has = false;
    bool break_before = false;  // the line does not come in from the left
    bool no_rate = false;       // an interval without a rate ends here
    float min = 0, max = 0;
    int seen = 0;                // rates in the column so far
    int min_at = 0, max_at = 0;  // when min and max were reached: drawn in that order
};

// The rates reduced to their minimum and maximum per column; the line is
// broken where an interval has no rate or where the protocol's time jumps.
std::vector<Column> envelope(std::span<const Interval> intervals, const Domain& d);

// The dose-rate axis for the rates of the intervals.
RateAxis rate_axis_of(std::span<const Interval> intervals);

// The y coordinate of a rate.
inline double y_of(const RateAxis& axis, double rate) { return kBottom - axis.position(rate) * kPlotHeight; }

void draw_rate_axis(Svg& svg, const RateAxis& axis);
void draw_time_axis(Svg& svg, const Domain& d);
void draw_no_rate_bands(Svg& svg, const std::vector<Column>& cols);
// Returns the number of vertices drawn.
std::size_t draw_rate_line(Svg& svg, const std::vector<Column>& cols, const RateAxis& axis);
// Returns the number of markers drawn.
std::size_t draw_markers(Svg& svg, std::span<const Event> events, const Domain& d);
void draw_legend(Svg& svg);

// The alarm and overflow kinds that the chart marks, each in its row above
// the plot.
struct MarkerKind {
    EventKind kind;
    const char* css;   // class suffix
    const char* name;  // legend and tooltip
    int row;           // row above the plot
};
inline constexpr MarkerKind kMarkers[] = {
    {EventKind::kDoseRateAlarm, "dose-rate-alarm", "dose-rate alarm", 0},
    {EventKind::kDoseAlarm, "dose-alarm", "dose alarm", 1},
    {EventKind::kOverflow, "overflow", "dose-rate overflow", 2},
};
const MarkerKind* marker_of(EventKind k);

}  // namespace mvprot::cli::chart
