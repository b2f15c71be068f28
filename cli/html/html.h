// The HTML report: one self-contained page (no script, nothing fetched)
// with the device information, the summary, an inline SVG chart of the
// dose rate over time and the list of events.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cli/summary/summary.h"
#include "mvprot/records.h"

namespace mvprot::cli {

// Plot area of the chart in SVG units: one column of the rate envelope per
// unit of width.
inline constexpr int kPlotWidth = 880;
inline constexpr int kPlotHeight = 300;

// The events list shows at most this many rows; the rest are counted.
inline constexpr std::size_t kMaxListedEvents = 2000;

struct ChartInfo {
    std::size_t points = 0;            // vertices of the rate line
    std::size_t markers = 0;           // alarm and overflow markers drawn
    std::size_t pieces = 0;            // pieces of the time axis, one more than its cuts
    std::size_t below_axis = 0;        // rates under the bottom line of a logarithmic axis
    std::size_t zeros_below_axis = 0;  // rates of 0 on a logarithmic axis
};

// The <svg> element of the chart of any sequence of intervals and events
// (of one dump, or of a history of many), or an empty string when there is
// no interval and no event with a time.
std::string chart_svg(std::span<const Interval> intervals, std::span<const Event> events, ChartInfo* info = nullptr);

// The whole page; `source` names the dump (a file name) in the title.
std::string html_page(const Records& c, const Summary& s, std::string_view source);
// The same with a chart of the caller's (the <svg> element, or empty when
// there is nothing to show), as the page of a history of many dumps has.
std::string html_page(const Records& c, const Summary& s, std::string_view source, std::string_view chart);

// What the page of a long history shows beyond a dump's page: a section of
// the caller's right under the chart, and an event list that names the
// alarms, overflows and interval changes first, one by one, and then each
// other kind once, counted, with the times of its first and last event
// ("224 new timestamps, first ..., last ...").
struct PageOptions {
    std::string_view under_chart;
    bool grouped_events = false;
};
std::string html_page(const Records& c, const Summary& s, std::string_view source, std::string_view chart,
                      const PageOptions& options);

}  // namespace mvprot::cli
