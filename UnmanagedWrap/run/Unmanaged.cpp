#include "Unmanaged.h"

#include <cstring>

#include "../decoder/mvprotparse.h"
#include "../output/output.h"

namespace mvprot {

std::int32_t split_into_lines(const char* text, std::uint16_t* line_count) {
    LineTable& D = line_table();
    std::size_t r = 0;  // row
    std::size_t c = 0;  // column
    int n = 0;          // counted lines
    const char* p = text;
    for (;;) {
        // A run of plain bytes goes into the row at once. The first byte that
        // finds all rows taken, or its row full, is the overflow.
        const std::size_t k = std::strcspn(p, "\r\n");
        if (k != 0) {
            if (r >= kLineRows) return kRunRowOverflow;
            if (c + k > kLineCols) return kRunColOverflow;
            std::memcpy(&D[r][c], p, k);
            c += k;
            p += k;
        }
        if (*p == '\0') break;
        if (r >= kLineRows) return kRunRowOverflow;
        if (c >= kLineCols) return kRunColOverflow;
        if (*p == '\n') {  // a line feed ends the line; a carriage return is dropped
            D[r][c] = '\0';
            ++n;
            ++r;
            c = 0;
        }
        ++p;
    }
    *line_count = static_cast<std::uint16_t>(n);
    return kRunOk;
}

std::int32_t Unmanaged::NativeParseReport(const char* cDataDump, RowCallbackFn tmpCallback, std::int32_t nReportType) {
    // A missing text is the empty dump; a missing callback receives nothing.
    if (cDataDump == nullptr) cDataDump = "";
    if (tmpCallback == nullptr) tmpCallback = [](const char*) -> std::int32_t { return 0; };
    reset_output(tmpCallback, nReportType);
    of_s table;
    fill_formatters(&table);

    std::uint16_t lines = 0;
    switch (split_into_lines(cDataDump, &lines)) {
        case kRunRowOverflow: tmpCallback("ERROR: Input buffer Row overflow\r\n"); return kRunRowOverflow;
        case kRunColOverflow: tmpCallback("ERROR: Input buffer Col overflow\r\n"); return kRunColOverflow;
        default: break;
    }

    if (nReportType == kReportCsv) AddToOutput("date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n");

    const char* message = analyse(&table, lines);
    hand_over_output();
    if (message == nullptr) return kRunOk;
    tmpCallback(format_line("Error: %s\r\n", message));
    return kRunStopped;
}

std::int32_t Unmanaged::GetumRowCount() { return sink().ncheckedRowCount; }
std::int32_t Unmanaged::GetumInterval() { return sink().ncheckedInterval; }

}  // namespace mvprot
