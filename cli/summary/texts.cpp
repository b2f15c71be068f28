// The texts of the summary: times, figures, statuses, events and the
// device information.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/summary/summary.h"
#include "cli/text/counted.h"
#include "mvprot/formats.h"

namespace mvprot::cli {

// Turns the values of a summary into the words and figures a reader sees. The small formatters for
// times, numbers and durations are the base, and the texts for clock steps, events and rows are
// put together from them. They share no state and can be called in any order. A value that cannot
// be shown gives an empty string or a fixed text such as "null" or "N/A", not an error.
std::string iso_time(std::int64_t t) {
    // The years 0 to 9999 only: a time beyond them is shown as out of range,
    // not in ISO 8601's expanded years with their sign.
    char buf[formats::kMaxIsoTimeChars];
    char* end = formats::put_iso_time(buf, t);
    if (buf[0] == '+' || buf[0] == '-') return {};
    return std::string(buf, end);
}

std::string shown_time(std::int64_t t) {
    const std::string iso = iso_time(t);
    return iso.empty() ? "(time out of range)" : iso;
}

std::string fixed6(double v) {
    char buf[64];
    // Tested before the formatting, since printf would write "inf" or "nan" here.
    if (!std::isfinite(v)) return "null";
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

std::string measured_text(double value, double uncertainty, const char* unit) {
    const std::string unit_text = std::string(" ") + unit;
    if (!std::isfinite(value)) return "null" + unit_text;
    // The negated comparison also catches NaN. Without a usable uncertainty the value stands alone
    // with six decimals, and log10 below is not reached with zero or a negative number.
    if (!(uncertainty > 0) || !std::isfinite(uncertainty)) return fixed6(value) + unit_text;
    // Two significant digits of the uncertainty fix the last decimal of both.
    const int decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(uncertainty))), 0, 12);
    char buf[160];
    // An uncertainty of 0.0123 has floor(log10) = -2, so 1 + 2 = 3 decimals: 0.4567 becomes "0.457
    // ± 0.012". For 250 the formula gives -1, which the clamp raises to 0, so digits before the
    // point are not rounded away.
    std::snprintf(buf, sizeof buf, "%.*f \xC2\xB1 %.*f", decimals, value, decimals, uncertainty);
    return buf + unit_text;
}

std::string interval_rate_text(const Interval& i) {
    return measured_text(i.rate, formats::rate_uncertainty(i.rate, static_cast<double>(i.pulses)), kRateUnit);
}

const char* status_text(std::int32_t status) {
    switch (status) {
        case 0: return "decoded to the end";
        case 1: return "the decoder stopped with a message";
        case 2: return "more lines than the decoder holds (2485)";
        case 3: return "a line longer than 122 characters";
        default: return "unknown status";
    }
}

namespace {

// Two digits at s[i], or -1.
int two_digits(std::string_view s, std::size_t i) {
    // The length is tested first, so a text that ends early gives -1 and is not read past its end.
    if (i + 1 >= s.size() || s[i] < '0' || s[i] > '9' || s[i + 1] < '0' || s[i + 1] > '9') return -1;
    return (s[i] - '0') * 10 + (s[i + 1] - '0');
}

}  // namespace

std::string iso_dump_date(std::string_view d) {
    // The exact length and the dots are checked first, so the fixed offsets below exist.
    if (d.size() != 10 || d[2] != '.' || d[5] != '.') return {};
    // The year is read as two pairs: "31.12.2024" gives 31, 12, 20 and 24, and the result is
    // "2024-12-31".
    const int day = two_digits(d, 0), month = two_digits(d, 3), century = two_digits(d, 6), year = two_digits(d, 8);
    // A failed half of the year must be caught before the sum, which would hide it: century 20
    // with year -1 would pass as 1999. Day and month go to the calendar check as they are.
    if (century < 0 || year < 0 || !formats::is_calendar_date(century * 100 + year, month, day)) return {};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d%02d-%02d-%02d", century, year, month, day);
    return buf;
}

std::string iso_dump_time(std::string_view t) {
    if (t.size() != 8 || t[2] != ':' || t[5] != ':') return {};
    const int h = two_digits(t, 0), m = two_digits(t, 3), s = two_digits(t, 6);
    // Second 60 is accepted, as a leap second has it.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return {};
    return std::string(t);
}

std::string duration_text(std::int64_t seconds) {
    // The size alone picks the unit, while the signed value is printed, so a step back keeps its
    // minus. Converting to double before fabs avoids negating the smallest int64, which would
    // overflow.
    const double s = std::fabs(static_cast<double>(seconds));
    char buf[48];
    // A unit is used from two of it upwards: 119 gives "119 s", 120 gives "2 min", 7200 gives "2.0
    // h" and 172800 gives "2.0 d". The year is 365.2425 days of 86400 s.
    if (s < 120)
        std::snprintf(buf, sizeof buf, "%lld s", static_cast<long long>(seconds));
    else if (s < 7200)
        std::snprintf(buf, sizeof buf, "%.0f min", static_cast<double>(seconds) / 60);
    else if (s < 172800)
        std::snprintf(buf, sizeof buf, "%.1f h", static_cast<double>(seconds) / 3600);
    else if (s < 2 * 31556952)
        std::snprintf(buf, sizeof buf, "%.1f d", static_cast<double>(seconds) / 86400);
    else
        std::snprintf(buf, sizeof buf, "%.1f years", static_cast<double>(seconds) / 31556952);
    return buf;
}

std::string no_rate_text(const NoRateStats& n) {
    if (n.count == 0) return "none";
    return std::to_string(n.count) + " (" + duration_text(static_cast<std::int64_t>(n.seconds)) + ", " +
           counted(n.pulses, "pulse", "pulses") + "), left out of the dose-rate figures and the total dose";
}

std::string clock_steps_text(const ClockSteps& c) {
    if (c.back + c.forward == 0) return "none";
    return std::to_string(c.back) + " back, " + std::to_string(c.forward) + " forward";
}

std::string clock_step_text(const ClockStep& step) {
    // Subtracted as unsigned, which wraps, because the difference of two far-apart signed times
    // could overflow, and that is undefined.
    const std::int64_t d =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(step.to) - static_cast<std::uint64_t>(step.from));
    // Only the plus is added here, as duration_text prints the minus itself: -3600 becomes "-60
    // min".
    return shown_time(step.from) + " to " + shown_time(step.to) + " (" + (d > 0 ? "+" : "") + duration_text(d) + ")";
}

namespace {

const char* data_error_kind(std::uint32_t kind) {
    switch (kind) {
        case 1: return "serial number out of range";
        case 2: return "invalid time of day in a timestamp";
        case 3: return "invalid date in a timestamp";
        case 4: return "unknown tube letter";
        case 5: return "unknown device type letter";
        case 6: return "flags field of one character";
        case 7: return "first flag byte not 5A, FF or A5";
        case 8: return "second flag byte not 5A, FF or A5";
        default: return "unknown kind";
    }
}

}  // namespace

std::string event_text(const Event& e) {
    const EventKindInfo& k = event_kind_info(e.kind);
    // A text without a value is returned as it is and does not serve as a format.
    if (!k.has_value) return k.text;
    // An interval of zero means that counting ended, so it gets its own words instead of the
    // kind's format.
    if (e.kind == EventKind::kIntervalChange && e.value == 0) return "protocol stopped";
    char buf[96];
    // The kind's text is a format of its value alone (kEventKinds).
    std::snprintf(buf, sizeof buf, k.text, e.value);
    if (e.kind != EventKind::kDataError) return buf;
    // A data error also names its second number and what the fault is.
    char more[96];
    // Appended to the first part: kind 4 with second number 7 adds ",7: unknown tube letter".
    std::snprintf(more, sizeof more, ",%u: %s", unsigned{e.value2}, data_error_kind(e.value));
    return std::string(buf) + more;
}

// The caller passes the time formatter, so the rows stay the same while their times can be written
// differently. With no intervals the formatter is not called for the two ends, and they show "-".
// The flag is true where the value is a bare count.
std::vector<FigureRow> protocol_rows(const Summary& s, std::string (*time)(std::int64_t)) {
    std::vector<FigureRow> rows = {
        {"Earliest interval end", s.intervals > 0 ? time(s.first_end) : "-", false},
        {"Latest interval end", s.intervals > 0 ? time(s.last_end) : "-", false},
        {"Counting intervals", std::to_string(s.intervals), true},
        {"With a dose rate", std::to_string(s.rate.count), true},
        {"Without a dose rate", no_rate_text(s.no_rate), false},
        {"Total pulses", std::to_string(s.total_pulses), true},
        {"Clock steps", clock_steps_text(s.clock), false},
    };
    // The empty label puts each step under the "Clock steps" row, in the value column.
    for (const ClockStep& step : s.clock.first) rows.push_back({"", clock_step_text(step), false});
    return rows;
}

std::vector<std::pair<const char*, std::string>> device_rows(const DeviceInfo& d) {
    // The known flag decides on "N/A", not whether the text is empty.
    const auto dev = [](const DeviceText& t) { return t.known ? formats::dump_text_utf8(t.text) : std::string("N/A"); };
    return {
        {"Firmware", dev(d.firmware)},
        {"Tube", dev(d.fw_tube)},
        {"Tube in calibration", dev(d.cal_tube)},
        {"Device type", dev(d.device_type)},
        {"Flags", dev(d.flags)},
        {"Serial number", dev(d.serial)},
        {"Dump date", dev(d.dump_date)},
        {"Dump time", dev(d.dump_time)},
        {"Hardware", dev(d.hw_info)},
        {"Valid bytes", d.valid_bytes_known ? std::to_string(d.valid_bytes) : std::string("N/A")},
    };
}

}  // namespace mvprot::cli
