// The run of one dump through a callback table: the one place where a dump
// text becomes lines of the line table and the decoder walks them. The
// report run (Unmanaged.h) is this run with the record formatters; the
// typed records (mvprot/records.h) are this run with a collecting table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../output/of_s.h"
#include "mvprot/report.h"

namespace mvprot {

// Splits a dump text into this thread's line table: one line per row,
// carriage returns dropped; bytes after the last line feed are stored but not
// counted. Returns kRunOk with the line count, or the overflow status. When
// tail_length is given, it receives the number of bytes after the last line
// feed (carriage returns dropped), which stand unterminated in the row after
// the last counted line.
std::int32_t split_into_lines(const char* text, std::uint16_t* line_count, std::size_t* tail_length = nullptr);

// Runs a zero-terminated dump text (null is the empty dump) through `table`:
// splits it into the line table and, unless it overflows, walks the lines
// with the decoder, which reports everything it finds through the table.
// After an overflow no slot of the table is called.
RunResult run_dump(const char* dump, const of_s& table);

// run_dump for the typed records: a memory listing that ends early at the end
// of the text (its lines run out, or its last line is cut) does not stop the
// decoder before the events; the bytes that arrived whole are decoded, and
// *cut becomes true. The result is run_dump's for the same dump, the status
// and message that the reports give, except where the events of the bytes
// that arrived stop at a fault before their end: then that fault.
RunResult run_dump_keeping_cut(const char* dump, const of_s& table, bool* cut);

}  // namespace mvprot
