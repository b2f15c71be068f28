// The rates below the bottom line of a logarithmic axis, and rates of 0,
// which no logarithmic axis shows: drawn on its bottom line, each column
// that holds one marked under the plot.
#include <cmath>

#include "cli/html/chart/parts.h"

namespace mvprot::cli::chart {

BelowAxis below_axis(std::span<const Interval> intervals, const RateAxis& axis) {
    BelowAxis b;
    if (!axis.log) return b;
    b.bottom = std::pow(10.0, axis.lo);
    for (const Interval& i : intervals) {
        if (!has_rate(i)) continue;
        if (i.rate == 0)
            ++b.zeros;
        else if (i.rate < b.bottom)
            ++b.below;
    }
    return b;
}

void draw_below_axis_marks(Svg& svg, const std::vector<Column>& cols, const BelowAxis& b) {
    if (!b.any()) return;
    svg.open("g", {{"class", "below-axis"}});
    for (int k = 0; k < kPlotWidth; ++k) {
        if (!cols[k].has || cols[k].min >= b.bottom) continue;
        svg.leaf("path", {{"d", "M" + std::to_string(kLeft + k) + "," + std::to_string(kBottom + 9) + "l-3,-6h6z"}});
    }
    svg.close("g").newline();
}

}  // namespace mvprot::cli::chart
