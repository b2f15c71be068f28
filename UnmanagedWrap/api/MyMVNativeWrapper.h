// The public report class: hand it a whole dump text, get back the report
// (ParseReport) or a status code with the row count and the protocol
// interval of the dump (PreCheckReport).
//
//   UnmanagedWrap::MyMVNativeWrapper w;
//   std::string csv  = w.ParseReport(dump, false);  // CSV table
//   std::string text = w.ParseReport(dump, true);   // text report
//   int status = w.PreCheckReport(dump);            // 0 ok, 1 decoder message,
//                                                   // 2 too many lines, 3 line too long
//   int rows = w.GetRowCount(), interval = w.GetInterval();
//
// Strings hold 8-bit text, passed through unchanged. Each thread has its own
// report state, MyStrBuffer included: reports on different threads do not
// interfere; on one thread, one report call at a time.
#pragma once

#include <cstdint>
#include <string>

namespace UnmanagedWrap {

// Row callback of the report calls: appends cRowText to this thread's
// MyStrBuffer and returns 0.
std::int32_t RowCallback(const char* cRowText);

class MyMVNativeWrapper {
public:
    // Sets initVal to 20.0 and empties MyStrBuffer.
    MyMVNativeWrapper();

    // Set to 20.0 by the constructor; nothing in the library uses it.
    double initVal;
    // The text the latest report run on this thread handed over. A
    // reference to this thread's string, which is freed when the thread ends.
    static thread_local std::string& MyStrBuffer;
    // Rows and interval found by the last PreCheckReport on this instance.
    std::int32_t checkedRowCount = 0;
    std::int32_t checkedInterval = 0;

    // a + 1, wrapping from the largest 32-bit value to the smallest.
    std::int32_t AddOne(std::int32_t a);

    // The text report (AsFormatedText true) or the CSV table of a dump; a
    // failure shows only as the report's last line.
    std::string ParseReport(const std::string& rawDataString, bool AsFormatedText);

    // Runs the pre-check and returns its status; the counters are then
    // available through GetRowCount and GetInterval.
    std::int32_t PreCheckReport(const std::string& rawDataString);

    std::int32_t GetRowCount();
    std::int32_t GetInterval();
};

}  // namespace UnmanagedWrap
