/*
 * Condenses decoded records into summary figures and puts single values into words for the
 * outputs. summarise gathers extremes, sums and counts in one pass, then hands the finished mean
 * to sample_sd and leaves the median to median_rate, which sorts a copy in a buffer kept per
 * thread. The remaining functions share no state: they turn times, numbers, status codes, events
 * and device fields into text, with a fixed fallback for most values they cannot express.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "UnmanagedWrap/util/util.h"

namespace mvprot::cli {

namespace {

// The rates sorted for the median, kept per thread like the records.
std::vector<float>& sort_scratch() {
    // Built on the first call in each thread and freed when that thread ends, so threads can take
    // medians at the same time without a lock.
    thread_local std::unique_ptr<std::vector<float>> v = [] {
        auto p = std::make_unique<std::vector<float>>();
        p->reserve(kMaxIntervals);
        return p;
    }();
    return *v;
}

}  // namespace

namespace {

// Adds the rate of interval i to the figures; sums in interval order.
void add_rate(RateStats& r, double& sum, const Interval& i) {
    const double rate = i.rate;
    // The first rate sets both extremes whatever their initial values. Equal rates later on do not
    // move the recorded time.
    if (r.count == 0 || rate < r.min) {
        r.min = rate;
        r.min_time = i.end;
    }
    if (r.count == 0 || rate > r.max) {
        r.max = rate;
        r.max_time = i.end;
    }
    ++r.count;
    sum += rate;
    // The rate is per hour and the duration in seconds, so 0.2 over 1800 s adds 0.1 to the dose.
    r.total_dose += rate * (i.seconds / 3600.0);
}

double sample_sd(std::span<const Interval> intervals, double mean, std::size_t count) {
    double squares = 0;
    for (const Interval& i : intervals)
        if (has_rate(i)) squares += (i.rate - mean) * (i.rate - mean);
    // The sample form, with count - 1 below the line; a count of 1 would divide by zero, so
    // summarise asks for it from two rates up.
    return std::sqrt(squares / static_cast<double>(count - 1));
}

EventCounts count_events(std::span<const Event> events) {
    EventCounts n;
    for (const Event& e : events) {
        switch (e.kind) {
            case EventKind::kOverflow: ++n.overflows; break;
            case EventKind::kDoseAlarm: ++n.dose_alarms; break;
            case EventKind::kDoseRateAlarm: ++n.dose_rate_alarms; break;
            case EventKind::kIntervalChange: ++n.interval_changes; break;
            case EventKind::kOutOfBand: ++n.out_of_band; break;
            case EventKind::kTimestamp: ++n.timestamps; break;
            case EventKind::kCalibrationSet: ++n.calibration_changes; break;
            case EventKind::kDataError: ++n.data_errors; break;
        }
    }
    return n;
}

}  // namespace

double median_rate(std::span<const Interval> intervals) {
    std::vector<float>& sorted = sort_scratch();
    // Empties the buffer but keeps its memory for the next call.
    sorted.clear();
    for (const Interval& i : intervals)
        if (has_rate(i)) sorted.push_back(i.rate);
    // Without this return, the even case below would read sorted[mid - 1] of an empty vector.
    if (sorted.empty()) return 0;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    // One operand is widened first, so the sum is formed in double. Rates of 1, 2, 4 and 10 give
    // (2 + 4) / 2 = 3.
    return sorted.size() % 2 == 1 ? sorted[mid] : (static_cast<double>(sorted[mid - 1]) + sorted[mid]) / 2.0;
}

Summary summarise(const Records& c) {
    Summary s;
    s.intervals = c.intervals.size();
    if (!c.intervals.empty()) {
        // These are the ends of the first and last intervals in record order, not the smallest and
        // largest times.
        s.first_end = c.intervals.front().end;
        s.last_end = c.intervals.back().end;
    }
    RateStats& r = s.rate;
    double sum = 0;
    for (const Interval& i : c.intervals) {
        // Pulses count towards the total even when the interval has no rate.
        s.total_pulses += i.pulses;
        if (has_rate(i)) add_rate(r, sum, i);
    }
    if (r.count > 0) {
        // Each rate counts once here, however long its interval lasted.
        r.mean = sum / static_cast<double>(r.count);
        if (r.count >= 2) r.sd = sample_sd(c.intervals, r.mean, r.count);
        r.median = median_rate(c.intervals);
    }
    s.events = count_events(c.events);
    return s;
}

// A time of 0 gives "1970-01-01T00:00:00Z". The text is empty when the time cannot be broken down
// or its year does not fit four digits, so callers must be ready for an empty result.
std::string iso_time(std::int64_t t) {
    std::tm tm{};
    if (mvprot::gmtime(&t, &tm) == nullptr) return {};
    const long long year = tm.tm_year + 1900LL;
    if (year < 0 || year > 9999) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02dZ", year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

std::string fixed6(double v) {
    char buf[64];
    // JSON has no number for infinity or NaN, so these become the literal null.
    if (!std::isfinite(v)) return "null";
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// The texts are string literals, so the pointer stays valid and the caller frees nothing.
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

// buf is shared by the cases that print a number; each return copies it into the result string
// before it goes out of scope.
std::string event_text(const Event& e) {
    char buf[96];
    switch (e.kind) {
        case EventKind::kOverflow: return "dose-rate overflow";
        case EventKind::kDoseAlarm: return "dose alarm fired";
        case EventKind::kDoseRateAlarm: return "dose-rate alarm fired";
        case EventKind::kIntervalChange:
            // An interval of 0 s means that recording was switched off, so it gets its own
            // wording.
            if (e.value == 0) return "protocol stopped";
            std::snprintf(buf, sizeof buf, "protocol interval now %u s", e.value);
            return buf;
        case EventKind::kOutOfBand: std::snprintf(buf, sizeof buf, "out-of-band interval of %u s", e.value); return buf;
        case EventKind::kTimestamp: return "new timestamp";
        case EventKind::kCalibrationSet:
            std::snprintf(buf, sizeof buf, "calibration set %u active", e.value);
            return buf;
        case EventKind::kDataError:
            // Prints both numbers, then the meaning of the first: values 4 and 7 give "data error
            // 4,7: unknown tube letter". The braces convert value2 to the type that %u expects.
            std::snprintf(buf, sizeof buf, "data error %u,%u: %s", e.value, unsigned{e.value2},
                          data_error_kind(e.value));
            return buf;
    }
    // Reached when kind holds a number outside the enumerators above.
    return "event";
}

// The rows come out in the order listed. A field that was not decoded still gets its row, with
// "N/A", so the number of rows does not change from dump to dump.
std::vector<std::pair<const char*, std::string>> device_rows(const DeviceInfo& d) {
    const auto dev = [](const DeviceText& t) { return t.known ? std::string(t.text) : std::string("N/A"); };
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
