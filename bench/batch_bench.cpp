// Batch conversion of a folder of dumps: all cores against one thread.
// 2,000 typical dumps (about five days of 10-minute rows each, different
// seeds) are written to a temporary folder once; each benchmark converts
// all of them into CSV files, as `mvprot csv -o DIR -j N FILE...` does.
//
//   mvprot_batch_bench [benchmark flags]
// Each batch also runs with a sync per file (as where a file system cannot
// be synced at once): the speed-up of the rounds of one sync is taken
// against it in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/convert/batch.h"
#include "ratio_reporter.h"
#include "support/large_dump.h"

namespace {

constexpr int kFiles = 2000;

struct Folder {
    std::string in, out;
    std::vector<std::string> files;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mvprot-batch-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        in = pattern + "/in";
        out = pattern + "/out";
        std::filesystem::create_directories(in);
        for (int i = 0; i < kFiles; ++i) {
            const std::string dump = mvprot::test::generated_dump6(0x600, static_cast<std::uint32_t>(i + 1));
            const std::string path = in + "/dump" + std::to_string(i) + ".dmp";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (f == nullptr || std::fwrite(dump.data(), 1, dump.size(), f) != dump.size()) std::abort();
            std::fclose(f);
            files.push_back(path);
        }
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(in).parent_path(), ec);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

// One batch of all the files: on `jobs` threads (0: one per core), with
// the outputs synced in rounds or, as the reference, each on its own.
void batch_csv(benchmark::State& state, unsigned jobs, bool sync_each) {
    Folder& f = folder();
    mvprot::cli::BatchOptions o;
    o.command = mvprot::cli::Command::kCsv;
    o.dir = f.out;
    o.inputs = f.files;
    o.sync_each = sync_each;
    o.jobs = jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : jobs;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        if (mvprot::cli::run_batch(o, quiet) != 0) state.SkipWithError("a dump did not convert");
    }
    std::fclose(quiet);
    state.counters["threads"] = o.jobs;
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(kFiles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// The files/s of each batch, and the speed-up of the rounds of one sync over
// a sync per file, on one thread and on all cores, measured in this run.
int main(int argc, char** argv) {
    struct Case {
        const char* name;
        unsigned jobs;
        bool sync_each;
    };
    const Case cases[] = {{"batch/one thread/a sync per file", 1, true},
                          {"batch/one thread", 1, false},
                          {"batch/all cores/a sync per file", 0, true},
                          {"batch/all cores", 0, false}};
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, batch_csv, c.jobs, c.sync_each)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
    mvprot::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* threads : {"one thread", "all cores"}) {
        const double each = reporter.Seconds(std::string("batch/") + threads + "/a sync per file");
        const double rounds = reporter.Seconds(std::string("batch/") + threads);
        if (each <= 0 || rounds <= 0) continue;
        char figures[128];
        std::snprintf(figures, sizeof figures, "%.0f files/s against %.0f files/s", kFiles / rounds, kFiles / each);
        std::printf("%s: %s, %.2f x\n", threads, figures, each / rounds);
        mvprot::bench::record_target(
            std::string("batch of 2,000 typical dumps, files/s, ") + threads + ", vs a sync per file", each / rounds,
            2.0, mvprot::bench::kAtLeast, figures);
    }
    benchmark::Shutdown();
    return 0;
}
