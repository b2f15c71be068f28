#include "Unmanaged.h"

#include "../output/output.h"

namespace mvprot {

namespace {

std::int32_t discard(const char*) { return 0; }

// The CSV table begins with its header where the text report has the
// decoder's identification line: slot 0 comes first in every walk, and the
// CSV layout of that slot writes nothing.
void csv_header(const char*) { AddToOutput("date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n"); }

}  // namespace

RunResult run_report(const char* dump, RowCallbackFn callback, std::int32_t report_type) {
    if (callback == nullptr) callback = discard;
    reset_output(callback, report_type);
    of_s table;
    fill_formatters(&table);
    if (report_type == kReportCsv) table.out_sw_version = csv_header;

    const RunResult r = run_dump(dump, table);
    switch (r.status) {
        case kRunOk: hand_over_output(); break;
        case kRunStopped:
            hand_over_output();
            callback(format_line("Error: %s\r\n", r.message));
            break;
        default: callback(format_line("ERROR: %s\r\n", r.message)); break;  // nothing else after an overflow
    }
    return r;
}

std::int32_t Unmanaged::NativeParseReport(const char* cDataDump, RowCallbackFn tmpCallback, std::int32_t nReportType) {
    return run_report(cDataDump, tmpCallback, nReportType).status;
}

std::int32_t Unmanaged::GetumRowCount() { return sink().ncheckedRowCount; }
std::int32_t Unmanaged::GetumInterval() { return sink().ncheckedInterval; }

}  // namespace mvprot
