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
    thread_local std::unique_ptr<std::vector<float>> v = [] {
        auto p = std::make_unique<std::vector<float>>();
        p->reserve(kMaxIntervals);
        return p;
    }();
    return *v;
}

}  // namespace

Summary summarise(const Records& c) {
    Summary s;
    s.intervals = c.intervals.size();
    if (!c.intervals.empty()) {
        s.first_end = c.intervals.front().end;
        s.last_end = c.intervals.back().end;
    }
    std::vector<float>& sorted = sort_scratch();
    sorted.clear();
    RateStats& r = s.rate;
    double sum = 0;
    for (const Interval& i : c.intervals) {
        s.total_pulses += i.pulses;
        if (!has_rate(i)) continue;
        const double rate = i.rate;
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
        r.total_dose += rate * (i.seconds / 3600.0);
        sorted.push_back(i.rate);
    }
    if (r.count > 0) {
        r.mean = sum / static_cast<double>(r.count);
        double squares = 0;
        for (const float v : sorted) squares += (v - r.mean) * (v - r.mean);
        if (r.count >= 2) r.sd = std::sqrt(squares / static_cast<double>(r.count - 1));
        std::sort(sorted.begin(), sorted.end());
        const std::size_t mid = r.count / 2;
        r.median = r.count % 2 == 1 ? sorted[mid] : (static_cast<double>(sorted[mid - 1]) + sorted[mid]) / 2.0;
    }
    for (const Event& e : c.events) {
        switch (e.kind) {
            case EventKind::kOverflow: ++s.events.overflows; break;
            case EventKind::kDoseAlarm: ++s.events.dose_alarms; break;
            case EventKind::kDoseRateAlarm: ++s.events.dose_rate_alarms; break;
            case EventKind::kIntervalChange: ++s.events.interval_changes; break;
            case EventKind::kOutOfBand: ++s.events.out_of_band; break;
            case EventKind::kTimestamp: ++s.events.timestamps; break;
            case EventKind::kCalibrationSet: ++s.events.calibration_changes; break;
            case EventKind::kDataError: ++s.events.data_errors; break;
        }
    }
    return s;
}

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
    if (!std::isfinite(v)) return "null";
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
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
    char buf[96];
    switch (e.kind) {
        case EventKind::kOverflow: return "dose-rate overflow";
        case EventKind::kDoseAlarm: return "dose alarm fired";
        case EventKind::kDoseRateAlarm: return "dose-rate alarm fired";
        case EventKind::kIntervalChange:
            if (e.value == 0) return "protocol stopped";
            std::snprintf(buf, sizeof buf, "protocol interval now %u s", e.value);
            return buf;
        case EventKind::kOutOfBand: std::snprintf(buf, sizeof buf, "out-of-band interval of %u s", e.value); return buf;
        case EventKind::kTimestamp: return "new timestamp";
        case EventKind::kCalibrationSet:
            std::snprintf(buf, sizeof buf, "calibration set %u active", e.value);
            return buf;
        case EventKind::kDataError:
            std::snprintf(buf, sizeof buf, "data error %u,%u: %s", e.value, unsigned{e.value2},
                          data_error_kind(e.value));
            return buf;
    }
    return "event";
}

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
