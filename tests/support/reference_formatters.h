// The report lines as the C library's formatted printing makes them: every
// formatter's text with vsnprintf into a 128-byte line buffer (a longer line
// cut to 125 characters and "\r\n"), timestamps with gmtime and strftime.
// Tests compare the library's own formatting with these, byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "UnmanagedWrap/output/of_s.h"
#include "report.h"

namespace mvprot::test::ref {

// The timestamp text of a timed line: "%d.%m.%Y;%H:%M:%S;" (CSV) or
// "%d.%m.%Y  %H:%M:%S " (text) in 22 bytes, or the failure texts.
std::string tsc(std::int64_t ts, bool csv);

// One line through vsnprintf and the 127-character cut.
std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text of each formatter in one layout; "" where it writes nothing.
std::string pulses(bool csv, std::int64_t ts, std::uint64_t p, std::uint32_t d);
std::string dr(bool csv, float rate);
std::string oob_pi(bool csv, std::int64_t ts, std::uint32_t d);
std::string ts_line(bool csv, std::int64_t ts);
std::string new_pi(bool csv, std::uint32_t d);
std::string cds_changed(bool csv, std::uint8_t cds);
std::string bad_data(bool csv, BD_E c, std::uint8_t s);
std::string valid_bytes(bool csv, std::uint16_t v);

// A report run of type 0, 1 or 3 whose lines are all made by the functions
// above: the line table, the CSV header, the decoder walk, the error line
// and the overflow texts as the report run has them.
Report report(const std::string& dump, std::int32_t report_type);

}  // namespace mvprot::test::ref
