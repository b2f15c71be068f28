// The dose-rate chart. The rate line is reduced to a min/max envelope per
// column of the plot, so that a dump of 30,000 intervals gives at most two
// vertices per column and no peak is lost; it is broken where an interval
// has no rate or where the protocol's time jumps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "text/escape.h"
#include "html/html.h"
#include "html/ticks.h"

namespace mvprot::cli {

namespace {

// Draws the dose rates of a set of records as one SVG string. A first pass over intervals and
// events finds the time domain and the highest rate, which fix the column of a time and the height
// of a rate. A second pass folds the intervals into one Column per plot column, from which the
// no-rate band and the rate line are drawn; the markers come straight from the events. Intervals
// have to be in time order, because each start is compared with the end before it and the first
// rate of a column decides whether the line breaks there.
constexpr int kLeft = 72;  // left edge of the plot
constexpr int kTop = 44;   // below the three marker rows
// One SVG unit is one plot column: column k is drawn at x = kLeft + k. The 16 units are the right
// margin.
constexpr int kWidth = kLeft + kPlotWidth + 16;
constexpr int kBottom = kTop + kPlotHeight;
// The space below the plot holds tick labels at 18 and 32, the axis title at 54 and the legend at
// 76, leaving 8 units under the last baseline.
constexpr int kHeight = kBottom + 84;  // tick labels, axis title, legend

// The envelope of the rates whose intervals end in one plot column; min and max mean something
// only when has is set. Rates 5, 9, 2 give max 9 at 1 and min 2 at 2, so the line visits 9 before
// 2, as the rates did.
struct Column {
    bool has = false;
    bool break_before = false;  // the line does not come in from the left
    bool no_rate = false;       // an interval without a rate ends here
    float min = 0, max = 0;
    int seen = 0;                // rates in the column so far
    int min_at = 0, max_at = 0;  // when min and max were reached: drawn in that order
};

// How one kind of event is drawn. css and name go into the SVG without escaping, so they must hold
// no markup characters.
struct MarkerKind {
    EventKind kind;
    const char* css;   // class suffix
    const char* name;  // legend and tooltip
    int row;           // row above the plot
};

// Kinds not listed here are neither drawn nor counted in the time domain. Rows 0, 1 and 2 put the
// marker tips at y = 15, 26 and 37, above the plot's top at 44; a fourth row would reach 48 and
// needs a larger kTop.
constexpr MarkerKind kMarkers[] = {
    {EventKind::kDoseRateAlarm, "dose-rate-alarm", "dose-rate alarm", 0},
    {EventKind::kDoseAlarm, "dose-alarm", "dose alarm", 1},
    {EventKind::kOverflow, "overflow", "dose-rate overflow", 2},
};

// One decimal is enough for coordinates. printf takes its decimal point from the locale, and SVG
// needs a dot, so this counts on the "C" numeric locale.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// nth_element puts only the middle value in its place, which is cheaper than a full sort. For an
// even count it is the upper of the two middle values: 1, 2, 3, 4 gives 3. Without rates the
// result is 0.
double median_rate(const Records& c) {
    std::vector<float> r;
    for (const Interval& i : c.intervals)
        if (has_rate(i)) r.push_back(i.rate);
    if (r.empty()) return 0;
    std::nth_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2), r.end());
    return r[r.size() / 2];
}

// Zero doubles as "none found yet", which works because only rates above zero are taken; it is
// also the result when there are none.
double min_positive_rate(const Records& c) {
    double m = 0;
    for (const Interval& i : c.intervals)
        if (has_rate(i) && i.rate > 0 && (m == 0 || i.rate < m)) m = i.rate;
    return m;
}

// Null tells the caller that this kind has no marker; otherwise the pointer leads into the static
// table.
const MarkerKind* marker_of(EventKind k) {
    for (const MarkerKind& m : kMarkers)
        if (m.kind == k) return &m;
    return nullptr;
}

}  // namespace

// The counts are kept even without info, because the drawing of the line reads ci.points. The
// caller's struct is reset first, so an early return leaves zeros rather than old counts.
std::string chart_svg(const Records& c, ChartInfo* info) {
    ChartInfo local;
    ChartInfo& ci = info != nullptr ? *info : local;
    ci = ChartInfo{};

    // The time domain: every interval end and every timed alarm or overflow.
    bool any = false;
    std::int64_t t0 = 0, t1 = 0;
    double vmax = 0;
    // The first time sets both ends; otherwise the initial zeros would stretch the domain to time
    // 0.
    auto widen = [&](std::int64_t t) {
        if (!any) t0 = t1 = t;
        t0 = std::min(t0, t);
        t1 = std::max(t1, t);
        any = true;
    };
    bool any_rate = false;
    for (const Interval& i : c.intervals) {
        widen(i.end);
        if (has_rate(i)) {
            vmax = std::max(vmax, static_cast<double>(i.rate));
            any_rate = true;
        }
    }
    for (const Event& e : c.events)
        if (e.timed && marker_of(e.kind) != nullptr) widen(e.time);
    if (!any) return {};
    // A single time would give a span of 0 and a division by zero in column. Half an hour on each
    // side centres it: 1000 alone becomes -800 to 2800.
    if (t1 - t0 < 60) {
        t0 -= 1800;
        t1 += 1800;
    }
    const double span = static_cast<double>(t1 - t0);
    // t0 falls in column 0 and t1 in the last one. The clamp is needed for interval starts: the
    // domain counts only ends, so the first interval starts before t0.
    auto column = [&](std::int64_t t) {
        const double x = static_cast<double>(t - t0) / span * (kPlotWidth - 1);
        return std::clamp(static_cast<int>(std::lround(x)), 0, kPlotWidth - 1);
    };
    const RateAxis axis = rate_axis(vmax, median_rate(c), min_positive_rate(c));
    // SVG's y grows downwards, hence the subtraction: position 0 lies on kBottom, position 1 on
    // kTop.
    auto y_of = [&](double v) { return kBottom - axis.position(v) * kPlotHeight; };

    // The envelope.
    std::vector<Column> cols(kPlotWidth);
    // Set from the start so that the first rate begins a piece; later it stays set until an
    // interval with a rate takes it up.
    bool pending_break = true;
    bool have_prev = false;
    std::int64_t prev_end = 0;
    for (const Interval& i : c.intervals) {
        // The subtraction is done unsigned, where wrapping is defined, while a signed overflow
        // would not be. An end of 7200 with 3600 seconds starts at 3600.
        const std::int64_t start = static_cast<std::int64_t>(static_cast<std::uint64_t>(i.end) - i.seconds);
        // A gap and an overlap both count as a jump: anything but an exact join breaks the line.
        if (have_prev && start != prev_end) pending_break = true;
        have_prev = true;
        prev_end = i.end;
        const int col = column(i.end);
        if (!has_rate(i)) {
            pending_break = true;
            // Marks the columns from the interval's start to its end, so a long one shows at its
            // full width and not just where it ends.
            for (int k = std::max(column(start), 0); k <= col; ++k) cols[k].no_rate = true;
            continue;
        }
        Column& k = cols[col];
        const float r = i.rate;
        // Only the first rate of a column takes over a pending break, as the line enters a column
        // once. A single rate is both min and max, each reached at 0.
        if (!k.has) {
            k.has = true;
            k.min = k.max = r;
            k.break_before = pending_break;
        } else if (r < k.min) {
            k.min = r;
            k.min_at = k.seen;
        } else if (r > k.max) {
            k.max = r;
            k.max_at = k.seen;
        }
        ++k.seen;
        pending_break = false;
    }

    std::string svg;
    svg.reserve(64 * 1024);
    svg += "<svg id=\"chart\" class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           std::to_string(kWidth) + " " + std::to_string(kHeight) +
           "\" role=\"img\" aria-label=\"dose rate over time\">\n";
    svg += "<rect class=\"plot-area\" x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
           std::to_string(kPlotWidth) + "\" height=\"" + std::to_string(kPlotHeight) + "\"/>\n";

    // Dose-rate axis with grid lines.
    svg += std::string("<g class=\"axis y-axis\" data-scale=\"") + (axis.log ? "log" : "linear") + "\">\n";
    // Labels run parallel to ticks; an empty label marks a minor grid line, drawn without text.
    for (std::size_t k = 0; k < axis.ticks.size(); ++k) {
        const std::string y = num(y_of(axis.ticks[k]));
        const bool labelled = !axis.labels[k].empty();
        svg += std::string("<line class=\"grid") + (labelled ? "" : " minor") + "\" x1=\"" + std::to_string(kLeft) +
               "\" x2=\"" + std::to_string(kLeft + kPlotWidth) + "\" y1=\"" + y + "\" y2=\"" + y + "\"/>";
        if (labelled)
            svg += "<text class=\"tick\" x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + y +
                   "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + axis.labels[k] + "</text>";
        svg += "\n";
    }
    // The two escapes are the UTF-8 bytes of the micro sign. A hex escape runs on over any hex
    // digits that follow; the S ends it here.
    svg += "<text class=\"axis-title\" transform=\"translate(16," + std::to_string(kTop + kPlotHeight / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">dH/dt in \xC2\xB5Sv/h" + (axis.log ? " (logarithmic)" : "") +
           "</text>\n</g>\n";

    // Time axis.
    svg += "<g class=\"axis x-axis\">\n";
    for (const TimeTick& t : time_ticks(t0, t1, 8)) {
        // The same scale as column, but not rounded to whole columns, so ticks keep a decimal.
        const std::string x = num(kLeft + static_cast<double>(t.t - t0) / span * (kPlotWidth - 1));
        svg += "<line class=\"grid\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + std::to_string(kTop) + "\" y2=\"" +
               std::to_string(kBottom + 4) + "\"/>";
        svg +=
            "<text class=\"tick\" x=\"" + x + "\" y=\"" + std::to_string(kBottom + 18) + "\" text-anchor=\"middle\">";
        // Each tspan repeats x, so the date is centred under the time instead of continuing its
        // line. A tick without a time puts its date on the first line.
        if (!t.time_label.empty()) {
            svg += "<tspan x=\"" + x + "\">" + t.time_label + "</tspan>";
            if (!t.date_label.empty()) svg += "<tspan x=\"" + x + "\" dy=\"14\">" + t.date_label + "</tspan>";
        } else {
            svg += t.date_label;
        }
        svg += "</text>\n";
    }
    svg += "<text class=\"axis-title\" x=\"" + std::to_string(kLeft + kPlotWidth / 2) + "\" y=\"" +
           std::to_string(kBottom + 54) + "\" text-anchor=\"middle\">time (UTC, the device's clock)</text>\n";
    svg += "</g>\n";

    // Columns that hold an interval without a rate, as a band under the plot.
    svg += "<g class=\"no-rate\">";
    // Adjacent marked columns become one rectangle: 3, 4 and 5 give x = kLeft + 3 and width 3, and
    // the search goes on at 6. The band covers the lowest 6 units of the plot area.
    for (int k = 0; k < kPlotWidth;) {
        if (!cols[k].no_rate) {
            ++k;
            continue;
        }
        int e = k;
        while (e < kPlotWidth && cols[e].no_rate) ++e;
        svg += "<rect x=\"" + std::to_string(kLeft + k) + "\" y=\"" + std::to_string(kBottom - 6) + "\" width=\"" +
               std::to_string(e - k) + "\" height=\"6\"/>";
        k = e;
    }
    svg += "</g>\n";

    // The rate line. Each piece starts with a zero-length segment, so that a
    // piece of a single vertex still shows as a dot.
    if (any_rate) {
        std::string d;
        d.reserve(kPlotWidth * 28);
        for (int k = 0; k < kPlotWidth; ++k) {
            const Column& col = cols[k];
            if (!col.has) continue;
            const std::string x = std::to_string(kLeft + k);
            // The extreme reached first is drawn first, so the stroke within the column follows
            // the order in time. When both are equal a single vertex is enough.
            const bool min_first = col.min_at <= col.max_at;
            const float a = min_first ? col.min : col.max;
            const float b = min_first ? col.max : col.min;
            // Path data must begin with a move, which the test for zero points guarantees whatever
            // the column's flag says.
            const bool starts = col.break_before || ci.points == 0;
            d += (starts ? "M" : "L") + x + "," + num(y_of(a));
            if (starts) d += "h0";
            ++ci.points;
            if (b != a) {
                d += "L" + x + "," + num(y_of(b));
                ++ci.points;
            }
        }
        svg += "<path class=\"rate-line\" d=\"" + d + "\"/>\n";
    }

    // Alarm and overflow markers, one per kind and column, in rows above
    // the plot with a thin line down through it.
    svg += "<g class=\"markers\">\n";
    for (const MarkerKind& m : kMarkers) {
        // Fresh flags for each kind, so different kinds in one column keep their own markers.
        // Within a kind the first event of a column gives the tooltip its time; later ones there
        // are neither drawn nor counted.
        std::vector<bool> used(kPlotWidth, false);
        for (const Event& e : c.events) {
            if (!e.timed || e.kind != m.kind) continue;
            const int col = column(e.time);
            if (used[col]) continue;
            used[col] = true;
            ++ci.markers;
            const std::string x = std::to_string(kLeft + col);
            const int y = 10 + 11 * m.row;
            svg += std::string("<g class=\"marker marker-") + m.css + "\"><title>" + m.name + ", " + iso_time(e.time) +
                   "</title>";
            svg += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + std::to_string(y + 5) + "\" y2=\"" +
                   std::to_string(kBottom) + "\"/>";
            // A triangle pointing down, 10 units wide and 9 high, with its tip where the vertical
            // line begins.
            svg += "<path d=\"M" + x + "," + std::to_string(y + 5) + "l-5,-9h10z\"/></g>\n";
        }
    }
    svg += "</g>\n";

    // Legend.
    const int ly = kBottom + 76;
    svg += "<g class=\"legend\">";
    // Advances by fixed steps sized for the texts: the entries start at 72, 202, 352, 522 and 692.
    // A longer name or another kind needs these steps checked against kWidth.
    int lx = kLeft;
    svg += "<path class=\"rate-line\" d=\"M" + std::to_string(lx) + "," + std::to_string(ly - 4) + "h24\"/>";
    svg += "<text x=\"" + std::to_string(lx + 30) + "\" y=\"" + std::to_string(ly) + "\">dose rate</text>";
    lx += 130;
    svg += "<g class=\"no-rate\"><rect x=\"" + std::to_string(lx) + "\" y=\"" + std::to_string(ly - 7) +
           "\" width=\"24\" height=\"6\"/></g>";
    svg += "<text x=\"" + std::to_string(lx + 30) + "\" y=\"" + std::to_string(ly) + "\">no dose rate</text>";
    lx += 150;
    for (const MarkerKind& m : kMarkers) {
        svg += std::string("<g class=\"marker marker-") + m.css + "\"><path d=\"M" + std::to_string(lx + 8) + "," +
               std::to_string(ly) + "l-5,-9h10z\"/></g>";
        svg += "<text x=\"" + std::to_string(lx + 20) + "\" y=\"" + std::to_string(ly) + "\">" + m.name + "</text>";
        lx += 170;
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace mvprot::cli
