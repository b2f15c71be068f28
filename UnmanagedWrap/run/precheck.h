// The pre-check without its text: status, data rows and the last protocol
// interval of a dump, for callers that want only these. The dump runs
// through the counting table, so no line is formatted; the results are
// exactly those of a report run of type 3 (kReportPreCheck), whose text is
// the text report.
#pragma once

#include <cstdint>

namespace mvprot {

struct PreCheck {
    std::int32_t status;    // a RunStatus
    const char* message;    // as in RunResult (run.h): null after kRunOk
    std::int32_t rows;      // data rows with a dose rate of zero or more
    std::int32_t interval;  // protocol interval in seconds announced last; 0 stopped or none
};

// Runs the dump (null is the empty dump) on this thread's report state: the
// thread's counters (Unmanaged::GetumRowCount, GetumInterval) hold the same
// rows and interval afterwards; nothing is appended to its output buffer.
PreCheck run_precheck(const char* dump);

}  // namespace mvprot
