// run_report into a ReportSink (mvprot/report.h): the report run with a row
// callback that hands each text to the sink bound on this thread.
#include <cstring>

#include "Unmanaged.h"
#include "binding.h"
#include "mvprot/report.h"

namespace mvprot {

namespace {

std::int32_t to_sink(const char* text) {
    RunBinding<ReportSink>::current().write(std::string_view(text, std::strlen(text)));
    return 0;
}

}  // namespace

ReportResult run_report(const char* dump, ReportKind kind, ReportSink& sink) {
    const RunBinding<ReportSink> bound(sink);
    if (!bound) return ReportResult{kReportBusy, nullptr, 0, 0};
    const RunResult r = run_report(dump, to_sink, kind == ReportKind::kText ? kReportText : kReportCsv);
    Unmanaged counters;
    return ReportResult{r.status, r.message, counters.GetumRowCount(), counters.GetumInterval()};
}

}  // namespace mvprot
