// Columns that hold an interval without a rate, as a band under the plot.
#include "cli/html/chart/parts.h"

namespace mvprot::cli::chart {

void draw_no_rate_bands(Svg& svg, const std::vector<Column>& cols) {
    svg.open("g", {{"class", "no-rate"}});
    for (int k = 0; k < kPlotWidth;) {
        if (!cols[k].no_rate) {
            ++k;
            continue;
        }
        int e = k;
        while (e < kPlotWidth && cols[e].no_rate) ++e;
        svg.leaf("rect", {{"x", kLeft + k}, {"y", kBottom - 6}, {"width", e - k}, {"height", 6}});
        k = e;
    }
    svg.close("g").newline();
}

}  // namespace mvprot::cli::chart
