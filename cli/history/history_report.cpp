// mvprot history summary and html: the tool's summary and page over the
// merged history of one device.
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/history/common.h"
#include "cli/history/history_chart.h"
#include "cli/history/history_commands.h"
#include "cli/history/history_page.h"
#include "cli/html/html.h"
#include "cli/summary/summary.h"
#include "cli/text/counted.h"
#include "cli/text/escape.h"

namespace mvprot::cli::history {

namespace {

h::MergedHistory load(const Arguments& a, int* usage) {
    h::Selection selection;
    if (const std::string e = selection_options(a, &selection); !e.empty()) {
        *usage = usage_error(e, kHistoryUsage);
        return {};
    }
    h::Store store = h::Store::open(a.operands[0], h::OpenMode::kExisting);
    // Several devices and no --device: which one is meant is the user's to
    // say, and the message names them.
    if (!selection.device) {
        const std::vector<h::DeviceRow> devices = store.devices();
        if (devices.size() > 1) {
            std::vector<std::string> names;
            names.reserve(devices.size());
            for (const h::DeviceRow& d : devices) names.push_back(printable(d.serial));
            *usage = usage_error(printable(a.operands[0]) + ": the history holds " + grouped(devices.size()) +
                                     " devices, " + listed(names) + ": choose one with --device",
                                 kHistoryUsage);
            return {};
        }
    }
    return store.load(selection);
}

// What the page's title and the summary name: the history of the device.
std::string source_of(const Arguments& a, const h::MergedHistory& m) {
    return printable(a.operands[0]) + ": " + printable(m.device) + ", " + counted(m.dumps, "dump", "dumps") + " (" +
           std::to_string(m.stopped_dumps) + " stopped with an error)";
}

}  // namespace

int history_summary(const Arguments& a) {
    int usage = 0;
    const h::MergedHistory m = load(a, &usage);
    if (usage != 0) return usage;
    const Summary s = summarise(m.records);
    const bool json = a.flags.count("--json") != 0;
    std::string header = "History\n  " + source_of(a, m) + "\n";
    if (const std::string changes = firmware_changes(m.firmwares); !changes.empty())
        header += "  firmware changed: " + changes + "\n";
    const std::string text = json ? summary_json(m.records, s) : header + summary_text(m.records, s);
    return write_standard_output(text);
}

int history_html(const Arguments& a) {
    int usage = 0;
    const h::MergedHistory m = load(a, &usage);
    if (usage != 0) return usage;
    const std::string page = history_page(m, source_of(a, m));
    Output out;
    if (const int r = out.open(a.value("--output"), batch_name(a.operands[0], ".html"), own_files(a)); r != 0) return r;
    out.write(page.data(), page.size());
    return out.finish();
}

namespace {

// The highest intervals of the range with their times, under the chart.
std::string highest_section(const Records& r) {
    const std::vector<Interval> peaks = highest_intervals(r.intervals);
    if (peaks.empty()) return {};
    std::string s =
        "<section id=\"highest\">\n<h2>Highest intervals</h2>\n<p>The dump's records do not carry the device's "
        "dose-rate alarm threshold: these are the " +
        std::to_string(peaks.size()) +
        " intervals with the highest dose rate in the range, marked with a ring on the chart.</p>\n"
        "<table class=\"events\">\n<tr><th>End (UTC)</th><th>Length</th><th>dH/dt (\xC2\xB1 counting uncertainty, k = "
        "1)</th></tr>\n";
    for (const Interval& p : peaks)
        s += "<tr class=\"peak\"><td>" + html_escape(shown_time(p.end)) + "</td><td>" + duration_text(p.seconds) +
             "</td><td class=\"num\">" + html_escape(interval_rate_text(p)) + "</td></tr>\n";
    return s + "</table>\n</section>\n";
}

}  // namespace

std::string history_page(const h::MergedHistory& m, std::string_view source) {
    const Records& r = m.records;
    const std::string highest = highest_section(r);
    std::string chart = history_chart_svg(r.intervals, r.events);
    // With a clock offset the history's times are true UTC, no longer the
    // device's clock read as UTC: the time axis says so.
    static constexpr std::string_view kClockTitle = "time (UTC, the device's clock)";
    if (const std::size_t at = chart.find(kClockTitle); m.clock_offset && at != std::string::npos)
        chart.replace(at, kClockTitle.size(), "time (UTC)");
    return html_page(r, summarise(r), source, chart, PageOptions{highest, true});
}

}  // namespace mvprot::cli::history
