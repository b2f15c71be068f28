// The dose-rate chart: the plot area, the two axes with the cuts of the time
// axis, the bands of intervals without a rate, the rate line, the marks of
// rates under a logarithmic axis, the alarm markers and the legend.
#include "cli/html/chart/parts.h"

namespace mvprot::cli {

void chart::open_chart(Svg& svg, int height, const std::string& label) {
    svg.open("svg", {{"id", "chart"},
                     {"class", "chart"},
                     {"xmlns", "http://www.w3.org/2000/svg"},
                     {"viewBox", "0 0 " + std::to_string(kWidth) + " " + std::to_string(height)},
                     {"role", "img"},
                     {"aria-label", label}})
        .newline();
    svg.leaf("rect",
             {{"class", "plot-area"}, {"x", kLeft}, {"y", kTop}, {"width", kPlotWidth}, {"height", kPlotHeight}})
        .newline();
}

std::string chart_svg(std::span<const Interval> intervals, std::span<const Event> events, ChartInfo* info) {
    ChartInfo local;
    ChartInfo& ci = info != nullptr ? *info : local;
    ci = ChartInfo{};
    const std::optional<chart::Domain> domain = chart::time_domain(intervals, events);
    if (!domain) return {};
    const RateAxis axis = chart::rate_axis_of(intervals);
    const std::vector<chart::Column> cols = chart::envelope(intervals, *domain);
    const chart::BelowAxis below = chart::below_axis(intervals, axis);
    const int height = chart::kHeight + (below.any() ? chart::kLegendRow : 0);

    std::string out;
    out.reserve(64 * 1024);
    Svg svg(&out);
    chart::open_chart(svg, height, "dose rate over time");
    chart::draw_rate_axis(svg, axis);
    chart::draw_time_axis(svg, *domain);
    chart::draw_cuts(svg, *domain);
    chart::draw_no_rate_bands(svg, cols);
    ci.points = chart::draw_rate_line(svg, cols, axis);
    chart::draw_below_axis_marks(svg, cols, below);
    ci.markers = chart::draw_markers(svg, events, *domain);
    chart::draw_legend(svg, below);
    ci.pieces = domain->pieces.size();
    ci.below_axis = below.below;
    ci.zeros_below_axis = below.zeros;
    svg.close("svg").newline();
    return out;
}

}  // namespace mvprot::cli
