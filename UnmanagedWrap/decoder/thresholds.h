// Firmware version thresholds. The firmware version is the version text
// rounded to single precision and widened to double; every threshold is a
// double constant compared in double. Most lie halfway between released
// versions; 5.99, 6.9 and 7.08 coincide with versions, and there the
// rounding decides: "5.99" counts as below 5.99, "6.90" as at or above 6.9,
// "7.08" as not above 7.08.
#pragma once

namespace mvprot::fw {

inline constexpr double kOldest = 1.985;          // below: dump too old
inline constexpr double kNewerEvents = 5.99;      // at or above: newer event codes
inline constexpr double kDumpline6 = 6.0055;      // at or above: dumpline6 listing
inline constexpr double kCalBlock = 6.0115;       // above: "c" block; at or above: CDI dose rate
inline constexpr double kVersionFields = 6.0195;  // at or above: tube, S/N, size, date, time
inline constexpr double kLayoutB = 6.0205;        // calibration header layouts
inline constexpr double kLayoutC = 6.0615;
inline constexpr double kLayoutD = 6.0805;
inline constexpr double kV69 = 6.9;             // hardware field, validity word, layout E, events
inline constexpr double kV70005 = 7.0005;       // adjust value (layout F), event rules
inline constexpr double kHwSection = 7.0215;    // above: "h" section; at or above: no HW field
inline constexpr double kStatSection = 7.0225;  // above: "s" section
inline constexpr double kSecondTable = 7.08;    // above: calibration table 1, CDS events

}  // namespace mvprot::fw
