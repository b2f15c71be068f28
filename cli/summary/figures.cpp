/*
 * Computes a Summary from intervals and events. One pass in summarise sends each interval either
 * to the rate figures or to the no-rate figures, and the means and uncertainties are then derived
 * from the sums it gathered. The sample deviation needs the finished mean and the median needs
 * sorted rates, so both go through the intervals again, with the same has_rate test. The median's
 * buffer belongs to the thread, so threads can summarise side by side.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "UnmanagedWrap/util/thread_exit.h"
#include "cli/summary/summary.h"
#include "mvprot/formats.h"

namespace mvprot::cli {

namespace {

// The rates sorted for the median, kept per thread like the records and
// freed when the thread ends (UnmanagedWrap/util/thread_exit.h).
std::vector<float>& sort_scratch() {
    // The reserve is no limit: a longer sequence makes the vector grow, and later calls on this
    // thread reuse the room.
    return this_threads<std::vector<float>>([] {
        auto p = std::make_unique<std::vector<float>>();
        p->reserve(kMaxIntervals);
        return p;
    });
}

// The sums of the rates and of their counting variances, in interval order.
struct RateSums {
    double rates = 0;
    double dose_variance = 0;  // sum of (rate x hours)^2 / pulses
    double rate_variance = 0;  // sum of rate^2 / pulses
};

// Adds the rate of interval i to the figures.
void add_rate(RateStats& r, RateSums& sums, const Interval& i) {
    const double rate = i.rate;
    // The divisor of both variances below; a count of none is treated as one count, so it does not
    // divide by zero.
    const double pulses = formats::count_variance(static_cast<double>(i.pulses));
    // The count test lets the first rate replace the initial 0, which is no measurement. The
    // strict comparison keeps the earliest interval among equal rates.
    if (r.count == 0 || rate < r.min) {
        r.min = rate;
        r.min_time = i.end;
        r.min_u = formats::rate_uncertainty(rate, static_cast<double>(i.pulses));
    }
    if (r.count == 0 || rate > r.max) {
        r.max = rate;
        r.max_time = i.end;
        r.max_u = formats::rate_uncertainty(rate, static_cast<double>(i.pulses));
    }
    ++r.count;
    sums.rates += rate;
    r.hours += i.seconds / 3600.0;
    r.total_dose += rate * (i.seconds / 3600.0);
    const double dose = rate * (i.seconds / 3600.0);
    // For example, 0.12 uSv/h over 600 s is a dose of 0.02; with 100 pulses it adds 0.0004 / 100 =
    // 0.000004, an uncertainty of 0.002.
    sums.dose_variance += dose * dose / pulses;
    sums.rate_variance += rate * rate / pulses;
}

// Needs a count of at least 2, the number of intervals with a rate: 1 would divide by zero, and 0
// would wrap around in the unsigned subtraction.
double sample_sd(std::span<const Interval> intervals, double mean, std::size_t count) {
    double squares = 0;
    for (const Interval& i : intervals)
        if (has_rate(i)) squares += (i.rate - mean) * (i.rate - mean);
    return std::sqrt(squares / static_cast<double>(count - 1));
}

void add_no_rate(NoRateStats& n, const Interval& i) {
    ++n.count;
    n.seconds += i.seconds;
    n.pulses += i.pulses;
}

ClockSteps clock_steps(std::span<const Interval> intervals) {
    ClockSteps c;
    for (std::size_t k = 1; k < intervals.size(); ++k) {
        const ClockStep step{intervals[k - 1].end, intervals[k].start()};
        if (step.to == step.from) continue;
        // The totals cover every step, while the list stops at kListedClockSteps. An interval
        // ending at 1000 followed by one starting at 400 counts as back, by one starting at 1600
        // as forward.
        ++(step.to < step.from ? c.back : c.forward);
        if (c.first.size() < kListedClockSteps) c.first.push_back(step);
    }
    return c;
}

EventCounts count_events(std::span<const Event> events) {
    EventCounts n;
    for (const Event& e : events)
        if (const auto k = static_cast<std::size_t>(e.kind); k < kEventKindCount) ++n.by_kind[k];
    return n;
}

}  // namespace

double median_rate(std::span<const Interval> intervals) {
    std::vector<float>& sorted = sort_scratch();
    sorted.clear();
    for (const Interval& i : intervals)
        if (has_rate(i)) sorted.push_back(i.rate);
    if (sorted.empty()) return 0;
    std::sort(sorted.begin(), sorted.end());
    // Five rates give index 2, the middle one; four also give 2, and the rates at 1 and 2 are
    // averaged.
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[mid] : (static_cast<double>(sorted[mid - 1]) + sorted[mid]) / 2.0;
}

Summary summarise(std::span<const Interval> intervals, std::span<const Event> events) {
    Summary s;
    s.intervals = intervals.size();
    // Starts from a real end time, since a starting 0 would remain the minimum for all later
    // dates.
    if (!intervals.empty()) s.first_end = s.last_end = intervals.front().end;
    RateStats& r = s.rate;
    RateSums sums;
    for (const Interval& i : intervals) {
        s.first_end = std::min(s.first_end, i.end);
        s.last_end = std::max(s.last_end, i.end);
        s.total_pulses += i.pulses;
        if (has_rate(i))
            add_rate(r, sums, i);
        else
            add_no_rate(s.no_rate, i);
    }
    if (r.count > 0) {
        r.interval_mean = sums.rates / static_cast<double>(r.count);
        r.interval_mean_u = std::sqrt(sums.rate_variance) / static_cast<double>(r.count);
        // Rates of 0.1 for 1 h and 0.4 for 2 h give 0.9 / 3 = 0.3 here but an interval mean of
        // 0.25. Without any length the plain mean stands in.
        r.mean = r.hours > 0 ? r.total_dose / r.hours : r.interval_mean;
        if (r.count >= 2) r.sd = sample_sd(intervals, r.interval_mean, r.count);
        r.median = median_rate(intervals);
        r.total_dose_u = std::sqrt(sums.dose_variance);
        r.mean_u = r.hours > 0 ? r.total_dose_u / r.hours : 0;
    }
    s.clock = clock_steps(intervals);
    s.events = count_events(events);
    return s;
}

}  // namespace mvprot::cli
