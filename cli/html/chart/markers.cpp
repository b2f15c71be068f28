// Alarm and overflow markers, one per kind and column, in rows above the
// plot with a thin line down through it.
#include "cli/html/chart/parts.h"
#include "cli/summary/summary.h"

namespace mvprot::cli::chart {

// Looks the kind up in kMarkers; the pointer leads into that constant table, and null means the
// chart has no marker for the kind.
const MarkerKind* marker_of(EventKind k) {
    for (const MarkerKind& m : kMarkers)
        if (m.kind == k) return &m;
    return nullptr;
}

namespace {

void marker(Svg& svg, const MarkerKind& m, int col, std::int64_t time) {
    const int x = kLeft + col;
    // Rows lie 11 units apart: row 2 gives y = 32, so its triangle spans 28 to 37 and stays above
    // kTop at 44.
    const int y = 10 + 11 * m.row;
    svg.open("g", {{"class", std::string("marker marker-") + m.css}});
    svg.element("title", {}, std::string(m.name) + ", " + iso_time(time));
    svg.leaf("line", {{"x1", x}, {"x2", x}, {"y1", y + 5}, {"y2", kBottom}});
    svg.leaf("path", {{"d", "M" + std::to_string(x) + "," + std::to_string(y + 5) + "l-5,-9h10z"}});
    svg.close("g").newline();
}

}  // namespace

std::size_t draw_markers(Svg& svg, std::span<const Event> events, const Domain& d) {
    std::size_t drawn = 0;
    svg.open("g", {{"class", "markers"}}).newline();
    for (const MarkerKind& m : kMarkers) {
        // The flags start afresh for each kind, so two kinds can share a column, while a later
        // event of the same kind there is neither drawn nor counted.
        std::vector<bool> used(kPlotWidth, false);
        for (const Event& e : events) {
            if (!e.timed || e.kind != m.kind) continue;
            const int col = d.column(e.time);
            if (used[col]) continue;
            used[col] = true;
            ++drawn;
            marker(svg, m, col, e.time);
        }
    }
    svg.close("g").newline();
    return drawn;
}

}  // namespace mvprot::cli::chart
