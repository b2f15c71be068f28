/*
 * Runs a dump through a fresh library wrapper and returns its report or a one-line JSON status.
 */
#include "library_output.h"

#include "UnmanagedWrap/api/MyMVNativeWrapper.h"

namespace mvprot::test {

std::string library_output(const std::string& command, const std::string& dump) {
    UnmanagedWrap::MyMVNativeWrapper w;
    if (command == "text") return w.ParseReport(dump, true);
    if (command == "csv") return w.ParseReport(dump, false);
    // Any command other than text and csv ends here; the check runs before the getters are read.
    const std::int32_t status = w.PreCheckReport(dump);
    return "{\"status\": " + std::to_string(status) + ", \"rows\": " + std::to_string(w.GetRowCount()) +
           ", \"interval\": " + std::to_string(w.GetInterval()) + "}\n";
}

}  // namespace mvprot::test
