// What must hold for every export, whatever the records or the store held:
// each check aborts with a message naming the broken property.
#pragma once

#include <string>

#include "mvprot/formats.h"

namespace mvprot::fuzz {

[[noreturn]] void export_failed(const char* what, const std::string& detail);

// The writer's output is a strict RFC 4180 table (CSV) of the header and
// nine or four fields per row, or one strict JSON object per line
// (NDJSON); either is valid UTF-8, and no CSV cell begins with a character
// that makes a spreadsheet run it as a formula.
void check_export_text(const std::string& text, formats::Format format, formats::Rows rows);

// An aggregate (--by): a strict CSV table of thirteen fields per row with
// finite figures, or one strict JSON period object per line.
void check_period_text(const std::string& text, formats::Format format);

// The line protocol: each line a measurement, no control character, an
// integer timestamp, no field that is no finite number.
void check_influx_text(const std::string& text);

}  // namespace mvprot::fuzz
