// The records of a dump, collected through an of_s table of collecting
// functions in place of the report formatters.
#include <cstring>
#include <memory>

#include "UnmanagedWrap/decoder/mvprotparse.h"
#include "records.h"

namespace mvprot {

namespace {

// The decoder's messages are at most 255 characters (the message buffer of
// the decoder holds 256 bytes): a message of this capacity never grows.
constexpr std::size_t kMessageCapacity = 256;

struct CollectorState {
    Records r;
    std::int64_t now;  // the latest time the protocol has shown
    bool now_known;
};

CollectorState& state() {
    thread_local std::unique_ptr<CollectorState> s = [] {
        auto p = std::make_unique<CollectorState>();
        p->r.intervals.reserve(kMaxIntervals);
        p->r.events.reserve(kMaxEvents);
        p->r.message.reserve(kMessageCapacity);
        return p;
    }();
    return *s;
}

void keep(DeviceText& t, const char* v) {
    std::strncpy(t.text, v, sizeof t.text - 1);
    t.text[sizeof t.text - 1] = '\0';
    t.known = true;
}

void add_event(EventKind kind, std::uint32_t value = 0, std::uint8_t value2 = 0) {
    CollectorState& s = state();
    // The reserve covers every dump; the check keeps the records from ever
    // growing a vector during a walk.
    if (s.r.events.size() == s.r.events.capacity()) return;
    s.r.events.push_back(Event{s.now_known ? s.now : 0, value, value2, kind, s.now_known,
                               static_cast<std::uint32_t>(s.r.intervals.size())});
}

void set_now(std::int64_t t) {
    state().now = t;
    state().now_known = true;
}

void on_sw_version(const char*) {}
void on_bad_data(BD_E c, std::uint8_t s) { add_event(EventKind::kDataError, static_cast<std::uint32_t>(c), s); }
void on_dump_info(const char* i) { keep(state().r.device.version_line, i); }
void on_fw_version(const char* v) { keep(state().r.device.firmware, v); }
void on_fw_tube(const char* t) { keep(state().r.device.fw_tube, t); }
void on_dev_type(const char* t) { keep(state().r.device.device_type, t); }
void on_dev_ff(const char* f) { keep(state().r.device.flags, f); }
void on_dev_sn(const char* sn) { keep(state().r.device.serial, sn); }
void on_dump_date(const char* d) { keep(state().r.device.dump_date, d); }
void on_dump_time(const char* t) { keep(state().r.device.dump_time, t); }
void on_hw_info(const char* v) { keep(state().r.device.hw_info, v); }
void on_statc(const char* v) { keep(state().r.device.status_section, v); }
void on_cal_tube(const char* t) { keep(state().r.device.cal_tube, t); }
void on_valid_bytes(std::uint16_t v) {
    state().r.device.valid_bytes = v;
    state().r.device.valid_bytes_known = true;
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
    CollectorState& s = state();
    set_now(ts);
    if (s.r.intervals.size() == s.r.intervals.capacity()) return;
    s.r.intervals.push_back(Interval{ts, p, d, -1.0f});
}
// out_dr always follows its out_pulses directly and completes that interval.
void on_dr(float dr) {
    CollectorState& s = state();
    if (!s.r.intervals.empty()) s.r.intervals.back().rate = dr;
}

constexpr of_s kCollectingTable = {
    on_sw_version, on_bad_data,  on_dump_info, on_fw_version, on_fw_tube,     on_dev_type,    on_dev_ff, on_dev_sn,
    on_dump_date,  on_dump_time, on_hw_info,   on_statc,      on_cal_tube,    on_valid_bytes, on_dr_ov,  on_d_alarm,
    on_dr_alarm,   on_oob_pi,    on_new_pi,    on_ts,         on_cds_changed, on_pulses,      on_dr,
};

}  // namespace

const Records& read_records(const char* dump) {
    CollectorState& s = state();
    Records& r = s.r;
    r.device = DeviceInfo{};
    r.intervals.clear();
    r.events.clear();
    r.message.clear();
    s.now = 0;
    s.now_known = false;

    std::uint16_t lines = 0;
    r.status = split_into_lines(dump != nullptr ? dump : "", &lines);
    if (r.status == kRunRowOverflow) {
        r.message = "Input buffer Row overflow";
        return r;
    }
    if (r.status == kRunColOverflow) {
        r.message = "Input buffer Col overflow";
        return r;
    }
    const char* message = analyse(&kCollectingTable, lines);
    // The message may sit in this thread's message buffer: copy it now.
    if (message != nullptr) {
        r.status = kRunStopped;
        r.message = message;
    }
    return r;
}

}  // namespace mvprot
