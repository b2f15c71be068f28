// The dose-rate chart of a history: readable over years, where a pixel
// column covers hours or days of counting intervals. Its band reaches the
// lowest and the highest single interval of each column, its line is the
// column's mean, and the highest intervals are marked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/html/chart/parts.h"
#include "mvprot/records.h"

namespace mvprot::cli::history {

struct HistoryChartInfo {
    std::int64_t mean_length = 0;  // 3600 or 86400 s; 0: drawn as a dump's chart
    std::size_t means = 0;         // hourly or daily means
    std::size_t points = 0;        // vertices of the mean line
    std::size_t markers = 0;       // alarm and overflow markers
    std::size_t peaks = 0;         // highest intervals marked
};

// The intervals that the page of a history marks and lists: a dump's
// records do not carry the device's dose-rate alarm threshold, so these are
// the kMaxPeaks intervals with the highest rates (above 0), highest first,
// of equal rates the earlier first.
inline constexpr std::size_t kMaxPeaks = 10;
std::vector<Interval> highest_intervals(std::span<const Interval> intervals);

// The <svg> element of the chart of intervals in time order and their
// events; empty when there is nothing to show.
std::string history_chart_svg(std::span<const Interval> intervals, std::span<const Event> events,
                              HistoryChartInfo* info = nullptr);

// The length of the means a time axis needs: 0 (none) below an hour per
// column, 3600 below a day, else 86400.
std::int64_t mean_length_for(const chart::Domain& d);

// The intervals (in time order) taken together by the hour or day of their
// end, `length` seconds: one interval each, ending at the end of its hour or
// day, with the pulses of all and the mean of their rates weighted by their
// lengths (no rate when none had one). `rated` gets the seconds with a rate
// of each.
std::vector<Interval> means_of(std::span<const Interval> intervals, std::int64_t length,
                               std::vector<double>* rated = nullptr);

}  // namespace mvprot::cli::history
