// The report commands of the tool: the library's report run, its texts
// written where they lie.
#include <cstdio>

#include "cli/convert/convert.h"
#include "mvprot/report.h"

namespace mvprot::cli {

namespace {

// The texts of a report run (the whole output buffer, then the error line)
// go straight from the library's buffer to the output.
class ToOutput final : public ReportSink {
public:
    explicit ToOutput(OutputFile& out) : out_(out) {}
    void write(std::string_view text) override { out_.write(text); }

private:
    OutputFile& out_;
};

RunOutcome outcome_of(const ReportResult& r) {
    RunOutcome o;
    o.status = r.status;
    if (r.message != nullptr) o.message = r.message;  // it lives until the thread's next run
    return o;
}

// The pre-check counts and formats no line of the report (run_precheck).
RunOutcome write_pre_check(const std::string& dump, OutputFile& out) {
    const PreCheck p = run_precheck(dump.c_str());
    RunOutcome o = outcome_of(p);
    char line[96];
    const int n = std::snprintf(line, sizeof line, "{\"status\": %d, \"rows\": %d, \"interval\": %d}\n", o.status,
                                p.rows, p.interval);
    out.write(std::string_view(line, static_cast<std::size_t>(n)));
    return o;
}

}  // namespace

RunOutcome write_report(Command command, const std::string& dump, OutputFile& out) {
    if (command == Command::kCheck) return write_pre_check(dump, out);
    ToOutput sink(out);  // never refused as busy: no conversion runs inside a run
    return outcome_of(run_report(dump.c_str(), command == Command::kText ? ReportKind::kText : ReportKind::kCsv, sink));
}

}  // namespace mvprot::cli
