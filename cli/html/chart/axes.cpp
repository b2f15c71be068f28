// The dose-rate axis (linear or logarithmic, with its grid) and the time
// axis (calendar ticks in UTC). The axis turns logarithmic by the median of
// the summary.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cli/html/chart/parts.h"
#include "cli/summary/summary.h"

namespace mvprot::cli::chart {

namespace {

// The 0 in m stands for "none found yet", which works because rates of 0 are skipped: 0, 0.3 and
// 0.1 give 0.1, and a list without a positive rate gives 0.
double min_positive_rate(std::span<const Interval> intervals) {
    double m = 0;
    for (const Interval& i : intervals)
        if (has_rate(i) && i.rate > 0 && (m == 0 || i.rate < m)) m = i.rate;
    return m;
}

double max_rate(std::span<const Interval> intervals) {
    double m = 0;
    for (const Interval& i : intervals)
        if (has_rate(i)) m = std::max(m, static_cast<double>(i.rate));
    return m;
}

// About half the width of the longest tick label ("2021-11-03" in the
// tick font), for keeping labels inside the picture.
constexpr double kHalfLabel = 36;

void time_tick(Svg& svg, const TimeTick& t, double at) {
    const std::string x = coord(at);
    svg.leaf("line", {{"class", "grid"}, {"x1", x}, {"x2", x}, {"y1", kTop}, {"y2", kBottom + 4}});
    // A label at an edge of the picture is laid inward instead of centred,
    // so that no part of it is cut off.
    const char* anchor = at + kHalfLabel > kWidth ? "end" : at - kHalfLabel < 0 ? "start" : "middle";
    svg.open("text", {{"class", "tick"}, {"x", x}, {"y", kBottom + 18}, {"text-anchor", anchor}});
    if (!t.time_label.empty()) {
        svg.element("tspan", {{"x", x}}, t.time_label);
        if (!t.date_label.empty()) svg.element("tspan", {{"x", x}, {"dy", 14}}, t.date_label);
    } else {
        svg.text(t.date_label);
    }
    svg.close("text").newline();
}

}  // namespace

RateAxis rate_axis_of(std::span<const Interval> intervals) {
    return rate_axis(max_rate(intervals), median_rate(intervals), min_positive_rate(intervals));
}

void draw_rate_axis(Svg& svg, const RateAxis& axis) {
    svg.open("g", {{"class", "axis y-axis"}, {"data-scale", axis.log ? "log" : "linear"}}).newline();
    // ticks and labels run in parallel; an empty label marks a minor line, drawn fainter and
    // without text.
    for (std::size_t k = 0; k < axis.ticks.size(); ++k) {
        const std::string y = coord(y_of(axis, axis.ticks[k]));
        const bool labelled = !axis.labels[k].empty();
        svg.leaf("line", {{"class", labelled ? "grid" : "grid minor"},
                          {"x1", kLeft},
                          {"x2", kLeft + kPlotWidth},
                          {"y1", y},
                          {"y2", y}});
        if (labelled)
            svg.element("text",
                        {{"class", "tick"},
                         {"x", kLeft - 6},
                         {"y", y},
                         {"text-anchor", "end"},
                         {"dominant-baseline", "middle"}},
                        axis.labels[k]);
        svg.newline();
    }
    // The two escaped bytes are the micro sign in UTF-8, matching the charset the page declares.
    const std::string title = std::string("dH/dt in \xC2\xB5Sv/h") + (axis.log ? " (logarithmic)" : "");
    svg.element("text",
                {{"class", "axis-title"},
                 {"transform", "translate(16," + std::to_string(kTop + kPlotHeight / 2) + ") rotate(-90)"},
                 {"text-anchor", "middle"}},
                title);
    svg.newline().close("g").newline();
}

namespace {

// Up to eight ticks over the whole width, shared by the pieces by their
// width; a piece too narrow for a tick gets none.
int ticks_of(const Piece& p) {
    // Widths are measured against kPlotWidth - 1 = 879, the last column. A piece of 440 units has
    // a share of about 0.5 and gets 4 ticks; one narrower than about 55 units falls under half a
    // tick and gets none.
    const double share = (p.x1 - p.x0) / (kPlotWidth - 1);
    return share * 8 < 0.5 ? 0 : std::max(1, static_cast<int>(std::lround(share * 8)));
}

}  // namespace

void draw_time_axis(Svg& svg, const Domain& d) {
    svg.open("g", {{"class", "axis x-axis"}}).newline();
    struct Placed {
        TimeTick tick;
        double x;
        bool first_of_piece;
    };
    std::vector<Placed> placed;
    const bool cut = d.pieces.size() > 1;
    for (const Piece& p : d.pieces) {
        // Every piece of a cut axis gets a label: one too short for a round
        // time is labelled at its start.
        std::vector<TimeTick> ticks = time_ticks(p.t0, p.t1, std::max(ticks_of(p), cut ? 1 : 0));
        if (ticks.empty() && cut)
            if (std::optional<TimeTick> t = time_tick_at(p.t0)) ticks.push_back(std::move(*t));
        for (std::size_t k = 0; k < ticks.size(); ++k)
            placed.push_back(Placed{ticks[k], kLeft + d.x(ticks[k].t), cut && k == 0});
    }
    // The other ticks give way to a piece's first label where they would
    // overlap it.
    const auto clear_of_firsts = [&](const Placed& t) {
        if (t.first_of_piece) return true;
        for (const Placed& f : placed)
            if (f.first_of_piece && std::abs(f.x - t.x) < 2 * kHalfLabel) return false;
        return true;
    };
    for (const Placed& t : placed)
        if (clear_of_firsts(t)) time_tick(svg, t.tick, t.x);
    svg.element(
        "text",
        {{"class", "axis-title"}, {"x", kLeft + kPlotWidth / 2}, {"y", kBottom + 54}, {"text-anchor", "middle"}},
        "time (UTC, the device's clock)");
    svg.newline().close("g").newline();
}

void draw_cuts(Svg& svg, const Domain& d) {
    if (d.pieces.size() < 2) return;
    svg.open("g", {{"class", "cuts"}}).newline();
    for (std::size_t k = 0; k + 1 < d.pieces.size(); ++k) {
        const Piece& before = d.pieces[k];
        const Piece& after = d.pieces[k + 1];
        const double x = kLeft + before.x1;
        svg.open("g", {{"class", "cut"}});
        svg.element("title", {},
                    "no counting interval from " + iso_time(before.t1) + " to " + iso_time(after.t0) + " (+" +
                        duration_text(std::llround(std::min(seconds_between(before.t1, after.t0), 9.2e18))) +
                        "); the time axis is cut here");
        svg.leaf("rect", {{"x", coord(x + 2)}, {"y", kTop}, {"width", kCutWidth - 4}, {"height", kPlotHeight}});
        // A zigzag across the time axis.
        svg.leaf("path", {{"d", "M" + coord(x + 2) + "," + std::to_string(kBottom + 4) + "l2.5,-8l5,8l2.5,-8"}});
        svg.close("g").newline();
    }
    svg.close("g").newline();
}

}  // namespace mvprot::cli::chart
