// The dose-rate chart: the plot area, the two axes, the bands of intervals
// without a rate, the rate line, the markers and the legend.
#include "html/chart/parts.h"

namespace mvprot::cli {

std::string chart_svg(std::span<const Interval> intervals, std::span<const Event> events, ChartInfo* info) {
    ChartInfo local;
    ChartInfo& ci = info != nullptr ? *info : local;
    ci = ChartInfo{};
    const std::optional<chart::Domain> domain = chart::time_domain(intervals, events);
    if (!domain) return {};
    const RateAxis axis = chart::rate_axis_of(intervals);
    const std::vector<chart::Column> cols = chart::envelope(intervals, *domain);

    std::string out;
    out.reserve(64 * 1024);
    Svg svg(&out);
    svg.open("svg", {{"id", "chart"},
                     {"class", "chart"},
                     {"xmlns", "http://www.w3.org/2000/svg"},
                     {"viewBox", "0 0 " + std::to_string(chart::kWidth) + " " + std::to_string(chart::kHeight)},
                     {"role", "img"},
                     {"aria-label", "dose rate over time"}})
        .newline();
    svg.leaf("rect", {{"class", "plot-area"},
                      {"x", chart::kLeft},
                      {"y", chart::kTop},
                      {"width", kPlotWidth},
                      {"height", kPlotHeight}})
        .newline();
    chart::draw_rate_axis(svg, axis);
    chart::draw_time_axis(svg, *domain);
    chart::draw_no_rate_bands(svg, cols);
    ci.points = chart::draw_rate_line(svg, cols, axis);
    ci.markers = chart::draw_markers(svg, events, *domain);
    chart::draw_legend(svg);
    svg.close("svg").newline();
    return out;
}

}  // namespace mvprot::cli
