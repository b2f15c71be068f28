/*
 * Maps an event kind to the fixed text that other programs read; the switch has no default, so a
 * number outside the enumerators leaves it and comes back as "unknown".
 */
#include "records.h"

namespace mvprot {

const char* event_kind_name(EventKind kind) {
    switch (kind) {
        case EventKind::kOverflow: return "overflow";
        case EventKind::kDoseAlarm: return "dose_alarm";
        case EventKind::kDoseRateAlarm: return "dose_rate_alarm";
        case EventKind::kIntervalChange: return "interval_change";
        case EventKind::kOutOfBand: return "out_of_band";
        case EventKind::kTimestamp: return "timestamp";
        case EventKind::kCalibrationSet: return "calibration_set";
        case EventKind::kDataError: return "data_error";
    }
    return "unknown";
}

}  // namespace mvprot
