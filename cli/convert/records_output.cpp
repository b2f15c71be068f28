// The commands of the typed records: the summary and the page.
#include "cli/convert/convert.h"
#include "cli/html/html.h"
#include "cli/summary/summary.h"
#include "mvprot/records.h"

namespace mvprot::cli {

RunOutcome write_from_records(const Conversion& what, const std::string& dump, OutputFile& out) {
    const Records& records = read_records(dump.c_str());
    const Summary s = summarise(records);
    if (what.command == Command::kHtml)
        out.write(html_page(records, s, what.source));
    else
        out.write(what.json ? summary_json(records, s) : summary_text(records, s));
    return RunOutcome{records.status, records.message};
}

}  // namespace mvprot::cli
