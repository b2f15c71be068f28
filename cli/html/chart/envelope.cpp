// The min/max envelope of the rates: at most two vertices per column of the
// plot, so that a dump of 30,000 intervals loses no peak.
#include <algorithm>

#include "cli/html/chart/parts.h"

namespace mvprot::cli::chart {

namespace {

void add_rate(Column& k, float r, bool pending_break) {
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
}

}  // namespace

std::vector<Column> envelope(std::span<const Interval> intervals, const Domain& d) {
    std::vector<Column> cols(kPlotWidth);
    bool pending_break = true;
    bool have_prev = false;
    std::int64_t prev_end = 0;
    for (const Interval& i : intervals) {
        const std::int64_t start = i.start();
        if (have_prev && start != prev_end) pending_break = true;
        have_prev = true;
        prev_end = i.end;
        const int col = d.column(i.end);
        if (!has_rate(i)) {
            pending_break = true;
            for (int k = std::max(d.column(start), 0); k <= col; ++k) cols[k].no_rate = true;
            continue;
        }
        add_rate(cols[col], i.rate, pending_break);
        pending_break = false;
    }
    return cols;
}

}  // namespace mvprot::cli::chart
