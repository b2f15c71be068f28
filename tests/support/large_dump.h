// Generated dumpline6 dumps of any size with a realistic event mix, for
// benchmarks and whole-report comparisons: a firmware 7.10 counter on a
// 10-minute protocol interval, mostly count words of a few hundred pulses,
// a timestamp once a day, and now and then an out-of-band interval, an
// interval change, alarm and overflow flags, a calibration set change and a
// diagnostic block.
#pragma once

#include <cstdint>
#include <string>

namespace mvprot::test {

// A complete dump text (CR LF line ends) whose listing holds `size` valid
// protocol bytes (7 to 0xFFFF), every event complete, so that the report runs
// to the end without a message. The same size and seed give the same text.
std::string generated_dump6(std::uint16_t size, std::uint32_t seed = 1);

// The largest dump that dumpline6 firmware can hold: size 0xFFFF.
std::string largest_dump6();

// A typical small dump: 0x600 protocol bytes, about five days of rows.
std::string typical_dump6();

}  // namespace mvprot::test
