// The report commands of the tool: the library's report run, its texts
// written where they lie.
#include <cstdio>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/run/binding.h"
#include "UnmanagedWrap/run/precheck.h"
#include "convert/convert.h"

namespace mvprot::cli {

namespace {

// The texts of a report run (the whole output buffer, then the error line)
// go straight from the library's buffer to the bound output.
std::int32_t write_text(const char* text) {
    RunBinding<OutputFile>::current().write(text);
    return 0;
}

RunOutcome outcome_of(const RunResult& r) {
    RunOutcome o;
    o.status = r.status;
    if (r.message != nullptr) o.message = r.message;  // it lives until the thread's next run
    return o;
}

// The pre-check counts and formats no line of the report (run_precheck).
RunOutcome write_pre_check(const std::string& dump, OutputFile& out) {
    const PreCheck p = run_precheck(dump.c_str());
    RunOutcome o = outcome_of(RunResult{p.status, p.message});
    char line[96];
    const int n = std::snprintf(line, sizeof line, "{\"status\": %d, \"rows\": %d, \"interval\": %d}\n", o.status,
                                p.rows, p.interval);
    out.write(std::string_view(line, static_cast<std::size_t>(n)));
    return o;
}

}  // namespace

RunOutcome write_report(Command command, const std::string& dump, OutputFile& out) {
    if (command == Command::kCheck) return write_pre_check(dump, out);
    const RunBinding<OutputFile> bound(out);  // never refused: no conversion runs inside a run
    return outcome_of(run_report(dump.c_str(), write_text, command == Command::kText ? kReportText : kReportCsv));
}

}  // namespace mvprot::cli
