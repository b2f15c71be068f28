// The typed records of one dump: what the decoder reports about it, as plain
// values instead of report text. The device information, every counting
// interval with its pulses and dose rate, every event with the time it
// belongs to, and how the decoding ended.
//
//   #include "mvprot/records.h"
//
//   const mvprot::Records& r = mvprot::read_records(dump);  // zero-terminated 8-bit text
//   for (const mvprot::Interval& i : r.intervals)
//       if (mvprot::has_rate(i)) use(i.start(), i.end, i.pulses, i.rate);
//   if (r.status != mvprot::kRunOk) show(r.message);
//
// The records are what the three reports show, taken from the same decoder
// calls: the same intervals, pulses and dose rates (as single-precision
// values, not as printed text), the same events in the same order; only of
// a download cut short do they hold more than the reports (see `cut`). Times
// are the device's clock reading taken as UTC, in seconds since 1970-01-01
// 00:00:00, as in the reports.
//
// Threads and memory: each thread has its own records. read_records()
// overwrites the calling thread's records and returns a ThreadRecordsRef, a
// handle on them that stays valid until the next read_records() on that
// thread; copy the Records (a plain value) to keep them longer. The thread's first call
// reserves room for the largest dump there can be (about 5.5 MB of address
// space, of which a dump touches what it fills, besides the report state of
// about 5.6 MB that every run uses); no later call allocates.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mvprot/report.h"

namespace mvprot {

// One counting interval: `pulses` counted in the `seconds` before `end`.
// `end` is the time the reports show for the interval.
struct Interval {
    std::int64_t end;
    std::uint64_t pulses;
    std::uint32_t seconds;
    float rate;  // dose rate in uSv/h; negative (the decoder passes -1) when it gave none

    // The time the interval began: its end less its length.
    std::int64_t start() const { return static_cast<std::int64_t>(static_cast<std::uint64_t>(end) - seconds); }
};

// True when the interval has a dose rate: a rate of 0 or more that is finite.
inline bool has_rate(const Interval& i) { return i.rate >= 0.0f && std::isfinite(i.rate); }

// The kinds of events. The numbers are stable: the C interface and the .NET
// binding use them too.
enum class EventKind : std::uint8_t {
    kOverflow = 0,        // the dose rate overflowed
    kDoseAlarm = 1,       // the dose alarm fired
    kDoseRateAlarm = 2,   // the dose-rate alarm fired
    kIntervalChange = 3,  // value: the new protocol interval in s, 0 = the protocol stopped
    kOutOfBand = 4,       // value: the length in s of the next interval, which ends at `time`
    kTimestamp = 5,       // the device set a new timestamp: `time`
    kCalibrationSet = 6,  // value: the number of the calibration set now active
    kDataError = 7,       // a dump value out of its range; value: its kind (BD_E), value2: the second number
};

inline constexpr std::size_t kEventKindCount = 8;

// What each kind of event is called: the one list of the kinds, in the order
// of their numbers, from which the exports, the history, the summary and the
// page take their names, texts and counts. A new kind is a new EventKind
// number and a new row here (and the constant of the C interface).
struct EventKindInfo {
    EventKind kind;
    // The stable lower-case name, for files that other programs read
    // ("dose_rate_alarm"): the exports' event field and the history's.
    const char* name;
    // Whether `value` holds a number of the event (seconds, a calibration
    // set, the kind of a data error); the exports write it for these only.
    bool has_value;
    // One event in words ("dose alarm fired"); where the kind has a value,
    // a printf format of it as an unsigned number ("calibration set %u
    // active").
    const char* text;
    // The summary's line of their number ("Dose alarms") and its JSON key
    // ("dose_alarms").
    const char* count_label;
    const char* count_key;
};
inline constexpr EventKindInfo kEventKinds[kEventKindCount] = {
    {EventKind::kOverflow, "overflow", false, "dose-rate overflow", "Dose-rate overflows", "overflows"},
    {EventKind::kDoseAlarm, "dose_alarm", false, "dose alarm fired", "Dose alarms", "dose_alarms"},
    {EventKind::kDoseRateAlarm, "dose_rate_alarm", false, "dose-rate alarm fired", "Dose-rate alarms",
     "dose_rate_alarms"},
    {EventKind::kIntervalChange, "interval_change", true, "protocol interval now %u s", "Interval changes",
     "interval_changes"},
    {EventKind::kOutOfBand, "out_of_band", true, "out-of-band interval of %u s", "Out-of-band intervals",
     "out_of_band_intervals"},
    {EventKind::kTimestamp, "timestamp", false, "new timestamp", "Timestamps", "timestamps"},
    {EventKind::kCalibrationSet, "calibration_set", true, "calibration set %u active", "Calibration set changes",
     "calibration_set_changes"},
    {EventKind::kDataError, "data_error", true, "data error %u", "Data errors", "data_errors"},
};

// The row of a kind; a number that is no kind gets a row named "unknown".
const EventKindInfo& event_kind_info(EventKind kind);
// The stable name of a kind (event_kind_info(kind).name).
const char* event_kind_name(EventKind kind);
// The kind of a stable name; false for a name that is none.
bool event_kind_of_name(std::string_view name, EventKind* kind);

// An event. Events other than timestamps carry no time of their own in the
// protocol: they get the latest time the protocol had shown before them
// (the end of the interval before, a timestamp, or the end of an
// out-of-band interval), and none (`timed` false, `time` 0) when no time
// was known yet.
struct Event {
    std::int64_t time;
    std::uint32_t value;
    std::uint8_t value2;
    EventKind kind;
    bool timed;
    // How many intervals came before the event in the protocol: intervals
    // and events merged in protocol order give every event after the
    // interval with this count, before the next interval.
    std::uint32_t intervals_before = 0;
};

// A text of the device information, as the decoder reported it, cut to the
// longest line a dump can hold. `known` is false when the decoder never
// reported the item (it stopped before); items the dump does not carry are
// reported as "N/A".
struct DeviceText {
    char text[124];
    bool known;
    std::string_view view() const { return known ? std::string_view(text) : std::string_view(); }
};

struct DeviceInfo {
    DeviceText version_line;  // the dump's version line, whole
    DeviceText firmware;
    DeviceText fw_tube;  // tube named by the firmware version
    DeviceText device_type;
    DeviceText flags;
    // The memory image repeats the serial number of the version line on
    // some firmware; the later one, the device's own, is kept.
    DeviceText serial;
    DeviceText dump_date;  // as the device wrote it
    DeviceText dump_time;  // as the device wrote it
    DeviceText hw_info;
    DeviceText status_section;
    DeviceText cal_tube;  // tube named by the calibration data
    bool valid_bytes_known;
    std::uint16_t valid_bytes;  // protocol bytes decoded
};

// The records of one dump.
struct Records {
    DeviceInfo device;
    std::vector<Interval> intervals;  // in protocol order
    std::vector<Event> events;        // in protocol order
    // The status of the run, as the reports have it: kRunOk decoded to the
    // end, kRunStopped stopped at a fault (the records hold what was decoded
    // before it), kRunRowOverflow / kRunColOverflow the dump has too many
    // lines / a line too long (nothing decoded).
    std::int32_t status;
    // Empty after kRunOk; else the decoder's message, as the report's error
    // line "Error: <message>" has it, or "Input buffer Row overflow" /
    // "Input buffer Col overflow".
    std::string message;
    // True when the memory listing ended early at the end of the dump (its
    // lines ran out, or its last line was cut, or lost only its line end):
    // the records are those of the protocol bytes that arrived whole, every
    // complete record up to the last whole byte and nothing past it, and
    // device.valid_bytes counts those bytes. The status is kRunStopped, the
    // message what the reports give ("end of dump reached" or the cut line's
    // "parse_prot: dumpline6: improper len: ..."), unless the events stop at
    // a fault before the end of the bytes that arrived: then that fault, as
    // a full download gives it. The reports stop in the listing, before any
    // record, as they always did. The bytes of a cut last line are taken
    // unchecked: its checksum did not arrive whole.
    bool cut = false;
};

// Upper bounds that follow from the protocol memory of 65,535 bytes: a
// counting interval takes a count word of two bytes; one flag byte gives at
// most three events; timestamps and the version line add a few data errors.
inline constexpr std::size_t kMaxIntervals = 65535 / 2 + 1;
inline constexpr std::size_t kMaxEvents = 3 * 65535 + 64;

class ThreadRecordsRef;

// Decodes a zero-terminated dump text (null is the empty dump) into this
// thread's records and returns a handle on them. Reading stops at the first
// zero byte.
ThreadRecordsRef read_records(const char* dump);

// What read_records returns: the calling thread's records, which that
// thread's next read_records overwrites. It reads as a const Records&
// (`const Records& r = read_records(dump);`, `read_records(dump)->status`)
// and owns nothing; it must not be kept across the thread's next call, nor
// handed to another thread that outlives this one.
class ThreadRecordsRef {
public:
    const Records& get() const noexcept { return *records_; }
    const Records& operator*() const noexcept { return *records_; }
    const Records* operator->() const noexcept { return records_; }
    // NOLINTNEXTLINE(google-explicit-constructor, hicpp-explicit-conversions): reads as the records it refers to
    operator const Records&() const noexcept { return *records_; }

private:
    friend ThreadRecordsRef read_records(const char* dump);
    explicit ThreadRecordsRef(const Records& records) noexcept : records_(&records) {}
    const Records* records_;
};

}  // namespace mvprot
