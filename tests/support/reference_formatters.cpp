/*
 * Turns the decoder's events into report text, either as laid-out lines or as CSV rows. The dump
 * is split into lines first; then the analysis calls the functions of one table, which append
 * their formatted pieces to the state of the run, reached through a thread-local pointer. That
 * pointer is set only while the analysis runs, so the table's functions must not be called outside
 * it. A measurement row comes from two events: the pulses open the line and the dose rate ends it.
 */
#include "reference_formatters.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "UnmanagedWrap/decoder/mvprotparse.h"
#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/util/util.h"

namespace mvprot::test::ref {

namespace {

std::string vline(const char* format, std::va_list ap) {
    char buf[128];
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    if (n < 0) return "";
    // n is the length the full text would have: up to 127 characters fit, and a longer line keeps
    // its first 125 and still ends in CR LF.
    if (n > 127) {
        buf[125] = '\r';
        buf[126] = '\n';
        buf[127] = '\0';
    }
    return buf;
}

// State of one reference run on this thread.
struct Run {
    bool csv = false;
    std::string text;
    std::int32_t rows = 0;
    // The last interval reported, 0 after a stop; it stays 0 in a CSV run.
    std::int32_t interval = 0;
};
thread_local Run* run = nullptr;

void info(const char* format, const char* value) {
    if (!run->csv) run->text += line(format, value);
}

// The entries are matched to the table's members by position, so their order must follow the
// struct. Five semicolons at the start of a CSV line leave the first five columns empty and put
// the text under "comment".
const of_s kReference = {
    [](const char* v) { info("%s\r\n", v); },
    [](BD_E c, std::uint8_t s) { run->text += bad_data(run->csv, c, s); },
    [](const char* i) { info("Dump info  : %s\r\n", i); },
    [](const char* v) { info("Device fw  : %s\r\n", v); },
    [](const char* t) { info("Tube in fw : %s\r\n", t); },
    [](const char* t) { info("Device type: %s\r\n", t); },
    [](const char* f) { info("Flags      : %s\r\n", f); },
    [](const char* sn) { info("Device S/N : %s\r\n", sn); },
    [](const char* d) { info("Dump date  : %s\r\n", d); },
    [](const char* t) { info("Dump time  : %s\r\n", t); },
    [](const char* v) { info("CPU/HW info: %s\r\n", v); },
    [](const char* v) { info("StatC      : %s\r\n", v); },
    [](const char* t) { info("Tube in cal: %s\r\n", t); },
    [](std::uint16_t v) { run->text += valid_bytes(run->csv, v); },
    [] { run->text += run->csv ? ";;;;;dH/dt overflowed\r\n" : "\t\t      dH/dt overflowed\r\n"; },
    [] { run->text += run->csv ? ";;;;;H alarm fired\r\n" : "\t\t      H alarm fired\r\n"; },
    [] { run->text += run->csv ? ";;;;;dH/dt alarm fired\r\n" : "\t\t      dH/dt alarm fired\r\n"; },
    [](std::int64_t ts, std::uint32_t d) { run->text += oob_pi(run->csv, ts, d); },
    [](std::uint32_t d) {
        run->text += new_pi(run->csv, d);
        if (!run->csv) run->interval = static_cast<std::int32_t>(d);
    },
    [](std::int64_t ts) { run->text += ts_line(run->csv, ts); },
    [](std::uint8_t cds) { run->text += cds_changed(run->csv, cds); },
    [](std::int64_t ts, std::uint64_t p, std::uint32_t d) { run->text += pulses(run->csv, ts, p, d); },
    [](float rate) {
        // A negative rate still ends its line, printed as NaN, but is not counted as a row.
        run->text += dr(run->csv, rate);
        if (rate >= 0) ++run->rows;  // rates of zero or more; a NaN is not counted
    },
};

}  // namespace

std::string line(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string s = vline(format, ap);
    va_end(ap);
    return s;
}

std::string tsc(std::int64_t ts, bool csv) {
    std::tm tm{};
    // The text layout takes 21 characters with a four-digit year, plus the terminator. A
    // five-digit year no longer fits and gives the failure text, while the CSV layout, one
    // character shorter, still has room for it.
    char buff[22];
#if defined(_WIN32)
    // The C runtime here breaks down no time before 1970, and its strftime
    // refuses years outside 0 to 9999: the broken-down time is the
    // library's (compared with glibc's gmtime on Linux), the text snprintf's
    // in strftime's layout, the year in plain decimal.
    if (mvprot::gmtime(&ts, &tm) != nullptr) {
        const int n = std::snprintf(
            buff, sizeof buff, csv ? "%02d.%02d.%lld;%02d:%02d:%02d;" : "%02d.%02d.%lld  %02d:%02d:%02d ", tm.tm_mday,
            tm.tm_mon + 1, static_cast<long long>(tm.tm_year) + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        // snprintf returns the length it wanted, so a cut-off text is refused here, just as
        // strftime returns 0 when the buffer is too small.
        if (n > 0 && n < static_cast<int>(sizeof buff)) return buff;
    }
#else
    const std::time_t t = static_cast<std::time_t>(ts);
    if (::gmtime_r(&t, &tm) != nullptr &&
        std::strftime(buff, sizeof buff, csv ? "%d.%m.%Y;%H:%M:%S;" : "%d.%m.%Y  %H:%M:%S ", &tm) != 0)
        return buff;
#endif
    // The two semicolons close the date and time columns, so later columns keep their place.
    return csv ? "(ts conversion failed!!);;" : "(ts conversion failed!!)";
}

std::string pulses(bool csv, std::int64_t ts, std::uint64_t p, std::uint32_t d) {
    const std::string when = tsc(ts, csv);
    const auto n = static_cast<unsigned long long>(p);
    return csv ? line("%s%llu;%u;", when.c_str(), n, d) : line("%s %7llu pulses in %7us", when.c_str(), n, d);
}

std::string dr(bool csv, float rate) {
    // A real NaN is not below zero, so it passes this test and is printed as a number further
    // down.
    if (rate < 0) return csv ? "NaN;\r\n" : ", dH/dt = NaN\r\n";
    const double r = rate;
#if defined(_WIN32)
    // This C runtime writes a NaN without its sign; glibc writes "-nan".
    if (std::isnan(r) && std::signbit(r)) return csv ? "-nan;\r\n" : ", dH/dt =        -nan uSv/h\r\n";
#endif
    return csv ? line("%f;\r\n", r) : line(", dH/dt = %11.6f uSv/h\r\n", r);
}

std::string oob_pi(bool csv, std::int64_t ts, std::uint32_t d) {
    // The time shown is ts + d, for example 1600 for 1000 and 600. Adding as unsigned wraps on
    // overflow, where a signed sum would be undefined.
    const std::string when = tsc(static_cast<std::int64_t>(static_cast<std::uint64_t>(ts) + d), csv);
    return csv ? line("%s;;;OOB protocol interval of %u sec\r\n", when.c_str(), d)
               : line("%s OOB protocol interval of %u sec\r\n", when.c_str(), d);
}

std::string ts_line(bool csv, std::int64_t ts) {
    const std::string when = tsc(ts, csv);
    return csv ? line("%s;;;New timestamp\r\n", when.c_str()) : line("%s New timestamp\r\n", when.c_str());
}

std::string new_pi(bool csv, std::uint32_t d) {
    // An interval change leaves no row in the CSV table.
    if (csv) return "";
    return d != 0 ? line("                      Protocol interval now %u sec\r\n", d)
                  : "                      Protocol has been stopped\r\n";
}

std::string cds_changed(bool csv, std::uint8_t cds) {
    const auto n = static_cast<unsigned>(cds);
    return csv ? line(";;;;;CDS changed: %u\r\n", n) : line("\t\t      CDS changed: %u\r\n", n);
}

std::string bad_data(bool csv, BD_E c, std::uint8_t s) {
    const auto kind = static_cast<unsigned>(c);
    const auto second = static_cast<unsigned>(s);
    return csv ? line(";;;;;data error %u,%u\r\n", kind, second) : line("data error %u,%u\r\n", kind, second);
}

std::string valid_bytes(bool csv, std::uint16_t v) {
    return csv ? "" : line("Valid bytes: %u\r\n", static_cast<unsigned>(v));
}

Report report(const std::string& dump, std::int32_t report_type) {
    Report r;
    std::uint16_t lines = 0;
    // The analysis is given only the number of lines, not the dump, so the split must come before
    // it. An overflow ends the report with the error as its single piece.
    switch (split_into_lines(dump.c_str(), &lines)) {
        case kRunRowOverflow:
            r.status = kRunRowOverflow;
            r.text = "ERROR: Input buffer Row overflow\r\n";
            r.pieces = {r.text};
            return r;
        case kRunColOverflow:
            r.status = kRunColOverflow;
            r.text = "ERROR: Input buffer Col overflow\r\n";
            r.pieces = {r.text};
            return r;
        default: break;
    }
    Run state;
    state.csv = report_type == kReportCsv;
    if (state.csv) state.text = "date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n";
    run = &state;
    const char* message = analyse(&kReference, lines);
    run = nullptr;
    r.pieces.push_back(state.text);
    // A stopped analysis keeps what was written so far; the message follows as a second piece, in
    // CSV too.
    if (message != nullptr) r.pieces.push_back(line("Error: %s\r\n", message));
    for (const auto& p : r.pieces) r.text += p;
    r.status = message == nullptr ? kRunOk : kRunStopped;
    r.rows = state.rows;
    r.interval = state.interval;
    return r;
}

}  // namespace mvprot::test::ref
