/*
 * Runs the report and the decoder in this process and turns what they emit into plain data for
 * tests. A report run hands its text to collect, which finds its Report through the current
 * RunBinding. A decoder walk calls the slots of kRecording, which append one string per call to
 * the thread's list. check_record_rates runs nothing and only reads such a list.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/run/binding.h"

namespace mvprot::test {

namespace {

// Receives only the text, with no context argument, so it works only while run_report holds its
// binding.
std::int32_t collect(const char* text) {
    RunBinding<Report>::current().pieces.push_back(text);
    return 0;
}

// One list per thread; recording only appends, so calls of an earlier walk stay until someone
// clears them.
thread_local std::vector<std::string> calls;

void rec(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void rec(const char* fmt, ...) {
    // A longer record is cut to 511 characters.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    calls.emplace_back(buf);
}

// Initialised by position: the order must be that of the members of of_s. Two swapped slots of the
// same signature would still compile and record each other's names.
const of_s kRecording = {
    [](const char* v) { rec("out_sw_version('%s')", v); },
    [](BD_E c, std::uint8_t s) { rec("out_bad_data(%d,%u)", static_cast<int>(c), unsigned{s}); },
    [](const char* i) { rec("out_dump_info('%s')", i); },
    [](const char* v) { rec("out_dev_fw_version('%s')", v); },
    [](const char* t) { rec("out_dev_fw_tube('%s')", t); },
    [](const char* t) { rec("out_dev_type('%s')", t); },
    [](const char* f) { rec("out_dev_ff('%s')", f); },
    [](const char* sn) { rec("out_dev_sn('%s')", sn); },
    [](const char* d) { rec("out_dump_date('%s')", d); },
    [](const char* t) { rec("out_dump_time('%s')", t); },
    [](const char* v) { rec("out_dev_hw_info('%s')", v); },
    [](const char* v) { rec("out_dev_statc('%s')", v); },
    [](const char* t) { rec("out_dev_cal_tube('%s')", t); },
    [](std::uint16_t v) { rec("out_valid_bytes(%u)", unsigned{v}); },
    [] { rec("out_dr_ov()"); },
    [] { rec("out_d_alarm()"); },
    [] { rec("out_dr_alarm()"); },
    [](std::int64_t ts, std::uint32_t d) { rec("out_oob_pi(%lld,%u)", static_cast<long long>(ts), d); },
    [](std::uint32_t d) { rec("out_new_pi(%u)", d); },
    [](std::int64_t ts) { rec("out_ts(%lld)", static_cast<long long>(ts)); },
    [](std::uint8_t cds) { rec("out_cds_changed(%u)", unsigned{cds}); },
    [](std::int64_t ts, std::uint64_t p, std::uint32_t d) {
        rec("out_pulses(%lld,%llu,%u)", static_cast<long long>(ts), static_cast<unsigned long long>(p), d);
    },
    [](float dr) { rec("out_dr(%.9g)", static_cast<double>(dr)); },
};

}  // namespace

Report run_report(const std::string& dump, std::int32_t report_type) {
    Report r;
    Unmanaged run;
    {
        // The inner block limits the binding to the run itself; collect needs it there.
        const RunBinding<Report> bound(r);
        r.status = run.NativeParseReport(dump.c_str(), collect, report_type);
    }
    for (const auto& p : r.pieces) r.text += p;
    r.rows = run.GetumRowCount();
    r.interval = run.GetumInterval();
    return r;
}

std::vector<std::string> report_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        // "a\r\n\r\nb" gives "a", "" and "b": an empty line is kept, a last line without an ending
        // too. A final "\r\n" adds no extra line, since start then equals the size.
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

const of_s* recording_table() { return &kRecording; }
std::vector<std::string>& recorded_calls() { return calls; }

std::vector<std::string> decoder_calls(const std::string& dump, std::string* message) {
    calls.clear();
    const RunResult r = run_dump(dump.c_str(), *recording_table());
    // On overflow the calls recorded so far are not returned, only the fixed message.
    if (r.status == kRunRowOverflow || r.status == kRunColOverflow) {
        if (message != nullptr) *message = "line table overflow";
        return {};
    }
    if (message != nullptr) *message = r.message != nullptr ? r.message : "";
    return calls;
}

RecordRates check_record_rates(const std::vector<std::string>& calls) {
    // The prefixes include the parenthesis, so "out_dr(" does not match out_dr_ov() or
    // out_dr_alarm().
    const auto is = [&calls](std::size_t i, const char* prefix) { return calls[i].rfind(prefix, 0) == 0; };
    RecordRates r;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (is(i, "out_pulses(")) {
            ++r.records;
            if (i + 1 == calls.size() || !is(i + 1, "out_dr("))
                r.fault = "call " + std::to_string(i) + ", " + calls[i] + ", is not followed by its out_dr";
        } else if (is(i, "out_dr(") && (i == 0 || !is(i - 1, "out_pulses("))) {
            r.fault = "call " + std::to_string(i) + ", " + calls[i] + ", follows no out_pulses";
        }
        // Stops at the first fault, so records counts only up to there: pulses, dr, dr gives
        // records 1 and a fault at call 2.
        if (!r.fault.empty()) return r;
    }
    return r;
}

}  // namespace mvprot::test
