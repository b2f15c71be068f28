#include "run.h"

#include <cstring>

#include "../decoder/mvprotparse.h"

namespace mvprot {

// The limits that mvprot/report.h names are those of the line table.
static_assert(kLineRows == kMaxDumpLines);
static_assert(kLineCols == kMaxLineChars + 1);  // and the terminating zero

std::int32_t split_into_lines(const char* text, std::uint16_t* line_count, std::size_t* tail_length) {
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
    if (tail_length != nullptr) *tail_length = c;
    return kRunOk;
}

namespace {

// Splits the dump into the line table; false, with the overflow's result in
// *overflow, when it does not fit.
bool split_dump(const char* dump, std::uint16_t* lines, std::size_t* tail, RunResult* overflow) {
    switch (split_into_lines(dump != nullptr ? dump : "", lines, tail)) {
        case kRunRowOverflow: *overflow = {kRunRowOverflow, "Input buffer Row overflow"}; return false;
        case kRunColOverflow: *overflow = {kRunColOverflow, "Input buffer Col overflow"}; return false;
        default: return true;
    }
}

RunResult walk_ended(const char* message) { return {message == nullptr ? kRunOk : kRunStopped, message}; }

}  // namespace

RunResult run_dump(const char* dump, const of_s& table) {
    std::uint16_t lines = 0;
    RunResult overflow{};
    if (!split_dump(dump, &lines, nullptr, &overflow)) return overflow;
    return walk_ended(analyse(&table, lines));
}

RunResult run_dump_keeping_cut(const char* dump, const of_s& table, bool* cut) {
    std::uint16_t lines = 0;
    std::size_t tail = 0;
    RunResult overflow{};
    if (!split_dump(dump, &lines, &tail, &overflow)) return overflow;
    // A last line without its line end is no line of the table; terminated
    // in its row, it can still be the cut line of a memory listing. (Text
    // after the last line feed means that its row exists; a tail that fills
    // the row is longer than any listing line.)
    const char* tail_line = nullptr;
    if (tail > 0 && tail < static_cast<std::size_t>(kLineCols)) {
        char* row = line_table()[lines];
        row[tail] = '\0';
        tail_line = row;
    }
    return walk_ended(analyse_keeping_cut(&table, lines, tail_line, cut));
}

}  // namespace mvprot
