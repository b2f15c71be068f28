// The summary as aligned plain text.
#include <cstdio>
#include <string_view>

#include "summary/summary.h"

namespace mvprot::cli {

namespace {

std::string shown_time(std::int64_t t) {
    const std::string iso = iso_time(t);
    return iso.empty() ? "(time out of range)" : iso;
}

class TextOut {
public:
    void heading(const char* h) {
        out_ += h;
        out_ += '\n';
    }
    void row(const char* label, std::string_view value) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "  %-24s ", label);
        out_ += buf;
        out_ += value;
        out_ += '\n';
    }
    void count(const char* label, std::size_t n) { row(label, std::to_string(n)); }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

}  // namespace

std::string summary_text(const Records& c, const Summary& s) {
    TextOut o;
    const DeviceInfo& d = c.device;
    o.heading("Device");
    for (const auto& [label, value] : device_rows(d)) o.row(label, value);

    o.heading("Protocol");
    o.row("First interval end", s.intervals > 0 ? shown_time(s.first_end) : "-");
    o.row("Last interval end", s.intervals > 0 ? shown_time(s.last_end) : "-");
    o.count("Counting intervals", s.intervals);
    o.count("With a dose rate", s.rate.count);
    o.row("Total pulses", std::to_string(s.total_pulses));

    const RateStats& r = s.rate;
    o.heading("Dose rate (uSv/h)");
    if (r.count == 0) {
        o.row("Mean", "-");
    } else {
        o.row("Mean", fixed6(r.mean));
        o.row("Standard deviation", r.count >= 2 ? fixed6(r.sd) : "-");
        o.row("Minimum", fixed6(r.min) + " at " + shown_time(r.min_time));
        o.row("Maximum", fixed6(r.max) + " at " + shown_time(r.max_time));
        o.row("Median", fixed6(r.median));
    }
    o.row("Total dose (uSv)", fixed6(r.total_dose));

    const EventCounts& e = s.events;
    o.heading("Events");
    for (const EventCountField& f : kEventCountFields) o.count(f.label, e.*f.count);

    o.heading("Run");
    o.row("Status", std::to_string(c.status) + " (" + status_text(c.status) + ")");
    if (!c.message.empty()) o.row("Message", c.message);
    return o.take();
}

}  // namespace mvprot::cli
