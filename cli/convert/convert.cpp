#include "convert.h"

#include <cstdio>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "html/html.h"
#include "records/records.h"
#include "summary/summary.h"

namespace mvprot::cli {

namespace {

// The row callback has no context argument: the texts of a run go to this
// thread's current target.
thread_local Conversion* t_target = nullptr;
thread_local int t_pieces = 0;
thread_local bool t_keep_text = true;  // false: only the message is wanted

std::int32_t gather(const char* text) {
    Conversion& c = *t_target;
    std::string_view piece(text);
    if (t_keep_text) c.output += piece;
    // The output buffer comes first and the error line "Error: %s" second;
    // an overflow run hands over only its "ERROR: Input buffer ..." line.
    const bool error_line = t_pieces > 0 && piece.starts_with("Error: ");
    const bool overflow_line = t_pieces == 0 && piece.starts_with("ERROR: Input buffer ");
    if (error_line || overflow_line) {
        piece.remove_prefix(7);
        if (piece.ends_with("\r\n")) piece.remove_suffix(2);
        c.message = std::string(piece);
    }
    ++t_pieces;
    return 0;
}

}  // namespace

Conversion convert(Command command, const std::string& dump, bool json, std::string_view source) {
    Conversion c;
    Unmanaged run;
    switch (command) {
        case Command::kText:
        case Command::kCsv:
            t_target = &c;
            t_pieces = 0;
            t_keep_text = true;
            c.status =
                run.NativeParseReport(dump.c_str(), gather, command == Command::kText ? kReportText : kReportCsv);
            t_target = nullptr;
            return c;
        case Command::kCheck: {
            t_target = &c;
            t_pieces = 0;
            t_keep_text = false;
            c.status = run.NativeParseReport(dump.c_str(), gather, kReportPreCheck);
            t_target = nullptr;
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
