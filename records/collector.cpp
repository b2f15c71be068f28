// The records of a dump, collected through an of_s table of collecting
// functions in place of the report formatters.
#include <cstring>
#include <memory>

#include "UnmanagedWrap/run/binding.h"
#include "UnmanagedWrap/run/run.h"
#include "UnmanagedWrap/util/thread_exit.h"
#include "mvprot/records.h"

namespace mvprot {

namespace {

// The decoder's messages are at most 255 characters (the message buffer of
// the decoder holds 256 bytes): a message of this capacity never grows.
constexpr std::size_t kMessageCapacity = 256;

// This thread's records, reserved to the bounds on the thread's first call
// and freed when the thread ends (UnmanagedWrap/util/thread_exit.h).
Records& thread_records() {
    return this_threads<Records>([] {
        auto r = std::make_unique<Records>();
        r->intervals.reserve(kMaxIntervals);
        r->events.reserve(kMaxEvents);
        r->message.reserve(kMessageCapacity);
        return r;
    });
}

// The records of the run under way, and the latest time the protocol has
// shown: events without a time of their own get it.
struct Collector {
    Records& r;
    std::int64_t now = 0;
    bool now_known = false;
};

Collector& current() { return RunBinding<Collector>::current(); }
Records& records() { return current().r; }

void keep(DeviceText& t, const char* v) {
    std::strncpy(t.text, v, sizeof t.text - 1);
    t.text[sizeof t.text - 1] = '\0';
    t.known = true;
}

void add_event(EventKind kind, std::uint32_t value = 0, std::uint8_t value2 = 0) {
    Collector& c = current();
    std::vector<Event>& events = c.r.events;
    // The reserve covers every dump; the check keeps the records from ever
    // growing a vector during a walk.
    if (events.size() == events.capacity()) return;
    events.push_back(Event{c.now_known ? c.now : 0, value, value2, kind, c.now_known,
                           static_cast<std::uint32_t>(c.r.intervals.size())});
}

void set_now(std::int64_t t) {
    Collector& c = current();
    c.now = t;
    c.now_known = true;
}

void on_sw_version(const char*) {}
void on_bad_data(BD_E c, std::uint8_t s) { add_event(EventKind::kDataError, static_cast<std::uint32_t>(c), s); }
void on_dump_info(const char* i) { keep(records().device.version_line, i); }
void on_fw_version(const char* v) { keep(records().device.firmware, v); }
void on_fw_tube(const char* t) { keep(records().device.fw_tube, t); }
void on_dev_type(const char* t) { keep(records().device.device_type, t); }
void on_dev_ff(const char* f) { keep(records().device.flags, f); }
void on_dev_sn(const char* sn) { keep(records().device.serial, sn); }
void on_dump_date(const char* d) { keep(records().device.dump_date, d); }
void on_dump_time(const char* t) { keep(records().device.dump_time, t); }
void on_hw_info(const char* v) { keep(records().device.hw_info, v); }
void on_statc(const char* v) { keep(records().device.status_section, v); }
void on_cal_tube(const char* t) { keep(records().device.cal_tube, t); }
void on_valid_bytes(std::uint16_t v) {
    records().device.valid_bytes = v;
    records().device.valid_bytes_known = true;
}
void on_dr_ov() { add_event(EventKind::kOverflow); }
void on_d_alarm() { add_event(EventKind::kDoseAlarm); }
void on_dr_alarm() { add_event(EventKind::kDoseRateAlarm); }
// The out-of-band interval is shown at its end, like its report line.
void on_oob_pi(std::int64_t ts, std::uint32_t d) {
    set_now(static_cast<std::int64_t>(static_cast<std::uint64_t>(ts) + d));
    add_event(EventKind::kOutOfBand, d);
    set_now(ts);
}
void on_new_pi(std::uint32_t d) { add_event(EventKind::kIntervalChange, d); }
void on_ts(std::int64_t ts) {
    set_now(ts);
    add_event(EventKind::kTimestamp);
}
void on_cds_changed(std::uint8_t cds) { add_event(EventKind::kCalibrationSet, cds); }
void on_pulses(std::int64_t ts, std::uint64_t p, std::uint32_t d) {
    set_now(ts);
    std::vector<Interval>& intervals = records().intervals;
    if (intervals.size() == intervals.capacity()) return;
    intervals.push_back(Interval{ts, p, d, -1.0f});
}
// out_dr always follows its out_pulses directly and completes that interval.
void on_dr(float dr) {
    std::vector<Interval>& intervals = records().intervals;
    if (!intervals.empty()) intervals.back().rate = dr;
}

constexpr of_s kCollectingTable = {
    on_sw_version, on_bad_data,  on_dump_info, on_fw_version, on_fw_tube,     on_dev_type,    on_dev_ff, on_dev_sn,
    on_dump_date,  on_dump_time, on_hw_info,   on_statc,      on_cal_tube,    on_valid_bytes, on_dr_ov,  on_d_alarm,
    on_dr_alarm,   on_oob_pi,    on_new_pi,    on_ts,         on_cds_changed, on_pulses,      on_dr,
};

}  // namespace

ThreadRecordsRef read_records(const char* dump) {
    Records& r = thread_records();
    r.device = DeviceInfo{};
    r.intervals.clear();
    r.events.clear();
    r.message.clear();
    r.cut = false;

    Collector collector{r};
    // Nothing that runs during the walk reads records: the binding is never
    // refused.
    const RunBinding<Collector> bound(collector);
    // The records keep what a cut download brought (Records::cut says how
    // its status and message relate to the reports').
    const RunResult result = run_dump_keeping_cut(dump, kCollectingTable, &r.cut);
    r.status = result.status;
    // The message may sit in this thread's message buffer: copied now.
    if (result.message != nullptr) r.message = result.message;
    return ThreadRecordsRef(r);
}

}  // namespace mvprot
