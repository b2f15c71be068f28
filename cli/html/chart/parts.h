// The pieces of the dose-rate chart, in the order chart_svg() draws them:
// the time domain, the min/max envelope of the rates per column, the two
// axes, the bands of intervals without a rate, the rate line, the alarm and
// overflow markers and the legend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "cli/html/html.h"
#include "cli/html/svg.h"
#include "cli/html/ticks.h"
#include "mvprot/records.h"

namespace mvprot::cli::chart {

constexpr int kLeft = 72;  // left edge of the plot
constexpr int kTop = 44;   // below the three marker rows
constexpr int kWidth = kLeft + kPlotWidth + 16;
constexpr int kBottom = kTop + kPlotHeight;
constexpr int kHeight = kBottom + 84;   // tick labels, axis title, legend
constexpr int kLegendRow = 18;          // a second row of the legend, when it has one
constexpr int kLegendY = kBottom + 76;  // the baseline of the legend's first row

// Where the time axis is cut: a stretch without any interval that is longer
// than a quarter of the time the intervals cover (the clock set back or
// ahead, a stand-in date of a failed timestamp, a long stop) takes this
// many units of the plot instead of most of its width. At most kMaxCuts of
// the longest such stretches are cut.
constexpr int kCutWidth = 14;
constexpr std::size_t kMaxCuts = 8;
// The least width of a piece of the axis, so that a lone interval between
// two cuts stays visible.
constexpr double kMinPieceWidth = 4;

// Times from a store can lie anywhere in the 64-bit range: their
// differences are taken as doubles, their sums saturate at its ends.
inline double seconds_between(std::int64_t a, std::int64_t b) {
    return static_cast<double>(b) - static_cast<double>(a);
}
inline std::int64_t saturating_add(std::int64_t t, std::int64_t d) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(t, d, &r)) return r;
    return d < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// A piece of the time axis: the times t0 to t1 over the plot units x0 to x1.
struct Piece {
    std::int64_t t0, t1;
    double x0, x1;
};

// The time axis of the chart: one piece, or several with a cut between
// each two.
struct Domain {
    std::vector<Piece> pieces;
    std::int64_t t0() const { return pieces.front().t0; }
    std::int64_t t1() const { return pieces.back().t1; }
    // The plot column of a time, 0 to kPlotWidth - 1.
    int column(std::int64_t t) const;
    // Its x coordinate in the plot, not rounded to a column; a time in a cut
    // lies at the cut's left edge.
    double x(std::int64_t t) const;
};

// Opens the <svg> element of a chart `height` units high, labelled for
// screen readers, and draws its plot area.
void open_chart(Svg& svg, int height, const std::string& label);

// The time axis over every interval and every timed alarm or overflow,
// widened to an hour when it is shorter than a minute; none when there is
// nothing to show.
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
// The cuts of the time axis, each a narrow band with a zigzag on the axis.
void draw_cuts(Svg& svg, const Domain& d);
void draw_no_rate_bands(Svg& svg, const std::vector<Column>& cols);
// Returns the number of vertices drawn.
std::size_t draw_rate_line(Svg& svg, const std::vector<Column>& cols, const RateAxis& axis);
// Returns the number of markers drawn.
std::size_t draw_markers(Svg& svg, std::span<const Event> events, const Domain& d);
// The rates that a logarithmic axis cannot show where they are: those below
// its bottom line and those of 0. They are drawn on the bottom line, marked
// under it, and counted in the legend.
struct BelowAxis {
    std::size_t below = 0;  // rates above 0 but below the bottom line
    std::size_t zeros = 0;  // rates of 0
    double bottom = 0;      // the rate of the bottom line
    bool any() const { return below + zeros > 0; }
};
BelowAxis below_axis(std::span<const Interval> intervals, const RateAxis& axis);
void draw_below_axis_marks(Svg& svg, const std::vector<Column>& cols, const BelowAxis& b);

// The entries of the legend, at x on the baseline kLegendY: the rate line
// under `name`, the band of intervals without a rate, and the three marker
// kinds `step` apart (it returns the x after them); on the legend's second
// row, the mark of the rates on the bottom line of a logarithmic axis and
// its text.
void draw_line_legend(Svg& svg, int x, const char* name);
void draw_no_rate_legend(Svg& svg, int x);
int draw_marker_legend(Svg& svg, int x, int y, int step);
void draw_below_axis_legend(Svg& svg, const std::string& text);
// The legend: a second row counts the rates under a logarithmic axis.
void draw_legend(Svg& svg, const BelowAxis& b);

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
