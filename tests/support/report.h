// Runs reports and records decoder callbacks for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UnmanagedWrap/output/of_s.h"

namespace mvprot::test {

struct Report {
    std::int32_t status = -1;
    std::string text;                 // everything the row callback received
    std::vector<std::string> pieces;  // each text the row callback received
    std::int32_t rows = 0;            // GetumRowCount after the run
    std::int32_t interval = 0;        // GetumInterval after the run
};

// One report run of type 0 (CSV), 1 (text) or 3 (pre-check).
Report run_report(const std::string& dump, std::int32_t report_type);

// The lines of a report text, each without its "\r\n".
std::vector<std::string> report_lines(const std::string& text);

// An of_s table whose slots record their calls as readable strings, such
// as "out_pulses(3600,5,3600)" or "out_dr(0.433789)"; text arguments are
// quoted: "out_dev_sn('012345')".
const of_s* recording_table();
std::vector<std::string>& recorded_calls();  // this thread's record; clear it before a walk

// Runs the decoder alone on a dump text with the recording table and
// returns the calls; *message receives the walk's message ("" for none).
std::vector<std::string> decoder_calls(const std::string& dump, std::string* message = nullptr);

// The rule that every pulse record is followed by its rate, checked on a
// list of recorded calls: each out_pulses call directly followed by an
// out_dr call, each out_dr call directly after an out_pulses call.
struct RecordRates {
    std::size_t records = 0;  // out_pulses calls
    std::string fault;        // the first call that breaks the rule, "" when none does
};
RecordRates check_record_rates(const std::vector<std::string>& calls);

}  // namespace mvprot::test
