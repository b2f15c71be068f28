// mvprot_read_records: the typed records of a dump (mvprot/records.h) as
// the plain structs of mvprot.h, handed to the caller's callbacks.
#include <new>

#include "call.h"
#include "mvprot.h"
#include "mvprot/records.h"

namespace {

using mvprot::EventKind;
// The numbers of mvprot.h are those of the C++ records.
static_assert(MVPROT_EVENT_OVERFLOW == static_cast<int>(EventKind::kOverflow) &&
              MVPROT_EVENT_DOSE_ALARM == static_cast<int>(EventKind::kDoseAlarm) &&
              MVPROT_EVENT_DOSE_RATE_ALARM == static_cast<int>(EventKind::kDoseRateAlarm) &&
              MVPROT_EVENT_INTERVAL_CHANGE == static_cast<int>(EventKind::kIntervalChange) &&
              MVPROT_EVENT_OUT_OF_BAND == static_cast<int>(EventKind::kOutOfBand) &&
              MVPROT_EVENT_TIMESTAMP == static_cast<int>(EventKind::kTimestamp) &&
              MVPROT_EVENT_CALIBRATION_SET == static_cast<int>(EventKind::kCalibrationSet) &&
              MVPROT_EVENT_DATA_ERROR == static_cast<int>(EventKind::kDataError));
// A new kind of event needs its MVPROT_EVENT_* constant in mvprot.h.
static_assert(mvprot::kEventKindCount == MVPROT_EVENT_DATA_ERROR + 1);
static_assert(MVPROT_STATUS_OK == mvprot::kRunOk && MVPROT_STATUS_STOPPED == mvprot::kRunStopped &&
              MVPROT_STATUS_ROW_OVERFLOW == mvprot::kRunRowOverflow &&
              MVPROT_STATUS_COL_OVERFLOW == mvprot::kRunColOverflow);

using mvprot::c_abi::CallBinding;
using mvprot::c_abi::CCall;

// Null stands for an unknown item, which keeps it apart from a known but empty text. The pointer
// is passed on without a copy.
const char* text_of(const mvprot::DeviceText& t) { return t.known ? t.text : nullptr; }

mvprot_dump_info dump_info(const mvprot::Records& r) {
    const mvprot::DeviceInfo& d = r.device;
    mvprot_dump_info info{};
    info.status = r.status;
    info.message = r.status == mvprot::kRunOk ? nullptr : r.message.c_str();
    info.version_line = text_of(d.version_line);
    info.firmware = text_of(d.firmware);
    info.fw_tube = text_of(d.fw_tube);
    info.device_type = text_of(d.device_type);
    info.flags = text_of(d.flags);
    info.serial = text_of(d.serial);
    info.dump_date = text_of(d.dump_date);
    info.dump_time = text_of(d.dump_time);
    info.hw_info = text_of(d.hw_info);
    info.status_section = text_of(d.status_section);
    info.cal_tube = text_of(d.cal_tube);
    info.valid_bytes = d.valid_bytes_known ? d.valid_bytes : -1;
    info.interval_count = static_cast<std::uint32_t>(r.intervals.size());
    info.event_count = static_cast<std::uint32_t>(r.events.size());
    info.listing_cut = r.cut ? 1 : 0;
    return info;
}

// The values are matched to the fields of the C struct by position, so their order here must
// follow the declaration in mvprot.h.
mvprot_interval_record interval_of(const mvprot::Interval& i) {
    return {i.start(), i.end, i.pulses, i.seconds, i.rate};
}

mvprot_event_record event_of(const mvprot::Event& e) {
    return {e.time,
            e.value,
            e.intervals_before,
            static_cast<std::uint8_t>(e.kind),
            e.value2,
            static_cast<std::uint8_t>(e.timed ? 1 : 0)};
}

// The intervals and events in protocol order: each event after the
// intervals that came before it.
void hand_out(const mvprot::Records& r, mvprot_interval_callback on_interval, mvprot_event_callback on_event,
              void* context) {
    std::size_t e = 0;
    // The index runs one past the last interval so that events after it still go out. With two
    // intervals and events whose intervals_before is 0 and 2, the order is event, interval,
    // interval, event.
    for (std::size_t i = 0; i <= r.intervals.size(); ++i) {
        // The index e only moves forward, so this relies on events sorted by intervals_before.
        // Events with the same value keep their order.
        for (; e < r.events.size() && r.events[e].intervals_before <= i; ++e) {
            if (on_event == nullptr) continue;
            const mvprot_event_record event = event_of(r.events[e]);
            on_event(&event, context);
        }
        // The last pass has no interval to read. Without an interval callback the outer loop must
        // still go on, since it also paces the events.
        if (i == r.intervals.size() || on_interval == nullptr) continue;
        const mvprot_interval_record interval = interval_of(r.intervals[i]);
        on_interval(&interval, context);
    }
}

}  // namespace

extern "C" {

int32_t mvprot_read_records(const char* dump, mvprot_dump_info_callback on_dump_info,
                            mvprot_interval_callback on_interval, mvprot_event_callback on_event, void* context) {
    // Bound for the whole call: the records handed out are this thread's,
    // which a nested call would overwrite.
    CCall call{nullptr, context};
    const CallBinding bound(call);
    if (!bound) return MVPROT_STATUS_BUSY;
    const mvprot::Records* records = nullptr;
    try {
        records = &mvprot::read_records(dump).get();
    } catch (const std::bad_alloc&) {
        // Only the thread's first call allocates; it can be tried again.
        return MVPROT_STATUS_NO_MEMORY;
    }
    if (on_dump_info != nullptr) {
        const mvprot_dump_info info = dump_info(*records);
        on_dump_info(&info, context);
    }
    hand_out(*records, on_interval, on_event, context);
    return records->status;
}

}  // extern "C"
