// The time domain of the chart.
#include <algorithm>
#include <cmath>

#include "html/chart/parts.h"

namespace mvprot::cli::chart {

int Domain::column(std::int64_t t) const {
    const double x = static_cast<double>(t - t0) / span * (kPlotWidth - 1);
    return std::clamp(static_cast<int>(std::lround(x)), 0, kPlotWidth - 1);
}

double Domain::x(std::int64_t t) const { return static_cast<double>(t - t0) / span * (kPlotWidth - 1); }

std::optional<Domain> time_domain(std::span<const Interval> intervals, std::span<const Event> events) {
    bool any = false;
    Domain d;
    auto widen = [&](std::int64_t t) {
        if (!any) d.t0 = d.t1 = t;
        d.t0 = std::min(d.t0, t);
        d.t1 = std::max(d.t1, t);
        any = true;
    };
    for (const Interval& i : intervals) widen(i.end);
    for (const Event& e : events)
        if (e.timed && marker_of(e.kind) != nullptr) widen(e.time);
    if (!any) return std::nullopt;
    if (d.t1 - d.t0 < 60) {
        d.t0 -= 1800;
        d.t1 += 1800;
    }
    d.span = static_cast<double>(d.t1 - d.t0);
    return d;
}

}  // namespace mvprot::cli::chart
