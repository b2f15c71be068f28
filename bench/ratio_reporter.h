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
    std::string what;    // its line in the targets file (record_target), the report name when empty
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the ratio table; returns false when a target was missed.
    bool PrintRatios(const std::vector<RatioRow>& rows) const;
    // Seconds per iteration of a benchmark (its fastest repetition, or the
    // median); 0 when it did not run.
    double Seconds(const std::string& name) const;

private:
    // Fastest seconds per iteration of each benchmark over its repetitions:
    // the least disturbed figure on a machine that others load too.
    std::map<std::string, double> best_;
    std::map<std::string, double> median_;
};

// One target of `make bench` in the file that the environment variable
// MVPROT_TARGETS names (nothing without it), for bench/targets.sh to show:
// what was measured, the ratio, the target, whether the ratio must be at
// most (kAtMost) or at least the target, and the figures behind the ratio.
enum TargetKind { kAtMost, kAtLeast };
void record_target(const std::string& what, double ratio, double target, TargetKind kind, const std::string& figures);

}  // namespace mvprot::bench
