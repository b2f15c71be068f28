// Console output of the benchmarks plus, at the end, the table that the
// performance targets are judged by: each report run against the memcpy of
// its own report bytes, measured in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace mvprot::bench {

struct RatioRow {
    std::string report;  // benchmark name of the report run, "csv/largest"
    std::string copy;    // benchmark name of its memcpy, "memcpy/csv/largest"
    double target;       // largest ratio allowed, 0 for none
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the ratio table; returns false when a target was missed.
    bool PrintRatios(const std::vector<RatioRow>& rows) const;

private:
    // Fastest seconds per iteration of each benchmark over its repetitions:
    // the least disturbed figure on a machine that others load too.
    std::map<std::string, double> best_;
    std::map<std::string, double> median_;
};

}  // namespace mvprot::bench
