#include "cli/convert/convert.h"

namespace mvprot::cli {

RunOutcome convert(const Conversion& what, const std::string& dump, OutputFile& out) {
    switch (what.command) {
        case Command::kText:
        case Command::kCsv:
        case Command::kCheck: return write_report(what.command, dump, out);
        case Command::kSummary:
        case Command::kHtml: break;
    }
    return write_from_records(what, dump, out);
}

}  // namespace mvprot::cli
