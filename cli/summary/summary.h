// The figures of a summary, computed from a sequence of counting intervals
// and events: those of one dump, or of a merged history of many.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mvprot/records.h"

namespace mvprot::cli {

// The dose-rate figures of the intervals that have a dose rate.
struct RateStats {
    std::size_t count = 0;     // intervals with a dose rate
    double hours = 0;          // their length
    double mean = 0;           // uSv/h, weighted by interval length: total_dose / hours
    double interval_mean = 0;  // uSv/h, the plain mean of the intervals' rates
    double sd = 0;             // of the intervals' rates, sample (n - 1); valid when count >= 2
    double min = 0, max = 0, median = 0;
    std::int64_t min_time = 0, max_time = 0;  // end of the interval of the first minimum / maximum
    double total_dose = 0;                    // uSv: the sum of rate x length in hours
    // Standard uncertainties (k = 1) from the counting statistics: each
    // interval's rate x length is uncertain by 1/sqrt(pulses) of itself (a
    // count of none by as much as one count), the intervals independent.
    double mean_u = 0;            // uSv/h: sqrt(sum (rate x s)^2 / pulses) / seconds
    double total_dose_u = 0;      // uSv: sqrt(sum (rate x h)^2 / pulses)
    double interval_mean_u = 0;   // uSv/h: sqrt(sum rate^2 / pulses) / count
    double min_u = 0, max_u = 0;  // uSv/h: rate / sqrt(pulses) of the minimum's and the maximum's interval
};

// The intervals without a dose rate (the calibration gives none for their
// pulse rate, or there is none): left out of the rate figures and the total
// dose, and said so.
struct NoRateStats {
    std::size_t count = 0;
    std::uint64_t seconds = 0;
    std::uint64_t pulses = 0;
};

// A step of the device's clock between two intervals that follow each
// other in the protocol: the next one does not start where the one before
// ended. Backwards when the clock was set back (a stand-in date of a failed
// timestamp included), forwards across a stop of the protocol or a clock
// set ahead.
struct ClockStep {
    std::int64_t from;  // the end of the interval before
    std::int64_t to;    // the start of the next one
};

struct ClockSteps {
    std::size_t back = 0, forward = 0;
    std::vector<ClockStep> first;  // the first kListedClockSteps of them, in protocol order
};
inline constexpr std::size_t kListedClockSteps = 20;

// The number of events of each kind, counted by the kind's number; listed
// in that order (kEventKinds, with their labels and JSON keys) by every
// output.
struct EventCounts {
    std::array<std::size_t, kEventKindCount> by_kind{};
    std::size_t operator[](EventKind k) const { return by_kind.at(static_cast<std::size_t>(k)); }
};

struct Summary {
    std::size_t intervals = 0;
    std::int64_t first_end = 0, last_end = 0;  // the earliest and latest interval end; valid when intervals > 0
    std::uint64_t total_pulses = 0;
    RateStats rate;
    NoRateStats no_rate;
    ClockSteps clock;
    EventCounts events;
};

Summary summarise(std::span<const Interval> intervals, std::span<const Event> events);
inline Summary summarise(const Records& r) { return summarise(r.intervals, r.events); }

// The median of the dose rates of the intervals that have one: the middle
// rate, or the mean of the two middle ones for an even count; 0 when no
// interval has a rate.
double median_rate(std::span<const Interval> intervals);

// ISO 8601 UTC, "2021-01-01T00:10:00Z"; empty when the time lies outside
// the years 0 to 9999.
std::string iso_time(std::int64_t t);
// The same for people: "(time out of range)" outside those years.
std::string shown_time(std::int64_t t);

// A rate or dose with six decimals, as the reports print rates; "null"
// when it is not finite.
std::string fixed6(double v);

// The dump date "DD.MM.YYYY" and time "HH:MM:SS" of the device in ISO 8601
// ("2021-11-05", "09:15:42"); empty when the device's text is not such a
// date or time.
std::string iso_dump_date(std::string_view device_date);
std::string iso_dump_time(std::string_view device_time);

// The units of the figures shown to people (UTF-8).
inline constexpr char kRateUnit[] = "\xC2\xB5Sv/h";
inline constexpr char kDoseUnit[] = "\xC2\xB5Sv";

// A figure for people with its standard uncertainty beside it, each with the
// digits the uncertainty justifies (two significant ones of it) and the
// unit: "0.1035 ± 0.0008 µSv/h"; six decimals and no uncertainty where it is 0
// or not finite.
std::string measured_text(double value, double uncertainty, const char* unit);
// The dose rate of one interval so, its uncertainty from its count.
std::string interval_rate_text(const Interval& i);

// A length of time for people: "45 s", "12 min", "3.5 h", "2.0 d", "34.9
// years" (of 365.2425 days).
std::string duration_text(std::int64_t seconds);

// The intervals without a dose rate for people: "none", or "2 (20 min, 340
// pulses), left out of the dose-rate figures and the total dose".
std::string no_rate_text(const NoRateStats& n);
// The clock's steps for people: "none", "1 back, 2 forward".
std::string clock_steps_text(const ClockSteps& c);
// One step: "2021-03-03T15:40:00Z to 2021-03-04T03:40:00Z (+12.0 h)".
std::string clock_step_text(const ClockStep& step);

// Plain text summary, "\n" line ends; dump texts in UTF-8.
std::string summary_text(const Records& c, const Summary& s);
// One JSON object with the same fields, "\n" at its end.
std::string summary_json(const Records& c, const Summary& s);

// The text of a run status for people: "decoded to the end", ...
const char* status_text(std::int32_t status);

// The figures of the protocol as rows, in the order the summary and the
// HTML page show them: label, value, and whether the value is a number (the
// page aligns those); times as `time` writes them.
struct FigureRow {
    const char* label;
    std::string value;
    bool number;
};
std::vector<FigureRow> protocol_rows(const Summary& s, std::string (*time)(std::int64_t));

// The device information as (label, value) rows, in the order the summary
// and the HTML page show them, values in UTF-8; "N/A" for what the dump
// does not hold.
std::vector<std::pair<const char*, std::string>> device_rows(const DeviceInfo& d);

// The readable name of an event, as the summary's event list shows it.
std::string event_text(const Event& e);

}  // namespace mvprot::cli
