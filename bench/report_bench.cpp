// Benchmarks of the report run on generated dumpline6 dumps: the largest
// dump (0xFFFF protocol bytes) and a typical small one, through the CSV,
// text and pre-check runs. Each run is paired with a memcpy of exactly the
// bytes of its report, the reference that the ratios are taken against.
//
//   mvprot_bench [benchmark flags]       runs them and prints the ratio table
//   mvprot_bench --write-dump FILE       writes the largest dump, for timing the tool
//   mvprot_bench --write-small-dump FILE writes the typical small dump
//   mvprot_bench --hit-rates [FILE...]   hit rates of the row text slots on
//                                        the generated dumps and the given ones
//   mvprot_bench --profile csv|text|precheck|count N [largest|typical]
//                                        N runs of the largest (or the typical)
//                                        dump and nothing else, for perf and
//                                        callgrind (bench/instructions.sh)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/mvprotparse.h"
#include "UnmanagedWrap/output/output.h"
#include "UnmanagedWrap/run/Unmanaged.h"
#include "mvprot/report.h"
#include "ratio_reporter.h"
#include "support/large_dump.h"

namespace {

using mvprot::bench::RatioReporter;
using mvprot::bench::RatioRow;

// The counting pre-check: a walk with the counting table, which formats
// nothing; measured against the memcpy of the text report.
constexpr std::int32_t kCounting = -1;

struct Layout {
    const char* name;
    std::int32_t type;
    double target;     // ratio to the memcpy allowed for the largest dump, 0 for none
    const char* what;  // the target's line in make bench's table
};
constexpr Layout kLayouts[] = {
    {"csv", mvprot::kReportCsv, 15.0, "CSV of the largest dump vs memcpy of its bytes"},
    {"text", mvprot::kReportText, 10.0, "text of the largest dump vs memcpy"},
    // PreCheckReport of the report class: the text report, for its counters.
    {"precheck", mvprot::kReportPreCheck, 0.0, ""},
    {"count", kCounting, 4.0, "counting pre-check vs memcpy of the text report"},
};

struct DumpCase {
    const char* name;
    std::string text;
    bool judged;  // the targets are set for the largest dump
};

// The run hands over the whole report in one call; the benchmark measures
// the run, not a copy of its result.
std::size_t g_handed = 0;
std::int32_t measure(const char* text) {
    g_handed += std::strlen(text);
    return 0;
}
std::int32_t ignore(const char*) { return 0; }

// One run of a layout; out of line, so that callgrind can count it alone.
__attribute__((noinline)) std::int32_t one_run(const std::string& dump, std::int32_t type, mvprot::RowCallbackFn cb) {
    if (type == kCounting) return mvprot::run_precheck(dump.c_str()).status;
    mvprot::Unmanaged run;
    return run.NativeParseReport(dump.c_str(), cb, type);
}

std::size_t report_bytes(const std::string& dump, std::int32_t type, std::int32_t* status) {
    g_handed = 0;
    // The counting run is held against the bytes of the text report.
    *status = one_run(dump, type == kCounting ? mvprot::kReportText : type, measure);
    if (type == kCounting) *status = one_run(dump, type, measure);
    return g_handed;
}

void add_rates(benchmark::State& state, std::size_t out_bytes, std::size_t in_bytes) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["report_B/s"] = benchmark::Counter(static_cast<double>(out_bytes) * n, benchmark::Counter::kIsRate,
                                                      benchmark::Counter::kIs1024);
    state.counters["dump_B/s"] =
        benchmark::Counter(static_cast<double>(in_bytes) * n, benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
    state.counters["report_bytes"] = static_cast<double>(out_bytes);
}

void run_report(benchmark::State& state, const std::string* dump, std::int32_t type, std::size_t out_bytes) {
    for (auto _ : state) {
        std::int32_t status = one_run(*dump, type, ignore);
        benchmark::DoNotOptimize(status);
        benchmark::ClobberMemory();
    }
    add_rates(state, out_bytes, dump->size());
}

// The reference: copying the same number of bytes between two buffers as
// large as the output buffer, both touched before the timing.
void copy_bytes(benchmark::State& state, std::size_t out_bytes, std::size_t in_bytes) {
    static const std::unique_ptr<char[]> src = [] {
        std::unique_ptr<char[]> p(new char[mvprot::kOutBufSize]);
        std::memset(p.get(), 'x', mvprot::kOutBufSize);
        return p;
    }();
    static const std::unique_ptr<char[]> dst = [] {
        std::unique_ptr<char[]> p(new char[mvprot::kOutBufSize]);
        std::memset(p.get(), 0, mvprot::kOutBufSize);
        return p;
    }();
    for (auto _ : state) {
        std::memcpy(dst.get(), src.get(), out_bytes);
        benchmark::DoNotOptimize(dst.get());
        benchmark::ClobberMemory();
    }
    add_rates(state, out_bytes, in_bytes);
}

std::string read_file(const char* path) {
    std::string text;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::perror(path);
        return text;
    }
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// The share of the row texts (pulses and interval; rate) taken from the
// row text slots, in one text run and one CSV run of each dump.
int hit_rates(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> dumps = {
        {"generated largest", mvprot::test::largest_dump6()},
        {"generated typical", mvprot::test::typical_dump6()},
    };
    for (int k = 2; k < argc; ++k) dumps.emplace_back(argv[k], read_file(argv[k]));
    std::printf("%-40s %-5s %10s %10s %8s\n", "dump", "run", "lookups", "hits", "rate");
    for (const auto& [name, text] : dumps) {
        for (const Layout& l : kLayouts) {
            if (l.type != mvprot::kReportText && l.type != mvprot::kReportCsv) continue;
            const mvprot::OutputSink& o = mvprot::sink();
            const std::uint64_t lookups = o.row_text_lookups;
            const std::uint64_t hits = o.row_text_hits;
            one_run(text, l.type, ignore);
            const std::uint64_t n = o.row_text_lookups - lookups;
            const std::uint64_t h = o.row_text_hits - hits;
            std::printf("%-40s %-5s %10llu %10llu %7.1f%%\n", name.c_str(), l.name, static_cast<unsigned long long>(n),
                        static_cast<unsigned long long>(h),
                        n == 0 ? 0.0 : 100.0 * static_cast<double>(h) / static_cast<double>(n));
        }
    }
    return 0;
}

bool write_file(const char* path, const std::string& text) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// --profile LAYOUT N [largest|typical]: N runs and nothing else.
int profile(int argc, char** argv) {
    const bool typical = argc == 5 && std::strcmp(argv[4], "typical") == 0;
    if (argc == 5 && !typical && std::strcmp(argv[4], "largest") != 0) return 64;
    const std::string dump = typical ? mvprot::test::typical_dump6() : mvprot::test::largest_dump6();
    for (const Layout& l : kLayouts) {
        if (std::strcmp(argv[2], l.name) != 0) continue;
        const long runs = std::strtol(argv[3], nullptr, 10);
        for (long k = 0; k < runs; ++k) one_run(dump, l.type, ignore);
        return 0;
    }
    return 64;
}

// Registers each run of each dump with its memcpy; false when a dump does
// not decode to its end.
bool register_runs(std::vector<RatioRow>* rows) {
    static const DumpCase cases[] = {
        {"largest", mvprot::test::largest_dump6(), true},
        {"typical", mvprot::test::typical_dump6(), false},
    };
    for (const DumpCase& c : cases) {
        for (const Layout& l : kLayouts) {
            std::int32_t status = -1;
            const std::size_t out = report_bytes(c.text, l.type, &status);
            if (status != mvprot::kRunOk) {
                std::fprintf(stderr, "mvprot_bench: the %s dump gives status %d in the %s run\n", c.name, status,
                             l.name);
                return false;
            }
            const std::string run_name = std::string(l.name) + "/" + c.name;
            const std::string copy_name = "memcpy/" + run_name;
            benchmark::RegisterBenchmark(run_name.c_str(), run_report, &c.text, l.type, out)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(copy_name.c_str(), copy_bytes, out, c.text.size())
                ->Unit(benchmark::kMicrosecond);
            rows->push_back({run_name, copy_name, c.judged ? l.target : 0.0, l.what});
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-dump") == 0)
        return write_file(argv[2], mvprot::test::largest_dump6()) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--write-small-dump") == 0)
        return write_file(argv[2], mvprot::test::typical_dump6()) ? 0 : 1;
    if (argc >= 2 && std::strcmp(argv[1], "--hit-rates") == 0) return hit_rates(argc, argv);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--profile") == 0) return profile(argc, argv);

    std::vector<RatioRow> rows;
    if (!register_runs(&rows)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A missed target is shown in the table, not as a failure of the run.
    (void)reporter.PrintRatios(rows);
    benchmark::Shutdown();
    return 0;
}
