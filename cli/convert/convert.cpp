#include "convert.h"

#include <cstdio>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/run/binding.h"
#include "html/html.h"
#include "records/records.h"
#include "summary/summary.h"

namespace mvprot::cli {

namespace {

// The texts of a report run go to the bound conversion's output.
std::int32_t append_output(const char* text) {
    RunBinding<Conversion>::current().output += text;
    return 0;
}

}  // namespace

Conversion convert(Command command, const std::string& dump, bool json, std::string_view source) {
    Conversion c;
    switch (command) {
        case Command::kText:
        case Command::kCsv: {
            const RunBinding<Conversion> bound(c);  // never refused: no conversion runs inside a run
            const RunResult r =
                run_report(dump.c_str(), append_output, command == Command::kText ? kReportText : kReportCsv);
            c.status = r.status;
            if (r.message != nullptr) c.message = r.message;
            return c;
        }
        case Command::kCheck: {
            const RunResult r = run_report(dump.c_str(), nullptr, kReportPreCheck);
            c.status = r.status;
            if (r.message != nullptr) c.message = r.message;
            Unmanaged run;
            char line[96];
            std::snprintf(line, sizeof line, "{\"status\": %d, \"rows\": %d, \"interval\": %d}\n", c.status,
                          run.GetumRowCount(), run.GetumInterval());
            c.output = line;
            return c;
        }
        case Command::kSummary:
        case Command::kHtml: {
            const Records& col = read_records(dump.c_str());
            const Summary s = summarise(col);
            c.status = col.status;
            c.message = col.message;
            if (command == Command::kHtml)
                c.output = html_page(col, s, source);
            else
                c.output = json ? summary_json(col, s) : summary_text(col, s);
            return c;
        }
    }
    return c;
}

}  // namespace mvprot::cli
