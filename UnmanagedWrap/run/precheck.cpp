// The pre-check without its text: the dump runs through the counting table,
// so no line is formatted; the results are exactly those of a report run of
// type 3 (kReportPreCheck), whose text is the text report. The thread's
// counters (Unmanaged::GetumRowCount, GetumInterval) hold the same rows and
// interval afterwards; nothing is appended to its output buffer.
#include "mvprot/report.h"

#include "../output/output.h"
#include "Unmanaged.h"
#include "run.h"

namespace mvprot {

namespace {
std::int32_t receive_nothing(const char*) { return 0; }
}  // namespace

PreCheck run_precheck(const char* dump) {
    // Without this reset, an overflow would return the counters of the thread's previous run.
    reset_output(receive_nothing, kReportPreCheck);
    of_s table;
    fill_counters(&table);
    const RunResult r = run_dump(dump, table);
    const OutputSink& o = sink();
    return {r.status, r.message, o.ncheckedRowCount, o.ncheckedInterval};
}

}  // namespace mvprot
