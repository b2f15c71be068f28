// The dump decoder: walks the sections of a dump held in the line table and
// reports what it finds through an of_s callback table.
#pragma once

#include <cstdint>

#include "../output/of_s.h"

namespace mvprot {

// Line table: one dump line per row, without its line end, zero-terminated.
inline constexpr int kLineRows = 2485;
inline constexpr int kLineCols = 123;
using LineTable = char[kLineRows][kLineCols];

// This thread's line table, filled by the report run and read by analyse.
LineTable& line_table();

// The decoder's revision line, the first line of every text report.
extern const char rcsid[];

// Walks the first no_of_dls lines of the line table. Returns null when the
// protocol memory was decoded to its end, else the message that ended the
// walk (a constant, or this thread's shit() buffer).
const char* analyse(const of_s* ofs, std::uint16_t no_of_dls);

// The walk of analyse for the typed records, which keep what a cut download
// brought: when the memory listing ends early at the end of the text (its
// lines run out, or its last line is cut and nothing but empty lines
// follows it), the walk goes on instead of stopping there, with the bytes
// that arrived whole as the valid bytes, and *cut becomes true. `tail` is the
// text after the last line end (no line of the table; null for none), read
// only as the last line of a listing whose lines ran out. The result is what
// analyse returns for the same lines, the reports' message, except where
// the events of the bytes that arrived stop at a fault before their end:
// then that fault.
const char* analyse_keeping_cut(const of_s* ofs, std::uint16_t no_of_dls, const char* tail, bool* cut);

}  // namespace mvprot
