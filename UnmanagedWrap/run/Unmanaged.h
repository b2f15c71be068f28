// The report run: one dump text in, report text out through a row callback.
#pragma once

#include <cstdint>

namespace mvprot {

// Status codes of a report run.
enum RunStatus : std::int32_t {
    kRunOk = 0,           // the decoder finished without a message
    kRunStopped = 1,      // the decoder stopped with a message
    kRunRowOverflow = 2,  // more lines than the line table holds
    kRunColOverflow = 3,  // a line longer than a row of the line table
};

// Report types.
enum ReportType : std::int32_t {
    kReportCsv = 0,
    kReportText = 1,
    kReportPreCheck = 3,
};

// Receives each text of a run: the whole report, then the error line if any.
using RowCallbackFn = std::int32_t (*)(const char* cRowText);

// Splits a dump text into this thread's line table: one line per row,
// carriage returns dropped; bytes after the last line feed are stored but not
// counted. Returns kRunOk with the line count, or the overflow status.
std::int32_t split_into_lines(const char* text, std::uint16_t* line_count);

// An empty class: its operations work on this thread's report state, so any
// instance, or none, gives the same results.
class Unmanaged {
public:
    Unmanaged() = default;
    ~Unmanaged() = default;

    // Splits cDataDump into the line table, runs the decoder and hands the
    // output buffer (and an error line after a decoder message) to
    // tmpCallback. Report type 0 gives the CSV table; every other type the
    // text layout. Returns a RunStatus.
    std::int32_t NativeParseReport(const char* cDataDump, RowCallbackFn tmpCallback, std::int32_t nReportType);

    // Counters of this thread's last run: data rows with a dose rate, and
    // the protocol interval announced last (text layout only).
    std::int32_t GetumRowCount();
    std::int32_t GetumInterval();
};

}  // namespace mvprot
