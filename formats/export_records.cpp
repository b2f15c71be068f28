// One dump's records as export rows.
#include "mvprot/formats.h"

namespace mvprot::formats {

namespace {

// The end is shifted by clock_offset, while seconds stays as recorded. An interval without a rate
// gets 0 here, so has_rate must be asked before rate is used.
IntervalRow interval_row(const Interval& i, std::string_view device, std::int32_t clock_offset) {
    IntervalRow r;
    r.device = device;
    r.end = utc_of(i.end, clock_offset);
    r.seconds = i.seconds;
    r.pulses = i.pulses;
    r.has_rate = has_rate(i);
    r.rate = r.has_rate ? i.rate : 0.0f;
    return r;
}

EventRow event_row(const Event& e, std::string_view device, std::int32_t clock_offset) {
    EventRow r;
    r.device = device;
    r.timed = e.timed;
    // An untimed event carries 0 as its time, which only timed tells apart from a real time of 0.
    r.time = e.timed ? utc_of(e.time, clock_offset) : 0;
    r.event = event_kind_name(e.kind);
    r.has_value = event_has_value(e.kind);
    r.value = r.has_value ? e.value : 0;
    return r;
}

}  // namespace

// Merges the two lists into one sequence of rows, each list in its own order. The writer is not
// finished here, so its caller still has to call finish().
void export_records(const Records& records, std::int32_t clock_offset, ExportWriter& writer) {
    const DeviceText& sn = records.device.serial;
    const std::string device = sn.known ? dump_text_utf8(sn.view()) : std::string();
    const auto& intervals = records.intervals;
    const auto& events = records.events;
    std::size_t i = 0, e = 0;
    while (i < intervals.size() || e < events.size()) {
        // An event follows the intervals that came before it in the protocol.
        if (e == events.size() || (i < intervals.size() && events[e].intervals_before > i)) {
            writer.interval(interval_row(intervals[i++], device, clock_offset));
        } else {
            writer.event(event_row(events[e++], device, clock_offset));
        }
    }
}

}  // namespace mvprot::formats
