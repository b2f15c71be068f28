// A long dump of the newest firmware for tests of the summary, the HTML
// page and batch conversion: a protocol of many counting intervals with a
// background that drifts, a peak, alarm and overflow flags, a stop of the
// protocol and a restart under a new timestamp, so that a chart of it has
// a gap.
#pragma once

#include <cstdint>
#include <string>

namespace mvprot::test {

struct LongDumpShape {
    int intervals = 1000;               // counting intervals in all (at most about 30,000)
    std::uint8_t interval_code = 0x08;  // F5 code of the protocol interval: 0x08 = 600 s or 0x0B = 60 s
    std::uint32_t seed = 1;             // varies the pulse counts
    std::string serial = "12345";
};

// The dump text, CR LF line ends.
std::string long_dump(const LongDumpShape& shape);

}  // namespace mvprot::test
