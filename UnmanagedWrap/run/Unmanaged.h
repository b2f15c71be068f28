// The report run: one dump text in, report text out through a row callback.
#pragma once

#include <cstdint>

#include "run.h"

namespace mvprot {

// Report types.
enum ReportType : std::int32_t {
    kReportCsv = 0,
    kReportText = 1,
    kReportPreCheck = 3,
};

// Receives each text of a run: the whole report, then the error line if any.
using RowCallbackFn = std::int32_t (*)(const char* cRowText);

// The report run: runs the dump with the record formatters and hands the
// output buffer (and an error line after a decoder message) to `callback`;
// after an overflow the callback receives only the overflow line. Report
// type 0 gives the CSV table; every other type the text layout. A null
// dump is the empty dump; a null callback receives nothing. Returns how the
// run ended, the decoder's message with it.
RunResult run_report(const char* dump, RowCallbackFn callback, std::int32_t report_type);

// An empty class: its operations work on this thread's report state, so any
// instance, or none, gives the same results.
class Unmanaged {
public:
    Unmanaged() = default;
    ~Unmanaged() = default;

    // The report run of cDataDump (see run_report); returns its RunStatus.
    std::int32_t NativeParseReport(const char* cDataDump, RowCallbackFn tmpCallback, std::int32_t nReportType);

    // Counters of this thread's last run: data rows with a dose rate, and
    // the protocol interval announced last (text layout only).
    std::int32_t GetumRowCount();
    std::int32_t GetumInterval();
};

}  // namespace mvprot
