// The page around the chart: device information, summary, events.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "cli/html/html.h"
#include "cli/text/counted.h"
#include "cli/text/escape.h"
#include "mvprot/formats.h"

namespace mvprot::cli {

namespace {

// The selectors must match the class names written with the markup: ".marker-dose-alarm", for
// example, is "marker-" plus the css field of a kMarkers entry. A class renamed on one side only
// loses its colours without any error.
constexpr char kStyle[] =
    R"(body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;margin:24px auto;max-width:1000px;padding:0 16px;color:#1d2733;background:#fff}
h1{font-size:1.5em;margin:0 0 4px}h2{font-size:1.15em;margin:28px 0 8px;border-bottom:1px solid #d6dde5;padding-bottom:4px}
p.source{color:#5b6b7c;margin:0 0 4px}
#run{margin:0 0 8px}
.facts{display:flex;flex-wrap:wrap;gap:8px 32px}
table{border-collapse:collapse;font-size:.95em}
th,td{text-align:left;padding:3px 12px 3px 0;vertical-align:top}
th{font-weight:600;color:#3b4a5a}
td.num{text-align:right;font-variant-numeric:tabular-nums}
table.events td{border-top:1px solid #eef1f4}
.status-bad{color:#a4161a;font-weight:600}
svg.chart{width:100%;height:auto;display:block;font-size:12px}
svg .plot-area{fill:#fafbfc;stroke:#c7d0da}
svg .grid{stroke:#e3e8ee;stroke-width:1}
svg .grid.minor{stroke:#f0f3f6}
svg .tick{fill:#3b4a5a}
svg .axis-title{fill:#1d2733;font-size:13px}
svg .rate-line{fill:none;stroke:#1f6fb2;stroke-width:1.6;stroke-linejoin:round;stroke-linecap:round}
svg .no-rate rect{fill:#b9c2cc}
svg .marker line{stroke-width:1;stroke-dasharray:3 3;opacity:.55}
svg .marker-dose-rate-alarm path,svg .marker-dose-rate-alarm line{fill:#d62828;stroke:#d62828}
svg .marker-dose-alarm path,svg .marker-dose-alarm line{fill:#f77f00;stroke:#f77f00}
svg .marker-overflow path,svg .marker-overflow line{fill:#7b2cbf;stroke:#7b2cbf}
svg .marker path{stroke-width:.5}
svg .legend text{fill:#1d2733}
svg .cut rect{fill:#fff}
svg .cut path{fill:none;stroke:#5b6b7c;stroke-width:1.2}
svg .below-axis path{fill:#5b6b7c}
)";

// Collects the page in one string. add() appends markup as it stands, so its callers escape any
// text they put in, while row() escapes its label and value itself and must be given plain text,
// or entities would show up doubled.
class Page {
public:
    void add(std::string_view s) { out_ += s; }
    void row(std::string_view label, std::string_view value, bool number = false) {
        out_ += "<tr><th>";
        out_ += html_escape(label);
        out_ += number ? "</th><td class=\"num\">" : "</th><td>";
        out_ += html_escape(value);
        out_ += "</td></tr>\n";
    }
    // Moves the text out, so it has to be the last call on a page.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// An empty result of iso_time() stands for a time it cannot write, and is caught first because
// substr(11, 8) throws on a string shorter than 11 characters. The offsets count on a four-digit
// year: characters 0 to 9 are the date, 11 to 18 the time of day.
std::string time_or_dash(std::int64_t t) {
    const std::string iso = iso_time(t);
    if (iso.empty()) return "(time out of range)";
    // "2021-01-01 00:10:00" reads better in a table than the T and Z.
    return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

// Writes everything up to the heading and leaves <body> open; html_page() closes it after the last
// section.
void head(Page& p, const DeviceInfo& d, std::string_view source) {
    p.add("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    // Nothing is fetched: no scripts, no images, no fonts, styles inline only.
    p.add("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n");
    p.add("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    // The serial number goes through dump_text_utf8() first and html_escape() last, so that markup
    // characters in the converted text are escaped too. Without a known serial number the title
    // falls back on the source name.
    p.add(html_escape("Dose rate report: " +
                      (d.serial.known ? "S/N " + formats::dump_text_utf8(d.serial.text) : from_name(source))));
    p.add("</title>\n<style>\n");
    p.add(kStyle);
    p.add("</style>\n</head>\n<body>\n<h1>Dose rate report");
    if (d.serial.known) p.add(", S/N " + html_escape(formats::dump_text_utf8(d.serial.text)));
    p.add("</h1>\n<p class=\"source\">");
    p.add(html_escape(source));
    p.add("</p>\n");
}

// The <p> tag is begun without its closing bracket, and the next line ends it in one of two ways:
// plain for status 0, with the red status-bad class for any other status.
void run_line(Page& p, const Records& c) {
    p.add("<p id=\"run\"");
    p.add(c.status == 0 ? ">" : " class=\"status-bad\">");
    p.add(html_escape("Decoding: status " + std::to_string(c.status) + ", " + status_text(c.status)));
    if (!c.message.empty()) p.add(": " + html_escape(formats::dump_text_utf8(c.message)));
    p.add("</p>\n");
}

// The chart is markup already and goes in unescaped; an empty one gets a sentence in its place, so
// the section is there either way.
void chart_section(Page& p, std::string_view svg) {
    p.add("<section id=\"dose-rate\">\n<h2>Dose rate over time</h2>\n");
    if (svg.empty())
        p.add("<p>No counting interval to show.</p>\n");
    else
        p.add(svg);
    p.add("</section>\n");
}

// Without any rate (count 0) the means, extremes and median have no value, and the total dose is
// the only row left.
void rate_rows(Page& p, const RateStats& r) {
    if (r.count > 0) {
        p.row("Mean dH/dt, weighted by interval length (\xC2\xB1 counting uncertainty, k = 1)",
              measured_text(r.mean, r.mean_u, kRateUnit), true);
        p.row("Mean dH/dt of the intervals (\xC2\xB1 counting uncertainty, k = 1)",
              measured_text(r.interval_mean, r.interval_mean_u, kRateUnit), true);
        // A standard deviation needs two intervals at least; a single one gets a dash instead of a
        // figure.
        p.row("Standard deviation of dH/dt over the intervals", r.count >= 2 ? fixed6(r.sd) + " " + kRateUnit : "-",
              true);
        p.row("Minimum dH/dt (\xC2\xB1 counting uncertainty)",
              measured_text(r.min, r.min_u, kRateUnit) + " at " + time_or_dash(r.min_time));
        p.row("Maximum dH/dt (\xC2\xB1 counting uncertainty)",
              measured_text(r.max, r.max_u, kRateUnit) + " at " + time_or_dash(r.max_time));
        p.row("Median dH/dt", fixed6(r.median) + " " + kRateUnit, true);
    }
    p.row("Total dose (\xC2\xB1 counting uncertainty, k = 1)", measured_text(r.total_dose, r.total_dose_u, kDoseUnit),
          true);
    // The hours are a floating-point number, so they are rounded to whole seconds rather than cut:
    // 0.0125 h becomes 45 s even if the product comes out just under 45.
    if (r.count > 0) p.row("Time with a dose rate", duration_text(std::llround(r.hours * 3600)), true);
}

void summary_section(Page& p, const Summary& s) {
    p.add("<section id=\"summary\">\n<h2>Summary</h2>\n<table>\n");
    // time_or_dash is handed over as the formatter, which gives the times in these rows the same
    // form as those in the event list.
    for (const FigureRow& r : protocol_rows(s, time_or_dash)) p.row(r.label, r.value, r.number);
    rate_rows(p, s.rate);
    p.add("</table>\n</section>\n");
}

// Lists the events in their stored order. The table is opened at the first event, so an empty list
// leaves no bare header behind. With 2003 events the loop stops at listed = 2000 and the closing
// note counts the other 3.
void event_list(Page& p, const Records& c) {
    p.add("<section id=\"events\">\n<h2>Event list</h2>\n");
    std::size_t listed = 0;
    for (const Event& ev : c.events) {
        if (listed == 0) p.add("<table class=\"events\">\n<tr><th>Time (UTC)</th><th>Event</th></tr>\n");
        if (listed == kMaxListedEvents) break;
        p.add("<tr class=\"event\"><td>");
        p.add(ev.timed ? html_escape(time_or_dash(ev.time)) : "-");
        p.add("</td><td>");
        p.add(html_escape(event_text(ev)));
        p.add("</td></tr>\n");
        ++listed;
    }
    if (listed > 0) p.add("</table>\n");
    if (c.events.empty()) p.add("<p>No events.</p>\n");
    if (c.events.size() > listed) {
        const std::size_t more = c.events.size() - listed;
        p.add("<p>" + counted(more, "more event is", "more events are") +
              " not listed here; the text report has them all.</p>\n");
    }
    p.add("</section>\n");
}

// The kinds a person looks for first in a long list.
bool listed_first(EventKind k) {
    // Decides how grouped_event_list() treats a kind: those named here get a row for each event,
    // the others one row for the whole kind. A kind added here needs no wording in kind_count().
    return k == EventKind::kDoseRateAlarm || k == EventKind::kDoseAlarm || k == EventKind::kOverflow ||
           k == EventKind::kIntervalChange;
}

// A kind's name for a count of its events.
std::string kind_count(EventKind k, std::size_t n) {
    // A kind without a case of its own still gets a row, under the general word "events".
    switch (k) {
        case EventKind::kOutOfBand: return counted(n, "out-of-band interval", "out-of-band intervals");
        case EventKind::kTimestamp: return counted(n, "new timestamp", "new timestamps");
        case EventKind::kCalibrationSet: return counted(n, "calibration set change", "calibration set changes");
        case EventKind::kDataError: return counted(n, "data error", "data errors");
        default: return counted(n, "event", "events");
    }
}

// Escapes both cells, so callers pass plain text.
void event_row(Page& p, const std::string& time, const std::string& text) {
    p.add("<tr class=\"event\"><td>" + html_escape(time) + "</td><td>" + html_escape(text) + "</td></tr>\n");
}

std::string event_time(const Event& ev) { return ev.timed ? time_or_dash(ev.time) : "-"; }

// The alarms, overflows and interval changes one by one, then one row for
// each other kind: its event itself when there is one, else its count with
// the first and the last event's time.
void grouped_event_list(Page& p, const Records& c) {
    p.add("<section id=\"events\">\n<h2>Event list</h2>\n");
    if (c.events.empty()) {
        p.add("<p>No events.</p>\n</section>\n");
        return;
    }
    p.add("<table class=\"events\">\n<tr><th>Time (UTC)</th><th>Event</th></tr>\n");
    std::size_t listed = 0, first_kinds = 0;
    for (const Event& ev : c.events) {
        if (!listed_first(ev.kind)) continue;
        ++first_kinds;
        // This goes on instead of stopping, because first_kinds has to count the events past the
        // limit too: the note under the table is first_kinds - listed. The limit holds for these
        // single rows alone; the grouped rows below come on top of it.
        if (listed == kMaxListedEvents) continue;
        event_row(p, event_time(ev), event_text(ev));
        ++listed;
    }
    // The other kinds in the order of their first event.
    std::vector<EventKind> order;
    // Each kind enters the list once, at its first event. The linear search is cheap as the list
    // is no longer than the number of kinds.
    for (const Event& ev : c.events)
        if (!listed_first(ev.kind) && std::find(order.begin(), order.end(), ev.kind) == order.end())
            order.push_back(ev.kind);
    for (const EventKind k : order) {
        const Event* first = nullptr;
        const Event* last = nullptr;
        std::size_t n = 0;
        // First and last go by position in c.events, not by comparing times, so after a clock
        // change the last event can show an earlier time than the first. The pointers stay valid
        // because c is not changed here.
        for (const Event& ev : c.events) {
            if (ev.kind != k) continue;
            if (first == nullptr) first = &ev;
            last = &ev;
            ++n;
        }
        // Each kind in order came from an event, so n is at least 1 and neither pointer is null
        // here.
        if (n == 1)
            event_row(p, event_time(*first), event_text(*first));
        else
            event_row(p, event_time(*first),
                      kind_count(k, n) + ", first " + event_time(*first) + ", last " + event_time(*last));
    }
    p.add("</table>\n");
    if (first_kinds > listed)
        p.add("<p>" +
              counted(first_kinds - listed, "more alarm, overflow or interval change is",
                      "more alarms, overflows and interval changes are") +
              " not listed here; the text report has them all.</p>\n");
    p.add("</section>\n");
}

}  // namespace

// The chart is a temporary string passed on as a view; it lives until the inner call has returned,
// and the page holds a copy of its text.
std::string html_page(const Records& c, const Summary& s, std::string_view source) {
    return html_page(c, s, source, chart_svg(c.intervals, c.events));
}

// Default options mean nothing under the chart and the plain event list.
std::string html_page(const Records& c, const Summary& s, std::string_view source, std::string_view chart) {
    return html_page(c, s, source, chart, PageOptions{});
}

// Puts the page together from top to bottom. Device, summary and event counts share the "facts"
// box, which lays them side by side where there is room; the event list follows outside it, at
// full width.
std::string html_page(const Records& c, const Summary& s, std::string_view source, std::string_view chart,
                      const PageOptions& options) {
    Page p;
    head(p, c.device, source);
    run_line(p, c);
    chart_section(p, chart);
    // Goes in as markup, so the caller has to escape any text inside it and close its own
    // elements.
    p.add(options.under_chart);
    p.add("<div class=\"facts\">\n<section id=\"device\">\n<h2>Device</h2>\n<table>\n");
    // The string_view makes == compare characters, whichever string type the label has. The row of
    // this label is the one set right-aligned as a number.
    for (const auto& [label, value] : device_rows(c.device))
        p.row(label, value, std::string_view(label) == "Valid bytes");
    p.add("</table>\n</section>\n");
    summary_section(p, s);
    p.add("<section id=\"event-counts\">\n<h2>Events</h2>\n<table>\n");
    // Kinds that did not occur keep their row, with a count of 0.
    for (const EventKindInfo& k : kEventKinds) p.row(k.count_label, std::to_string(s.events[k.kind]), true);
    p.add("</table>\n</section>\n</div>\n");
    if (options.grouped_events)
        grouped_event_list(p, c);
    else
        event_list(p, c);
    p.add("</body>\n</html>\n");
    return p.take();
}

}  // namespace mvprot::cli
