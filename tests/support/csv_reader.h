// A strict RFC 4180 reader for the tests of the CSV export: comma-separated
// fields, records ended by "\n", fields quoted with '"' where they hold a
// comma, a quote or a line break, quotes doubled inside. Anything else (a
// quote inside an unquoted field, text after a closing quote, a missing
// last line end, records of different lengths) is refused.
#pragma once

#include <string>
#include <vector>

namespace mvprot::test {

using CsvTable = std::vector<std::vector<std::string>>;

// Parses text; returns false and sets *error with the offset on any fault.
bool parse_csv(const std::string& text, CsvTable* out, std::string* error);

}  // namespace mvprot::test
