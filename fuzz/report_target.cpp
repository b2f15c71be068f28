// Fuzz target: any bytes as a dump text, run in every report type, with the
// properties of report_properties.h checked on each input.
#include <cstddef>
#include <cstdint>

#include "report_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mvprot::fuzz::check_report_properties(data, size);
    return 0;
}
