// Collects what the decoder reports about one dump, through an of_s table of
// collecting functions instead of the report formatters: the device
// information, every counting interval with its dose rate, and every event
// with the time it belongs to. The summary, the JSON summary and the HTML
// page are all computed from one collection.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvprot::cli {

// One counting interval: it ends at `end` and lasts `seconds`.
struct Interval {
    std::int64_t end;
    std::uint64_t pulses;
    std::uint32_t seconds;
    float rate;  // uSv/h; negative when the decoder could not compute one
};

// A rate of 0 or more that is finite; the decoder passes -1 for none.
inline bool has_rate(const Interval& i) { return i.rate >= 0.0f && std::isfinite(i.rate); }

enum class EventKind : std::uint8_t {
    kOverflow,        // the dose rate overflowed
    kDoseAlarm,       // the dose alarm fired
    kDoseRateAlarm,   // the dose-rate alarm fired
    kIntervalChange,  // value: the new protocol interval in s, 0 = stopped
    kOutOfBand,       // value: the length of the next interval in s
    kTimestamp,       // the device set a new timestamp (time)
    kCalibrationSet,  // value: the number of the calibration set now active
    kDataError,       // value: the kind; value2: the second number
};

// An event. Events other than timestamps carry no time of their own in the
// protocol: they get the latest time the protocol had shown before them
// (the end of the interval before, a timestamp, or the end of an
// out-of-band interval), and none when no time was known yet.
struct Event {
    std::int64_t time;
    std::uint32_t value;
    std::uint8_t value2;
    EventKind kind;
    bool timed;
};

// Texts of the device information, each as the decoder reported it, cut to
// the longest line a dump can hold. `known` is false when the decoder never
// reported the item (it stopped before).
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
    DeviceText serial;
    DeviceText dump_date;
    DeviceText dump_time;
    DeviceText hw_info;
    DeviceText status_section;
    DeviceText cal_tube;  // tube named by the calibration data
    bool valid_bytes_known;
    std::uint16_t valid_bytes;
};

// Run statuses as the report run has them: 0 decoded to the end, 1 stopped
// with a message, 2 too many lines, 3 a line too long.
struct Collection {
    DeviceInfo device;
    std::vector<Interval> intervals;
    std::vector<Event> events;
    std::int32_t status;
    std::string message;  // the decoder's message, empty when it finished
};

// Upper bounds that follow from the protocol memory of 65,535 bytes: a
// counting interval takes a count word of two bytes; one flag byte gives at
// most three events; timestamps and the version line add a few data errors.
inline constexpr std::size_t kMaxIntervals = 65535 / 2 + 1;
inline constexpr std::size_t kMaxEvents = 3 * 65535 + 64;

// Decodes a zero-terminated dump text into this thread's collection and
// returns it; it stays valid until the next collect() on the same thread.
// The vectors are reserved to the bounds above on the thread's first call,
// so a collection never allocates for intervals or events.
const Collection& collect(const char* dump);

}  // namespace mvprot::cli
