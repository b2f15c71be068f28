// The figures of a summary, computed from the records of a dump.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "records/records.h"

namespace mvprot::cli {

struct RateStats {
    std::size_t count = 0;  // intervals with a dose rate
    double mean = 0;        // uSv/h
    double sd = 0;          // sample standard deviation (n - 1); valid when count >= 2
    double min = 0, max = 0, median = 0;
    std::int64_t min_time = 0, max_time = 0;  // end of the interval of the first minimum / maximum
    double total_dose = 0;                    // uSv: the sum of rate x length in hours
};

struct EventCounts {
    std::size_t overflows = 0, dose_alarms = 0, dose_rate_alarms = 0, interval_changes = 0, out_of_band = 0,
                timestamps = 0, calibration_changes = 0, data_errors = 0;
};

// The event counts with their label (text summary, HTML page) and JSON key,
// in the order every output lists them.
struct EventCountField {
    const char* label;
    const char* key;
    std::size_t EventCounts::*count;
};
inline constexpr EventCountField kEventCountFields[] = {
    {"Dose-rate overflows", "overflows", &EventCounts::overflows},
    {"Dose alarms", "dose_alarms", &EventCounts::dose_alarms},
    {"Dose-rate alarms", "dose_rate_alarms", &EventCounts::dose_rate_alarms},
    {"Interval changes", "interval_changes", &EventCounts::interval_changes},
    {"Out-of-band intervals", "out_of_band_intervals", &EventCounts::out_of_band},
    {"Timestamps", "timestamps", &EventCounts::timestamps},
    {"Calibration set changes", "calibration_set_changes", &EventCounts::calibration_changes},
    {"Data errors", "data_errors", &EventCounts::data_errors},
};

struct Summary {
    std::size_t intervals = 0;
    std::int64_t first_end = 0, last_end = 0;  // valid when intervals > 0
    std::uint64_t total_pulses = 0;
    RateStats rate;
    EventCounts events;
};

Summary summarise(const Records& c);

// The median of the dose rates of the intervals that have one: the middle
// rate, or the mean of the two middle ones for an even count; 0 when no
// interval has a rate.
double median_rate(std::span<const Interval> intervals);

// ISO 8601 UTC, "2021-01-01T00:10:00Z"; empty when the time lies outside
// the years 0 to 9999.
std::string iso_time(std::int64_t t);

// A rate or dose with six decimals, as the reports print rates; "null"
// when it is not finite.
std::string fixed6(double v);

// Plain text summary, "\n" line ends; dump texts are shown as they stand.
std::string summary_text(const Records& c, const Summary& s);
// One JSON object with the same fields, "\n" at its end.
std::string summary_json(const Records& c, const Summary& s);

// The text of a run status for people: "decoded to the end", ...
const char* status_text(std::int32_t status);

// The device information as (label, value) rows, in the order the summary
// and the HTML page show them; "N/A" for what the dump does not hold.
std::vector<std::pair<const char*, std::string>> device_rows(const DeviceInfo& d);

// The readable name of an event, as the summary's event list shows it.
std::string event_text(const Event& e);

}  // namespace mvprot::cli
