/*
 * Resets the thread's sink, runs the dump through counting slots, then reads the counters back.
 */
#include "precheck.h"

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
