// The time axis of the chart: the stretches of time the intervals cover,
// laid side by side, with the long empty stretches between them cut out.
#include <algorithm>
#include <cmath>

#include "cli/html/chart/parts.h"

namespace mvprot::cli::chart {

namespace {

struct Span {
    std::int64_t t0, t1;
    bool operator<(const Span& o) const { return t0 < o.t0; }
};

// Every interval and every timed alarm or overflow, as a stretch of time.
std::vector<Span> spans_of(std::span<const Interval> intervals, std::span<const Event> events) {
    std::vector<Span> spans;
    spans.reserve(intervals.size() + 16);
    for (const Interval& i : intervals) spans.push_back(Span{std::min(i.start(), i.end), i.end});
    for (const Event& e : events)
        if (e.timed && marker_of(e.kind) != nullptr) spans.push_back(Span{e.time, e.time});
    std::sort(spans.begin(), spans.end());
    return spans;
}

// The sorted stretches merged where they overlap or touch.
std::vector<Span> merged(const std::vector<Span>& spans) {
    std::vector<Span> out;
    for (const Span& s : spans) {
        if (!out.empty() && s.t0 <= out.back().t1)
            out.back().t1 = std::max(out.back().t1, s.t1);
        else
            out.push_back(s);
    }
    return out;
}

// The indices k of the gaps (between ranges k and k + 1) to cut.
std::vector<std::size_t> cuts_of(const std::vector<Span>& ranges) {
    double covered = 0;
    for (const Span& r : ranges) covered += seconds_between(r.t0, r.t1);
    std::vector<std::size_t> gaps;
    for (std::size_t k = 0; k + 1 < ranges.size(); ++k)
        if (seconds_between(ranges[k].t1, ranges[k + 1].t0) > std::max(covered / 4, 60.0)) gaps.push_back(k);
    const auto longer = [&](std::size_t a, std::size_t b) {
        return seconds_between(ranges[a].t1, ranges[a + 1].t0) > seconds_between(ranges[b].t1, ranges[b + 1].t0);
    };
    std::sort(gaps.begin(), gaps.end(), longer);
    if (gaps.size() > kMaxCuts) gaps.resize(kMaxCuts);
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}

// Lays the pieces over the plot: each at least kMinPieceWidth wide, the
// rest of the width shared by their lengths of time.
void lay_out(std::vector<Piece>& pieces) {
    const double width = (kPlotWidth - 1) - kCutWidth * static_cast<double>(pieces.size() - 1);
    double total = 0;
    for (const Piece& p : pieces) total += seconds_between(p.t0, p.t1);
    const std::size_t n = pieces.size();
    const double spare = width - (n > 1 ? kMinPieceWidth * static_cast<double>(n) : 0);
    double x = 0;
    for (Piece& p : pieces) {
        const double share = total > 0 ? seconds_between(p.t0, p.t1) / total : 1.0 / static_cast<double>(n);
        p.x0 = x;
        p.x1 = x + (n > 1 ? kMinPieceWidth : 0) + spare * share;
        x = p.x1 + kCutWidth;
    }
}

}  // namespace

double Domain::x(std::int64_t t) const {
    // The last piece that starts at or before t.
    auto it =
        std::upper_bound(pieces.begin(), pieces.end(), t, [](std::int64_t v, const Piece& p) { return v < p.t0; });
    if (it == pieces.begin()) return pieces.front().x0;
    const Piece& p = *(it - 1);
    if (t >= p.t1) return p.x1;
    return p.x0 + seconds_between(p.t0, t) / seconds_between(p.t0, p.t1) * (p.x1 - p.x0);
}

int Domain::column(std::int64_t t) const { return std::clamp(static_cast<int>(std::lround(x(t))), 0, kPlotWidth - 1); }

std::optional<Domain> time_domain(std::span<const Interval> intervals, std::span<const Event> events) {
    const std::vector<Span> ranges = merged(spans_of(intervals, events));
    if (ranges.empty()) return std::nullopt;
    Domain d;
    if (seconds_between(ranges.front().t0, ranges.back().t1) < 60) {
        d.pieces.push_back(
            Piece{saturating_add(ranges.front().t0, -1800), saturating_add(ranges.back().t1, 1800), 0, 0});
        lay_out(d.pieces);
        return d;
    }
    std::size_t first = 0;
    for (const std::size_t k : cuts_of(ranges)) {
        d.pieces.push_back(Piece{ranges[first].t0, ranges[k].t1, 0, 0});
        first = k + 1;
    }
    d.pieces.push_back(Piece{ranges[first].t0, ranges.back().t1, 0, 0});
    lay_out(d.pieces);
    return d;
}

}  // namespace mvprot::cli::chart
