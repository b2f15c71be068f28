// One dump through one command of the tool, into the output: the report as
// the library hands it over, the pre-check line, the summary or the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/io/output_file.h"

namespace mvprot::cli {

enum class Command { kText, kCsv, kCheck, kSummary, kHtml };

// How the run of a dump ended.
struct RunOutcome {
    std::int32_t status = 0;  // the run's status, 0 to 3
    std::string message;      // the decoder's message (or the overflow) when status is not 0
};

// What to make of a dump.
struct Conversion {
    Command command = Command::kText;
    bool json = false;        // summary: JSON instead of text
    std::string_view source;  // names the dump in the HTML page's title
};

// Converts `dump` (no NUL byte in it: the tool checks that first) and
// writes what the command makes of it to `out`.
RunOutcome convert(const Conversion& what, const std::string& dump, OutputFile& out);

// The report commands: the text report and the CSV table go from the
// library's output buffer to `out` as the run hands them over, without a
// copy; the pre-check line is the run's status and counters.
RunOutcome write_report(Command command, const std::string& dump, OutputFile& out);

// The commands of the typed records: the summary (text or JSON) and the
// page.
RunOutcome write_from_records(const Conversion& what, const std::string& dump, OutputFile& out);

}  // namespace mvprot::cli
