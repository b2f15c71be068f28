// The report run of a dump as a C++ program calls it: the text report or the
// CSV table into a sink, the pre-check's figures, and the limits of a dump
// text that the run holds.
//
//   struct ToStdout : mvprot::ReportSink {
//       void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
//   } out;
//   mvprot::ReportResult r = mvprot::run_report(dump.c_str(), mvprot::ReportKind::kText, out);
//
// The three reports are exactly those of UnmanagedWrap::MyMVNativeWrapper
// (MyMVNativeWrapper.h), which a .NET host calls. Every call works on the
// calling thread's report state: calls on different threads never
// interfere, and a thread's runs after its first allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mvprot {

// The limits of a dump text: a run holds at most kMaxDumpLines lines of at
// most kMaxLineChars characters each (line ends not counted). A longer dump
// or line ends the run with kRunRowOverflow or kRunColOverflow.
inline constexpr std::size_t kMaxDumpLines = 2485;
inline constexpr std::size_t kMaxLineChars = 122;

// Status codes of a run.
enum RunStatus : std::int32_t {
    kRunOk = 0,           // the decoder finished without a message
    kRunStopped = 1,      // the decoder stopped with a message
    kRunRowOverflow = 2,  // more lines than the line table holds
    kRunColOverflow = 3,  // a line longer than a row of the line table
};

// How a run ended.
struct RunResult {
    std::int32_t status;  // a RunStatus
    // Null after kRunOk. After kRunStopped the decoder's message: a constant,
    // or a text in this thread's message buffer, valid until the thread's
    // next run. After an overflow "Input buffer Row overflow" or "Input
    // buffer Col overflow".
    const char* message;
};

// The status of a run_report that a sink's write started on the same thread
// while that thread's report was still being handed over: nothing is run.
inline constexpr std::int32_t kReportBusy = -1;

// The two report layouts.
enum class ReportKind : std::int32_t {
    kCsv = 0,   // the CSV table: date;time;puls;interval[s];dH/dt[uSv/h];comment
    kText = 1,  // the text report
};

// Receives the texts of a report: the whole report, then, after a decoder
// message, its "Error: ..." line. A text is valid only during the call.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void write(std::string_view text) = 0;

protected:
    ReportSink() = default;
    ReportSink(const ReportSink&) = default;
    ReportSink& operator=(const ReportSink&) = default;
};

// How a report or a pre-check ended, with the pre-check's figures.
struct ReportResult {
    std::int32_t status;    // a RunStatus, or kReportBusy from run_report
    const char* message;    // as in RunResult: null after kRunOk
    std::int32_t rows;      // data rows with a dose rate of zero or more
    std::int32_t interval;  // protocol interval in seconds announced last (text layout); 0 stopped or none
};
using PreCheck = ReportResult;

// Runs a zero-terminated dump text (null is the empty dump) and writes the
// report of `kind` into `sink`. Returns how the run ended.
ReportResult run_report(const char* dump, ReportKind kind, ReportSink& sink);

// The pre-check of a dump (null is the empty dump): exactly the status, rows
// and interval of the text report's run, which PreCheckReport of the report
// class returns.
PreCheck run_precheck(const char* dump);

}  // namespace mvprot
