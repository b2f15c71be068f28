#include "run.h"

#include <cstring>

#include "../decoder/mvprotparse.h"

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

RunResult run_dump(const char* dump, const of_s& table) {
    std::uint16_t lines = 0;
    switch (split_into_lines(dump != nullptr ? dump : "", &lines)) {
        case kRunRowOverflow: return {kRunRowOverflow, "Input buffer Row overflow"};
        case kRunColOverflow: return {kRunColOverflow, "Input buffer Col overflow"};
        default: break;
    }
    const char* message = analyse(&table, lines);
    return {message == nullptr ? kRunOk : kRunStopped, message};
}

}  // namespace mvprot
