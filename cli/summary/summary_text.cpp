// The summary as aligned plain text.
#include <cmath>
#include <cstdio>
#include <string_view>

#include "cli/summary/summary.h"
#include "cli/text/escape.h"
#include "mvprot/formats.h"

namespace mvprot::cli {

namespace {

// Builds the summary as one string of lines, each a heading or a label with its value.
// summary_text makes a TextOut and passes it to the section functions, so the order of the calls
// is the order of the output. Values pass through terminal_text in row, while headings and labels
// are appended as they stand.
class TextOut {
public:
    void heading(const char* h) {
        out_ += h;
        out_ += '\n';
    }
    void row(const char* label, std::string_view value) {
        // Two spaces, the label padded to 24 and a space make 27 characters. The buffer holds a
        // label of up to 36 bytes, and snprintf cuts a longer one. The padding counts bytes, so a
        // label outside ASCII would shift its value.
        char buf[40];
        std::snprintf(buf, sizeof buf, "  %-24s ", label);
        out_ += buf;
        // The device's texts come from the dump: no control reaches the
        // terminal.
        out_ += terminal_text(value);
        out_ += '\n';
    }
    void count(const char* label, std::size_t n) { row(label, std::to_string(n)); }
    // Moves the text out, so it is the last call on the object.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

void protocol_section(TextOut& o, const Summary& s) {
    o.heading("Protocol");
    for (const FigureRow& r : protocol_rows(s, shown_time)) o.row(r.label, r.value);
}

void rate_rows(TextOut& o, const RateStats& r) {
    o.heading("Dose rate (\xC2\xB5Sv/h; \xC2\xB1 the counting uncertainty, k = 1)");
    if (r.count == 0) {
        o.row("Mean", "-");
    } else {
        o.row("Mean", measured_text(r.mean, r.mean_u, kRateUnit) + " (weighted by interval length)");
        o.row("Mean of the intervals", measured_text(r.interval_mean, r.interval_mean_u, kRateUnit));
        // The spread needs at least two values; with one the row shows "-".
        o.row("Standard deviation", r.count >= 2 ? fixed6(r.sd) + " " + kRateUnit : "-");
        o.row("Minimum", measured_text(r.min, r.min_u, kRateUnit) + " at " + shown_time(r.min_time));
        o.row("Maximum", measured_text(r.max, r.max_u, kRateUnit) + " at " + shown_time(r.max_time));
        o.row("Median", fixed6(r.median) + " " + kRateUnit);
    }
    // Written even without a dose rate, then without the duration. Hours become whole seconds
    // first: 1.5 h gives 5400 s, shown as "90 min".
    o.row("Total dose",
          measured_text(r.total_dose, r.total_dose_u, kDoseUnit) +
              (r.count > 0 ? " over " + duration_text(std::llround(r.hours * 3600)) + " with a dose rate" : ""));
}

}  // namespace

std::string summary_text(const Records& c, const Summary& s) {
    TextOut o;
    o.heading("Device");
    for (const auto& [label, value] : device_rows(c.device)) o.row(label, value);
    protocol_section(o, s);
    rate_rows(o, s.rate);
    o.heading("Events");
    for (const EventKindInfo& k : kEventKinds) o.count(k.count_label, s.events[k.kind]);
    o.heading("Run");
    o.row("Status", std::to_string(c.status) + " (" + status_text(c.status) + ")");
    // Converted before row sees it, because terminal_text would keep bytes that happen to be valid
    // UTF-8 instead of reading them as Windows-1252.
    if (!c.message.empty()) o.row("Message", formats::dump_text_utf8(c.message));
    if (c.cut)
        o.row("Listing", "cut after " + std::to_string(c.device.valid_bytes) +
                             " bytes: the figures are those of the bytes that arrived");
    return o.take();
}

}  // namespace mvprot::cli
