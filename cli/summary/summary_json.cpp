// The summary as one JSON object.
#include <cstdio>
#include <string_view>

#include "cli/summary/summary.h"
#include "mvprot/formats.h"

namespace mvprot::cli {

namespace {

// A JSON string of UTF-8 text; the summary escapes the C1 controls as well.
std::string json_text(std::string_view utf8) { return formats::json_string(utf8, formats::C1Controls::kEscaped); }

// Builds indented JSON by appending to one string. The separator goes in front of a member, not
// after it, so callers need not know which member is last. first_ says whether the current
// container is still empty and depth_ sets the indent, two spaces a level. Each open needs a close
// with the matching bracket; nothing checks the pairing.
class JsonOut {
public:
    // An object ('{') or an array ('['); key is null inside an array.
    void open(const char* key, char bracket = '{') {
        // The separator belongs to the enclosing container, so it must be written before first_
        // and depth_ change to describe the new one.
        sep();
        if (key != nullptr) name(key);
        out_ += bracket;
        first_ = true;
        ++depth_;
    }
    // Lowers the depth first, so the bracket lines up with the line that opened it. The closed
    // container is now a member of its parent, hence first_ becomes false and the next sibling
    // gets a comma.
    void close(char bracket = '}') {
        --depth_;
        out_ += '\n';
        out_.append(2 * static_cast<std::size_t>(depth_), ' ');
        out_ += bracket;
        first_ = false;
    }
    // The value goes out as it stands, so it must already be JSON: a number, null or the result of
    // json_text.
    void raw(const char* key, const std::string& value) {
        sep();
        name(key);
        out_ += value;
    }
    void text(const char* key, const DeviceText& t) {
        // Items the dump does not carry ("N/A") or that the decoder never
        // reached are null.
        raw(key, t.known && std::string_view(t.text) != "N/A" ? json_text(formats::dump_text_utf8(t.text)) : "null");
    }
    // A text that is null when it is empty.
    void text_or_null(const char* key, const std::string& t) { raw(key, t.empty() ? "null" : json_text(t)); }
    // Null stands for two cases: the time is not known, or iso_time gave an empty text because the
    // year is outside 0 to 9999.
    void time(const char* key, bool known, std::int64_t t) {
        const std::string iso = known ? iso_time(t) : std::string();
        raw(key, iso.empty() ? std::string("null") : json_text(iso));
    }
    void count(const char* key, std::uint64_t n) { raw(key, std::to_string(n)); }
    // Moves the buffer out, so it is to be called once, after the last close.
    std::string take() { return std::move(out_) + "\n"; }

private:
    // Keys are not escaped; they must be plain names without quotes or backslashes.
    void name(const char* key) {
        out_ += '"';
        out_ += key;
        out_ += "\": ";
    }
    void sep() {
        // The root object has nothing before it, neither a comma nor a line break.
        if (depth_ == 0) return;
        out_ += first_ ? "\n" : ",\n";
        out_.append(2 * static_cast<std::size_t>(depth_), ' ');
        first_ = false;
    }
    std::string out_;
    bool first_ = true;
    int depth_ = 0;
};

void device_fields(JsonOut& j, const DeviceInfo& d) {
    j.open("device");
    j.text("firmware", d.firmware);
    j.text("tube", d.fw_tube);
    j.text("calibration_tube", d.cal_tube);
    j.text("device_type", d.device_type);
    j.text("flags", d.flags);
    j.text("serial_number", d.serial);
    j.text("dump_date", d.dump_date);
    // An unknown date and one that iso_dump_date rejects both arrive as an empty text, and so as
    // null. The device's own text stays in dump_date.
    j.text_or_null("dump_date_iso", d.dump_date.known ? iso_dump_date(d.dump_date.text) : "");
    j.text("dump_time", d.dump_time);
    j.text_or_null("dump_time_iso", d.dump_time.known ? iso_dump_time(d.dump_time.text) : "");
    j.text("hardware", d.hw_info);
    j.raw("valid_bytes", d.valid_bytes_known ? std::to_string(d.valid_bytes) : "null");
    j.close();
}

void clock_fields(JsonOut& j, const ClockSteps& c) {
    j.open("clock_steps");
    j.count("back", c.back);
    j.count("forward", c.forward);
    j.open("first", '[');
    for (const ClockStep& step : c.first) {
        j.open(nullptr);
        j.time("from", true, step.from);
        j.time("to", true, step.to);
        // Subtracting as unsigned keeps times far apart from overflowing a signed type; the cast
        // back restores the sign. From 100 to 40 gives -60, a step back.
        j.raw("seconds", std::to_string(static_cast<std::int64_t>(static_cast<std::uint64_t>(step.to) -
                                                                  static_cast<std::uint64_t>(step.from))));
        j.close();
    }
    j.close(']');
    j.close();
}

// An uncertainty with the digits of the figure it belongs to and two more,
// so that a small one is not written as 0.000000.
std::string uncertainty_text(double u) {
    if (!std::isfinite(u)) return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g", u);
    return buf;
}

void rate_fields(JsonOut& j, const RateStats& r) {
    const bool any = r.count > 0;
    j.open("dose_rate_usv_h");
    j.raw("mean", any ? fixed6(r.mean) : "null");
    j.raw("mean_u", any ? uncertainty_text(r.mean_u) : "null");
    j.raw("interval_mean", any ? fixed6(r.interval_mean) : "null");
    j.raw("sd", r.count >= 2 ? fixed6(r.sd) : "null");
    j.raw("min", any ? fixed6(r.min) : "null");
    j.time("min_time", any, r.min_time);
    j.raw("max", any ? fixed6(r.max) : "null");
    j.time("max_time", any, r.max_time);
    j.raw("median", any ? fixed6(r.median) : "null");
    j.raw("hours", fixed6(r.hours));
    j.close();
}

}  // namespace

std::string summary_json(const Records& c, const Summary& s) {
    JsonOut j;
    j.open(nullptr);
    device_fields(j, c.device);
    j.time("first_interval_end", s.intervals > 0, s.first_end);
    j.time("last_interval_end", s.intervals > 0, s.last_end);
    j.count("intervals", s.intervals);
    j.count("intervals_with_rate", s.rate.count);
    j.count("intervals_without_rate", s.no_rate.count);
    j.count("seconds_without_rate", s.no_rate.seconds);
    j.count("pulses_without_rate", s.no_rate.pulses);
    clock_fields(j, s.clock);
    rate_fields(j, s.rate);
    j.raw("total_dose_usv", fixed6(s.rate.total_dose));
    j.raw("total_dose_usv_u", uncertainty_text(s.rate.total_dose_u));
    // The uncertainties above are standard ones: coverage factor k = 1.
    j.count("uncertainty_k", 1);
    j.count("total_pulses", s.total_pulses);
    j.open("events");
    for (const EventKindInfo& k : kEventKinds) j.count(k.count_key, s.events[k.kind]);
    j.close();
    j.count("status", static_cast<std::uint64_t>(c.status));
    j.raw("message", c.message.empty() ? "null" : json_text(formats::dump_text_utf8(c.message)));
    // The memory listing ended early: the figures are those of the bytes
    // that arrived (device.valid_bytes of them).
    j.raw("listing_cut", c.cut ? "true" : "false");
    j.close();
    return j.take();
}

}  // namespace mvprot::cli
