// Aggregates of intervals over hours, days, ISO weeks and months: the
// seconds, pulses and dose of each interval shared among the periods it
// lies in by time, the dose rate's mean weighted by seconds with its
// counting uncertainty.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "UnmanagedWrap/util/civil_date.h"
#include "mvprot/formats.h"

namespace mvprot::formats {

namespace {

constexpr std::int64_t kDay = 86400;

// Floor division, for times before 1970 too.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// 1970-01-01 was a Thursday: the Monday of its week is day -3.
constexpr std::int64_t kMondayBefore1970 = -3;

// The times the calendar periods are counted in: the years 0 to 9999.
constexpr std::int64_t kFirstTime = -62167219200;  // 0000-01-01T00:00:00Z
constexpr std::int64_t kEndTime = 253402300800;    // 10000-01-01T00:00:00Z

}  // namespace

bool parse_period(std::string_view name, Period* period) {
    static constexpr std::pair<std::string_view, Period> kNames[] = {
        {"hour", Period::kHour}, {"day", Period::kDay}, {"week", Period::kWeek}, {"month", Period::kMonth}};
    for (const auto& [n, p] : kNames)
        if (name == n) {
            *period = p;
            return true;
        }
    return false;
}

std::int64_t period_start(Period period, std::int64_t t) {
    switch (period) {
        case Period::kHour: return floor_div(t, 3600) * 3600;
        case Period::kDay: return floor_div(t, kDay) * kDay;
        case Period::kWeek:
            return (floor_div(floor_div(t, kDay) - kMondayBefore1970, 7) * 7 + kMondayBefore1970) * kDay;
        case Period::kMonth: {
            const CivilDate d = civil_from_days(floor_div(t, kDay));
            return days_from_civil(d.year, d.month, 1) * kDay;
        }
    }
    return t;
}

std::int64_t next_period_start(Period period, std::int64_t start) {
    switch (period) {
        case Period::kHour: return start + 3600;
        case Period::kDay: return start + kDay;
        case Period::kWeek: return start + 7 * kDay;
        case Period::kMonth: {
            const CivilDate d = civil_from_days(floor_div(start, kDay));
            return d.month == 12 ? days_from_civil(d.year + 1, 1, 1) * kDay
                                 : days_from_civil(d.year, d.month + 1, 1) * kDay;
        }
    }
    return start;
}

// The sums of one period of one device.
struct PeriodSums {
    std::uint64_t intervals = 0;
    std::uint64_t seconds = 0;
    double pulses = 0;
    std::uint64_t rated_seconds = 0;
    double rate_seconds = 0;   // sum of rate x seconds, uSv/h x s
    double rate_variance = 0;  // sum of (rate x seconds)^2 / pulses: the variance of rate_seconds
    double min = 0, max = 0;
    bool has_rate = false;
};

struct Aggregates::Sums {
    std::map<std::pair<std::int64_t, std::string>, PeriodSums> periods;
};

Aggregates::Aggregates(Period period) : period_(period), sums_(std::make_unique<Sums>()) {}
Aggregates::~Aggregates() = default;

void Aggregates::add(const IntervalRow& r) {
    const std::int64_t start = static_cast<std::int64_t>(static_cast<std::uint64_t>(r.end) - r.seconds);
    // A time outside the years 0 to 9999 (a damaged clock) lies in no
    // calendar period: such an interval is left out.
    if (r.end >= kEndTime || start < kFirstTime || start > r.end) return;
    std::int64_t p = period_start(period_, r.seconds != 0 ? start : r.end);
    const std::string device(r.device);
    // An interval of no length lies in the period of its end; others are
    // shared among the periods they overlap, by the seconds in each.
    do {
        const std::int64_t next = next_period_start(period_, p);
        const std::int64_t from = std::max(start, p), to = std::min(r.end, next);
        const auto seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(to - from, 0));
        const double share = r.seconds != 0 ? static_cast<double>(seconds) / r.seconds : 1.0;
        PeriodSums& s = sums_->periods[{p, device}];
        ++s.intervals;
        s.seconds += seconds;
        const double pulses = static_cast<double>(r.pulses) * share;
        s.pulses += pulses;
        // A rate that is no finite number (a damaged store) counts as none.
        if (r.has_rate && std::isfinite(r.rate)) {
            const double rate = r.rate;
            s.min = s.has_rate ? std::min(s.min, rate) : rate;
            s.max = s.has_rate ? std::max(s.max, rate) : rate;
            s.has_rate = true;
            s.rated_seconds += seconds;
            const double rs = rate * static_cast<double>(seconds);
            s.rate_seconds += rs;
            s.rate_variance += rs * rs / count_variance(pulses);
        }
        p = next;
    } while (p < r.end);
}

std::vector<PeriodRow> Aggregates::rows() const {
    std::vector<PeriodRow> rows;
    rows.reserve(sums_->periods.size());
    for (const auto& [key, s] : sums_->periods) {
        PeriodRow r;
        r.device = key.second;
        r.start = key.first;
        r.end = next_period_start(period_, r.start);
        r.intervals = s.intervals;
        r.seconds = s.seconds;
        r.coverage = static_cast<double>(s.seconds) / static_cast<double>(r.end - r.start);
        r.pulses = s.pulses;
        r.has_rate = s.has_rate;
        r.usv_h_min = s.min;
        r.usv_h_max = s.max;
        const double sd = std::sqrt(s.rate_variance);
        if (s.rated_seconds > 0) {
            r.usv_h = s.rate_seconds / static_cast<double>(s.rated_seconds);
            r.usv_h_u = sd / static_cast<double>(s.rated_seconds);
        } else {
            r.usv_h = s.min;  // intervals of no length: their plain rate
        }
        r.dose_usv = s.rate_seconds / 3600.0;
        r.dose_usv_u = sd / 3600.0;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace mvprot::formats
