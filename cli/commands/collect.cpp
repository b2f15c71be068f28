/*
 * Turns the decoder's callbacks for one dump into a Collection. collect() clears the calling
 * thread's state, splits the dump into lines and runs analyse() with a table of the small on_
 * functions below, which store device texts, append intervals and append events. The callbacks
 * take no context argument, so they reach the collection through state(). Order matters: an event
 * is stamped with the time set by callbacks before it, and a dose rate is written into the
 * interval appended last.
 */
#include "collect.h"

#include <cstring>
#include <memory>

#include "UnmanagedWrap/decoder/mvprotparse.h"
#include "UnmanagedWrap/run/Unmanaged.h"

namespace mvprot::cli {

namespace {

struct CollectorState {
    Collection c;
    std::int64_t now;  // the latest time the protocol has shown
    bool now_known;
};

CollectorState& state() {
    thread_local std::unique_ptr<CollectorState> s = [] {
        // make_unique value-initializes the state, so the time starts as unknown and the device
        // fields as zero.
        auto p = std::make_unique<CollectorState>();
        p->c.intervals.reserve(kMaxIntervals);
        p->c.events.reserve(kMaxEvents);
        return p;
    }();
    return *s;
}

void keep(DeviceText& t, const char* v) {
    // strncpy writes no terminator when v has 123 characters or more, so the last byte is set
    // separately; longer texts are cut to 123 characters.
    std::strncpy(t.text, v, sizeof t.text - 1);
    t.text[sizeof t.text - 1] = '\0';
    t.known = true;
}

void add_event(EventKind kind, std::uint32_t value = 0, std::uint8_t value2 = 0) {
    CollectorState& s = state();
    // The reserve covers every dump; the check keeps a collection from ever
    // growing its vector during a walk.
    if (s.c.events.size() == s.c.events.capacity()) return;
    // Without a known time the event gets time 0 and timed false, so readers must test timed
    // before using time.
    s.c.events.push_back(Event{s.now_known ? s.now : 0, value, value2, kind, s.now_known});
}

void set_now(std::int64_t t) {
    state().now = t;
    state().now_known = true;
}

void on_sw_version(const char*) {}
void on_bad_data(BD_E c, std::uint8_t s) { add_event(EventKind::kDataError, static_cast<std::uint32_t>(c), s); }
void on_dump_info(const char* i) { keep(state().c.device.version_line, i); }
void on_fw_version(const char* v) { keep(state().c.device.firmware, v); }
void on_fw_tube(const char* t) { keep(state().c.device.fw_tube, t); }
void on_dev_type(const char* t) { keep(state().c.device.device_type, t); }
void on_dev_ff(const char* f) { keep(state().c.device.flags, f); }
// The memory image repeats the serial number of the version line on some
// firmware; the later one is the device's own.
void on_dev_sn(const char* sn) { keep(state().c.device.serial, sn); }
void on_dump_date(const char* d) { keep(state().c.device.dump_date, d); }
void on_dump_time(const char* t) { keep(state().c.device.dump_time, t); }
void on_hw_info(const char* v) { keep(state().c.device.hw_info, v); }
void on_statc(const char* v) { keep(state().c.device.status_section, v); }
void on_cal_tube(const char* t) { keep(state().c.device.cal_tube, t); }
void on_valid_bytes(std::uint16_t v) {
    state().c.device.valid_bytes = v;
    state().c.device.valid_bytes_known = true;
}
void on_dr_ov() { add_event(EventKind::kOverflow); }
void on_d_alarm() { add_event(EventKind::kDoseAlarm); }
void on_dr_alarm() { add_event(EventKind::kDoseRateAlarm); }
// The out-of-band interval is shown at its end, like its report line.
void on_oob_pi(std::int64_t ts, std::uint32_t d) {
    // The sum is made in unsigned arithmetic because signed overflow would be undefined. With ts
    // 1000 and d 60 the event is stamped 1060.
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
    if (s.c.intervals.size() == s.c.intervals.capacity()) return;
    // The rate starts at -1, which has_rate() rejects, until on_dr fills it in.
    s.c.intervals.push_back(Interval{ts, p, d, -1.0f});
}
// out_dr always follows its out_pulses directly and completes that interval.
void on_dr(float dr) {
    CollectorState& s = state();
    if (!s.c.intervals.empty()) s.c.intervals.back().rate = dr;
}

// Entries are matched by position: swapping two of the same signature, such as on_dump_date and
// on_dump_time, would still compile but mix up their fields.
constexpr of_s kCollectingTable = {
    on_sw_version, on_bad_data,  on_dump_info, on_fw_version, on_fw_tube,     on_dev_type,    on_dev_ff, on_dev_sn,
    on_dump_date,  on_dump_time, on_hw_info,   on_statc,      on_cal_tube,    on_valid_bytes, on_dr_ov,  on_d_alarm,
    on_dr_alarm,   on_oob_pi,    on_new_pi,    on_ts,         on_cds_changed, on_pulses,      on_dr,
};

}  // namespace

const Collection& collect(const char* dump) {
    CollectorState& s = state();
    Collection& c = s.c;
    c.device = DeviceInfo{};
    // clear() keeps the reserved capacity, which on_pulses and add_event use as their limit; fresh
    // vectors of capacity 0 would make them drop every record.
    c.intervals.clear();
    c.events.clear();
    c.message.clear();
    s.now = 0;
    s.now_known = false;

    std::uint16_t lines = 0;
    c.status = split_into_lines(dump, &lines);
    if (c.status == kRunRowOverflow) {
        c.message = "Input buffer Row overflow";
        return c;
    }
    if (c.status == kRunColOverflow) {
        c.message = "Input buffer Col overflow";
        return c;
    }
    const char* message = analyse(&kCollectingTable, lines);
    // The message may sit in this thread's message buffer: copy it now.
    if (message != nullptr) {
        // What was collected before the stop stays in the collection, next to the message.
        c.status = kRunStopped;
        c.message = message;
    }
    return c;
}

}  // namespace mvprot::cli
