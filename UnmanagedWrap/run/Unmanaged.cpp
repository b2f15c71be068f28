#include "Unmanaged.h"

#include "../decoder/mvprotparse.h"
#include "../output/output.h"

namespace mvprot {

std::int32_t split_into_lines(const char* text, std::uint16_t* line_count) {
    LineTable& D = line_table();
    int r = 0;
    int c = 0;
    int n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (r >= kLineRows) return kRunRowOverflow;
        if (c >= kLineCols) return kRunColOverflow;
        const char b = *p;
        if (b == '\n') {
            D[r][c] = '\0';
            ++n;
            ++r;
            c = 0;
        } else if (b != '\r') {
            D[r][c++] = b;
        }
    }
    *line_count = static_cast<std::uint16_t>(n);
    return kRunOk;
}

std::int32_t Unmanaged::NativeParseReport(const char* cDataDump, RowCallbackFn tmpCallback,
                                          std::int32_t nReportType) {
    // A missing text is the empty dump; a missing callback receives nothing.
    if (cDataDump == nullptr) cDataDump = "";
    if (tmpCallback == nullptr) tmpCallback = [](const char*) -> std::int32_t { return 0; };
    reset_output(tmpCallback, nReportType);
    of_s table;
    fill_formatters(&table);

    std::uint16_t lines = 0;
    switch (split_into_lines(cDataDump, &lines)) {
        case kRunRowOverflow:
            tmpCallback("ERROR: Input buffer Row overflow\r\n");
            return kRunRowOverflow;
        case kRunColOverflow:
            tmpCallback("ERROR: Input buffer Col overflow\r\n");
            return kRunColOverflow;
        default:
            break;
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
