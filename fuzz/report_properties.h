// What must hold for every report run, whatever bytes the dump holds.
//
// check_report_properties runs one input in all three report types (CSV,
// text, pre-check), twice on this thread and once more on a second thread at
// the same time, and aborts with a message naming the broken property:
//
//   - the status is 0 to 3, and the row callback received exactly the texts
//     that status promises (overflow line; report; report and error line);
//   - the same input gives the same texts, status and counters every time, on
//     either thread, whatever earlier runs left in the thread's areas (the
//     line table, the memory image and the output buffer are filled with a
//     different junk pattern before every run, so reading a byte the run did
//     not write shows up as a difference);
//   - every report is byte for byte what the C library's formatted printing
//     makes of the same decoder calls (the tests' reference formatters);
//   - the pre-check writes exactly the text report; CSV and text agree on the
//     status, the error line and the data rows (pulses, interval, dose rate);
//   - every text ends with "\r\n", every line holds at most 127 characters
//     with its line end and no stray CR or LF;
//   - every CSV line has exactly six fields;
//   - the row counter equals the rows with a dose rate in the report, and the
//     interval counter the last protocol interval line of the text report;
//   - a walk with the counting table writes nothing and leaves the status
//     and the counters of the pre-check;
//   - nothing is read past the input: the run gets a heap copy with exactly
//     one terminating zero, so AddressSanitizer sees any read beyond it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvprot::fuzz {

void check_report_properties(const std::uint8_t* data, std::size_t size);

}  // namespace mvprot::fuzz
