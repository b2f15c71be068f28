/*
 * Keeps the time per iteration of the benchmarks while their console output goes on as usual, and
 * compares the times afterwards. ReportRuns fills two maps, which Seconds and PrintRatios read, so
 * both are of use only once the benchmarks have run. Ratios with a target are also appended to the
 * targets file through record_target.
 */
#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>

namespace mvprot::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& r : runs) {
        // A run without iterations would divide by zero below.
        if (r.error_occurred || r.iterations == 0) continue;
        const double per_iteration = r.real_accumulated_time / static_cast<double>(r.iterations);
        // The function name leaves out Arg values and other settings, so runs that differ only in
        // these share one entry.
        const std::string& name = r.run_name.function_name;
        if (r.run_type == Run::RT_Aggregate) {
            // Only the aggregates are reported (--benchmark_report_aggregates_only):
            // the median stands in.
            if (r.aggregate_name == "median") median_[name] = per_iteration;
            continue;
        }
        auto it = best_.find(name);
        if (it == best_.end() || per_iteration < it->second) best_[name] = per_iteration;
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::Seconds(const std::string& name) const {
    // The medians count only when no single repetition was reported at all; the two kinds are not
    // mixed.
    const std::map<std::string, double>& times = best_.empty() ? median_ : best_;
    const auto it = times.find(name);
    return it == times.end() ? 0.0 : it->second;
}

void record_target(const std::string& what, double ratio, double target, TargetKind kind, const std::string& figures) {
    const char* path = std::getenv("MVPROT_TARGETS");
    if (path == nullptr || *path == '\0') return;
    // Opened for appending, so that several benchmark programs can add their lines to one file.
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return;
    std::fprintf(f, "%s\t%.2f\t%s %g\t%s\n", what.c_str(), ratio, kind == kAtMost ? "<=" : ">=", target,
                 figures.c_str());
    std::fclose(f);
}

bool RatioReporter::PrintRatios(const std::vector<RatioRow>& rows) const {
    bool all_met = true;
    std::printf("\n%-22s %12s %12s %8s %8s\n", "report run", "run [us]", "memcpy [us]", "ratio", "target");
    const std::map<std::string, double>& times = best_.empty() ? median_ : best_;
    std::printf("(%s seconds per iteration of each benchmark)\n", best_.empty() ? "median" : "fastest repetition's");
    for (const RatioRow& row : rows) {
        const auto run = times.find(row.report);
        const auto copy = times.find(row.copy);
        if (run == times.end() || copy == times.end()) continue;  // filtered out
        const double ratio = run->second / copy->second;
        // A row with target 0 counts as met, so it cannot turn the result false. A run of 30 us
        // against a copy of 2 us gives 15, which still meets a target of 15.
        const bool met = row.target == 0 || ratio <= row.target;
        all_met = all_met && met;
        char target[16] = "-";
        if (row.target != 0) std::snprintf(target, sizeof target, "<= %g", row.target);
        if (row.target != 0) {
            char figures[96];
            std::snprintf(figures, sizeof figures, "%.1f us against %.1f us", run->second * 1e6, copy->second * 1e6);
            record_target(row.what.empty() ? row.report : row.what, ratio, row.target, kAtMost, figures);
        }
        std::printf("%-22s %12.1f %12.1f %8.2f %8s %s\n", row.report.c_str(), run->second * 1e6, copy->second * 1e6,
                    ratio, target,
                    row.target == 0 ? ""
                    : met           ? "met"
                                    : "MISSED");
    }
    std::fflush(stdout);
    return all_met;
}

}  // namespace mvprot::bench
