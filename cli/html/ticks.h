// Axis ticks of the dose-rate chart: round dose-rate values and calendar
// times of the UTC clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mvprot::cli {

// 0, step, 2 x step, ... up to the first multiple of step at or above max,
// step being 1, 2, 2.5 or 5 times a power of ten, for about five intervals.
// A max of 0 or below (or not finite) gives 0 and 1.
struct ValueTicks {
    std::vector<double> values;
    int decimals;  // enough to tell neighbouring ticks apart
};
ValueTicks value_ticks(double max);

// The dose-rate axis. Linear from 0 with the ticks above; logarithmic in
// whole decades when the largest rate is at least kLogRange times the median
// (a check source or an alarm peak would flatten the background to the
// bottom line), with grid lines at 1, 2 and 5 times each power of ten.
inline constexpr double kLogRange = 20.0;
struct RateAxis {
    bool log = false;
    double lo = 0, hi = 1;            // linear: rates; log: powers of ten
    std::vector<double> ticks;        // rates of the grid lines
    std::vector<std::string> labels;  // their labels, "" for unlabelled lines
    // 0 at the bottom of the plot, 1 at its top; rates of 0 (log) and
    // below the axis sit at the bottom.
    double position(double rate) const;
};
RateAxis rate_axis(double max, double median, double min_positive);

// Ticks at round UTC times (whole minutes, hours, days, months or years)
// between t0 and t1, at most max_ticks of them. Each carries its time of
// day ("13:00", empty for steps of a day and more) and a date ("2021-01-05",
// "2021-01" or "2021"), the date only on the first tick and where it changes.
struct TimeTick {
    std::int64_t t;
    std::string time_label;
    std::string date_label;
};
std::vector<TimeTick> time_ticks(std::int64_t t0, std::int64_t t1, int max_ticks);
// A tick at any time t with its time of day ("07:10") and its date, for a
// stretch too short for a round time; none beyond the years 0 to 9999.
std::optional<TimeTick> time_tick_at(std::int64_t t);

}  // namespace mvprot::cli
