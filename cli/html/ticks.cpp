/*
 * Picks the ticks and labels of the chart's two axes. For rates, rate_axis() takes a linear axis
 * with the round values of value_ticks(), or a logarithmic one when the maximum is far above the
 * median, and RateAxis::position() then maps a rate to a fraction of the axis. For times,
 * time_ticks() limits the range, lets step_for() choose a step, collects the tick times by fixed
 * length or by calendar month, and labels them.
 */
#include "cli/html/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "UnmanagedWrap/util/util.h"

namespace mvprot::cli {

// Divides the range into about five steps of 1, 2, 2.5 or 5 times a power of ten. A max of 7 gives
// raw = 1.4, so step = 2 and n = 4: ticks from 0 to 8, the last at or above max.
ValueTicks value_ticks(double max) {
    ValueTicks t;
    // Written as !(max > 0) so that NaN is caught as well.
    if (!(max > 0) || !std::isfinite(max)) {
        t.values = {0.0, 1.0};
        t.decimals = 0;
        return t;
    }
    const double raw = max / 5.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    double mult = 10;
    if (norm <= 1.0)
        mult = 1;
    else if (norm <= 2.0)
        mult = 2;
    else if (norm <= 2.5)
        mult = 2.5;
    else if (norm <= 5.0)
        mult = 5;
    const double step = mult * mag;
    // The small tolerance keeps a max that is a multiple of the step from gaining an extra tick
    // through rounding.
    const int n = static_cast<int>(std::ceil(max / step - 1e-9));
    for (int i = 0; i <= n; ++i) t.values.push_back(i * step);
    // A step of 0.25 has log10 near -0.6, which gives one decimal, and the 2.5 case adds the
    // second it needs.
    int decimals = static_cast<int>(-std::floor(std::log10(step) + 1e-9));
    if (mult == 2.5) ++decimals;
    t.decimals = decimals < 0 ? 0 : decimals;
    return t;
}

// On a logarithmic axis lo and hi are powers of ten: with lo = -1 and hi = 3 a rate of 10 lies at
// 0.5. Rates of 0 have no logarithm and go to the bottom.
double RateAxis::position(double rate) const {
    double p = 0;
    if (log)
        p = rate > 0 ? (std::log10(rate) - lo) / (hi - lo) : 0.0;
    else
        p = (rate - lo) / (hi - lo);
    return std::clamp(p, 0.0, 1.0);
}

RateAxis rate_axis(double max, double median, double min_positive) {
    RateAxis a;
    // The negated comparisons send NaN to the linear axis too; without a positive least rate a
    // logarithmic axis would have no bottom.
    if (!(max > 0) || !std::isfinite(max) || !(median > 0) || max < kLogRange * median || !(min_positive > 0)) {
        const ValueTicks t = value_ticks(max);
        a.lo = 0;
        a.hi = t.values.back();
        for (const double v : t.values) {
            char label[48];
            std::snprintf(label, sizeof label, "%.*f", t.decimals, v);
            a.ticks.push_back(v);
            a.labels.emplace_back(label);
        }
        return a;
    }
    a.log = true;
    // A max of 300 and a least rate of 0.5 give hi = 3 and lo = -1. The tolerance keeps a max of
    // 1000 at hi = 3.
    const int hi = static_cast<int>(std::ceil(std::log10(max) - 1e-9));
    // The least rate stays a factor of two or more above the bottom line,
    // so that the background does not lie on it; at most five decades below
    // the top, however small the least rate.
    const int lo = std::max(static_cast<int>(std::floor(std::log10(min_positive / 2))), hi - 5);
    a.hi = hi;
    // Keeps at least one decade, so that position() does not divide by zero.
    a.lo = lo < hi ? lo : hi - 1;
    // Over one or two decades the ticks at 2 and 5 are labelled too; otherwise they get an empty
    // label, which keeps labels and ticks in step.
    const bool few = a.hi - a.lo <= 2;
    for (int e = static_cast<int>(a.lo); e <= hi; ++e) {
        for (const int m : {1, 2, 5}) {
            if (e == hi && m > 1) break;
            const double v = m * std::pow(10.0, e);
            char label[48];
            std::snprintf(label, sizeof label, "%.*f", e < 0 ? -e : 0, v);
            a.ticks.push_back(v);
            a.labels.emplace_back(m == 1 || few ? label : "");
        }
    }
    return a;
}

namespace {

struct Step {
    std::int64_t seconds;  // for fixed steps
    int months;            // for calendar steps: 0 = fixed
};

// Must stay in rising order of length, since step_for() takes the first that fits.
constexpr Step kSteps[] = {
    {60, 0},    {120, 0},   {300, 0},   {600, 0},    {900, 0},    {1800, 0},    {3600, 0}, {7200, 0}, {10800, 0},
    {21600, 0}, {43200, 0}, {86400, 0}, {172800, 0}, {604800, 0}, {1209600, 0}, {0, 1},    {0, 2},    {0, 3},
    {0, 6},     {0, 12},    {0, 24},    {0, 60},     {0, 120},    {0, 240},     {0, 600},  {0, 1200},
};

constexpr std::int64_t kMonthSeconds = 2629746;  // a mean Gregorian month

// Division in C++ rounds toward zero, which is wrong for times before 1970: -1 / 60 is 0, but the
// floor is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t month_start(int year, int month0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month0;
    tm.tm_mday = 1;
    return mvprot::mkgmtime(&tm);
}

}  // namespace

namespace {

// The first step that gives at most max_ticks ticks over the span.
const Step& step_for(std::int64_t span, int max_ticks) {
    for (const Step& s : kSteps) {
        const std::int64_t len = s.months == 0 ? s.seconds : s.months * kMonthSeconds;
        // For a day and max_ticks = 8, three hours could give 9 ticks, so six hours is chosen with
        // 5. If nothing fits, the longest step is used even if it exceeds max_ticks.
        if (span / len + 1 <= max_ticks) return s;
    }
    return kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
}

std::vector<std::int64_t> fixed_times(std::int64_t t0, std::int64_t t1, std::int64_t step) {
    std::vector<std::int64_t> times;
    // Weeks start on Monday: 1970-01-01 was a Thursday.
    const std::int64_t offset = step == 604800 || step == 1209600 ? 4 * 86400 : 0;
    // Rounds up to the first tick at or after t0: with a step of 60, both 100 and 120 give 120.
    std::int64_t t = (floor_div(t0 - offset - 1, step) + 1) * step + offset;
    for (; t <= t1 && times.size() < 1000; t += step) times.push_back(t);
    return times;
}

// The starts of every months-th month between t0 and t1.
std::vector<std::int64_t> calendar_times(std::int64_t t0, std::int64_t t1, int months) {
    std::vector<std::int64_t> times;
    std::tm tm{};
    if (mvprot::gmtime(&t0, &tm) == nullptr) return times;
    long long index = (tm.tm_year + 1900LL) * 12 + tm.tm_mon;  // months since year 0
    // Rounds up to a multiple of the step, so quarters begin in January, April, July and October:
    // February 2021 is 24253 and becomes 24255, April.
    index = (index + months - 1) / months * months;
    for (;; index += months) {
        const std::int64_t t = month_start(static_cast<int>(index / 12), static_cast<int>(index % 12));
        // The month that t0 lies in has usually begun before t0.
        if (t < t0) continue;
        // No month starts at -1, so that value can only be a failed conversion.
        if (t > t1 || t == -1 || times.size() >= 1000) break;
        times.push_back(t);
    }
    return times;
}

// The time of day and the date of a tick at t, in the precision of the step.
bool tick_labels(std::int64_t t, const Step& step, std::string* date, std::string* time_of_day) {
    std::tm tm{};
    if (mvprot::gmtime(&t, &tm) == nullptr) return false;
    char buf[32];
    const long long year = tm.tm_year + 1900LL;
    if (step.months >= 12)
        std::snprintf(buf, sizeof buf, "%lld", year);
    else if (step.months > 0)
        std::snprintf(buf, sizeof buf, "%lld-%02d", year, tm.tm_mon + 1);
    else
        std::snprintf(buf, sizeof buf, "%lld-%02d-%02d", year, tm.tm_mon + 1, tm.tm_mday);
    *date = buf;
    time_of_day->clear();
    // An empty time of day tells time_ticks() to put the date on every tick.
    if (step.months == 0 && step.seconds < 86400) {
        std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
        *time_of_day = buf;
    }
    return true;
}

}  // namespace

std::optional<TimeTick> time_tick_at(std::int64_t t) {
    if (t < -62167219200 || t > 253402300799) return std::nullopt;
    TimeTick tick{t, "", ""};
    if (!tick_labels(t, Step{60, 0}, &tick.date_label, &tick.time_label)) return std::nullopt;
    return tick;
}

std::vector<TimeTick> time_ticks(std::int64_t t0, std::int64_t t1, int max_ticks) {
    std::vector<TimeTick> ticks;
    // Ticks are labelled in the years 0 to 9999 only: a stretch of a
    // damaged store's times beyond them gets none there.
    constexpr std::int64_t kFirstLabelled = -62167219200;  // 0000-01-01T00:00:00Z
    constexpr std::int64_t kLastLabelled = 253402300799;   // 9999-12-31T23:59:59Z
    // Limiting both ends first also keeps t1 - t0 from overflowing.
    t0 = std::max(t0, kFirstLabelled);
    t1 = std::min(t1, kLastLabelled);
    if (t1 <= t0 || max_ticks < 1) return ticks;
    const Step& step = step_for(t1 - t0, max_ticks);
    const std::vector<std::int64_t> times =
        step.months == 0 ? fixed_times(t0, t1, step.seconds) : calendar_times(t0, t1, step.months);
    std::string last_date;
    for (const std::int64_t t : times) {
        std::string date, tod;
        if (!tick_labels(t, step, &date, &tod)) continue;
        TimeTick tick{t, tod, ""};
        // The date appears only where it changes: six-hour ticks show it at 00:00 and not at
        // 06:00, 12:00 or 18:00. The first tick gets it because last_date is still empty.
        if (date != last_date || tod.empty()) tick.date_label = date;
        last_date = date;
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

}  // namespace mvprot::cli
