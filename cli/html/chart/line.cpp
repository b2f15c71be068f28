// The rate line through the envelope, broken where the envelope says. A
// piece of a single vertex (a lone interval between two gaps) is drawn as a
// short level segment, so that it shows.
#include "cli/html/chart/parts.h"

namespace mvprot::cli::chart {

namespace {

// The path commands of one column: its first value, then its second when
// the column has two. Returns the vertices added.
std::size_t column_path(std::string& d, int k, const Column& col, const RateAxis& axis, bool starts, bool ends) {
    const bool min_first = col.min_at <= col.max_at;
    const float a = min_first ? col.min : col.max;
    const float b = min_first ? col.max : col.min;
    if (starts && ends && a == b) {
        d += "M" + coord(kLeft + k - 1.5) + "," + coord(y_of(axis, a)) + "h3";
        return 1;
    }
    const std::string x = std::to_string(kLeft + k);
    d += (starts ? "M" : "L") + x + "," + coord(y_of(axis, a));
    if (b == a) return 1;
    d += "L" + x + "," + coord(y_of(axis, b));
    return 2;
}

}  // namespace

std::size_t draw_rate_line(Svg& svg, const std::vector<Column>& cols, const RateAxis& axis) {
    std::string d;
    d.reserve(kPlotWidth * 28);
    std::size_t points = 0;
    for (int k = 0; k < kPlotWidth; ++k) {
        const Column& col = cols[k];
        if (!col.has) continue;
        int next = k + 1;
        while (next < kPlotWidth && !cols[next].has) ++next;
        const bool ends = next == kPlotWidth || cols[next].break_before;
        points += column_path(d, k, col, axis, col.break_before || points == 0, ends);
    }
    if (points > 0) svg.leaf("path", {{"class", "rate-line"}, {"d", d}}).newline();
    return points;
}

}  // namespace mvprot::cli::chart
