// Records as export rows: the pieces that the export of one dump and the
// import into the store share.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "history/history.h"

namespace mvprot::history {

// A reading of the device's clock as true UTC: the clock was set to UTC plus
// the offset. Unsigned arithmetic keeps garbage times from overflowing.
inline std::int64_t utc_of(std::int64_t clock, std::int32_t offset) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(clock) - static_cast<std::uint64_t>(offset));
}

// Kinds whose events carry a number.
inline bool event_has_value(EventKind k) {
    return k == EventKind::kIntervalChange || k == EventKind::kOutOfBand || k == EventKind::kCalibrationSet ||
           k == EventKind::kDataError;
}

IntervalRow interval_row(const Interval& i, std::string_view device, std::int32_t clock_offset);
EventRow event_row(const Event& e, std::string_view device, std::int32_t clock_offset);

}  // namespace mvprot::history
