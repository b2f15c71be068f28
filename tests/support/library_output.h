// What the tool's report commands print for a dump, made with the library
// alone: the text report, the CSV table, or the pre-check line of `mvprot
// check`. Tests of the tool compare its output with these.
#pragma once

#include <string>

namespace mvprot::test {

// command: "text", "csv" or "check".
std::string library_output(const std::string& command, const std::string& dump);

}  // namespace mvprot::test
