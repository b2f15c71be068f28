// Batch conversion of a folder of dumps: all cores against one thread.
// 2,000 typical dumps (about five days of 10-minute rows each, different
// seeds) are written to a temporary folder once; each benchmark converts
// all of them into CSV files, as `mvprot csv -o DIR -j N FILE...` does.
//
//   mvprot_batch_bench [benchmark flags]
// The "files/s" counter of the two rows gives the speed-up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/batch.h"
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

void BM_BatchCsv(benchmark::State& state) {
    Folder& f = folder();
    mvprot::cli::BatchOptions o;
    o.command = mvprot::cli::Command::kCsv;
    o.dir = f.out;
    o.inputs = f.files;
    o.jobs =
        state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : static_cast<unsigned>(state.range(0));
    std::FILE* quiet = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        if (mvprot::cli::run_batch(o, quiet) != 0) state.SkipWithError("a dump did not convert");
    }
    std::fclose(quiet);
    state.counters["threads"] = o.jobs;
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(kFiles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Arg 1: one thread; Arg 0: as many threads as the machine has cores.
BENCHMARK(BM_BatchCsv)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
