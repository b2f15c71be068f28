// The history store at the sizes it is made for:
//   import of the largest dump (about 31,000 intervals) into a new file;
//   import of 1,000 typical dumps of one counter read every week, its
//     memory cleared every 120 days: each dump is the memory since the last
//     clear (10-minute intervals), of which all but the last week are known;
//   export of one million stored intervals as CSV and NDJSON.
// Counters: new intervals per second for imports, rows per second for
// exports, and the file's bytes per stored interval.
//
//   mvprot_history_bench [benchmark flags]
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/history/history_page.h"
#include "mvprot/history.h"
#include "ratio_reporter.h"
#include "support/dump_builder.h"
#include "support/large_dump.h"
#include "support/protocol_events.h"

namespace {

namespace f = mvprot::formats;
namespace h = mvprot::history;
using mvprot::test::Bytes;
using mvprot::test::operator+;

// Owns a new directory under the system's temporary folder and removes it with all its contents at
// the end. A store opened inside has to be gone before that.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mvprot-history-bench-XXXXXX").string();
        // mkdtemp replaces the six X in pattern itself, so path_ can be taken only after the call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Removes a store's file and its two side files, so that the next import starts from nothing;
    // intervals left by the run before would count as known, not added. A missing file is no error
    // for remove, which the first iteration relies on.
    void clear(const std::string& name) const {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file(name) + suffix);
    }

private:
    std::string path_;
};

// A firmware 7.10 dump of counter 23456 from `day` (days since 1 January
// 2015) for `days` days of 10-minute intervals. The pulses depend only on
// the time, so overlapping dumps agree on every interval they share.
std::string window_dump(int day, int days) {
    namespace t = mvprot::test;
    const std::int64_t start = 1420070400 + 86400LL * day;
    std::tm tm{};
    const time_t clock = static_cast<time_t>(start);
    gmtime_r(&clock, &tm);
    // tm counts years from 1900 and months from 0. start is a midnight, hence the zeros for hour,
    // minute and second. The counts that follow carry no time of their own.
    Bytes p = t::interval(0x08) + t::timestamp6(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0);
    for (int k = 0; k < days * 144; ++k) {
        // slot numbers the 10-minute steps since the beginning of 2015; with k alone, overlapping
        // dumps would disagree. Day 7 with k = 3 gives 7 * 144 + 3 = 1011, and the count is 150 +
        // (1011 * 7919) % 200 = 150 + 109 = 259. Counts stay within 150 to 349.
        const std::int64_t slot = (start - 1420070400) / 600 + k;
        const Bytes w = t::count(static_cast<std::uint16_t>(150 + (slot * 7919) % 200));
        p.insert(p.end(), w.begin(), w.end());
    }
    t::Sections710 sections;
    sections.serial = "23456";
    return t::dump_710(p, sections).text();
}

// Adds the "-wal" file to the main one, because the imports ask while their store is still open
// and part of the data may be there. A missing file sets ec and adds nothing.
double file_bytes(const std::string& path) {
    std::error_code ec;
    double n = 0;
    for (const char* suffix : {"", "-wal"}) {
        const auto size = std::filesystem::file_size(path + suffix, ec);
        if (!ec) n += static_cast<double>(size);
    }
    return n;
}

void BM_ImportLargestDump(benchmark::State& state) {
    TempFolder dir;
    const std::string dump = mvprot::test::largest_dump6();
    std::uint64_t added = 0;
    double bytes_per_interval = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dir.clear("largest.db");
        state.ResumeTiming();
        // Opening is part of the timed import, and so is closing: s is destroyed at the end of the
        // loop body, after the timer has been resumed.
        h::Store s = h::Store::open(dir.file("largest.db"), h::OpenMode::kCreate);
        const h::ImportResult r = s.add("largest.dmp", dump, 0);
        added += r.intervals.added;
        state.PauseTiming();
        bytes_per_interval = file_bytes(dir.file("largest.db")) / static_cast<double>(r.intervals.added);
        state.ResumeTiming();
    }
    state.counters["new_intervals/s"] = benchmark::Counter(static_cast<double>(added), benchmark::Counter::kIsRate);
    state.counters["bytes/interval"] = bytes_per_interval;
}
BENCHMARK(BM_ImportLargestDump)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportTypicalDumps(benchmark::State& state) {
    TempFolder dir;
    const int dumps = static_cast<int>(state.range(0));
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(dumps));
    for (int k = 0; k < dumps; ++k) {
        const int day = 7 * (k + 1);
        // The last multiple of 120 before day. Day 119 gives 0 and a dump of 119 days; day 126
        // gives 120 and a dump of 6 days. The - 1 matters at day 840: it yields 720 and a full 120
        // days, where 840 would leave an empty dump.
        const int cleared = (day - 1) / 120 * 120;
        texts.push_back(window_dump(cleared, day - cleared));
    }
    std::uint64_t added = 0, known = 0;
    double bytes_per_interval = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dir.clear("typical.db");
        state.ResumeTiming();
        h::Store s = h::Store::open(dir.file("typical.db"), h::OpenMode::kCreate);
        // Starts again with each new file, since the size divided by it is that of one file; added
        // and known run on over the iterations.
        std::uint64_t stored = 0;
        for (int k = 0; k < dumps; ++k) {
            const h::ImportResult r = s.add(std::to_string(k) + ".dmp", texts[k], 0);
            added += r.intervals.added;
            known += r.intervals.known;
            stored += r.intervals.added;
        }
        state.PauseTiming();
        bytes_per_interval = file_bytes(dir.file("typical.db")) / static_cast<double>(stored);
        state.ResumeTiming();
    }
    state.counters["new_intervals/s"] = benchmark::Counter(static_cast<double>(added), benchmark::Counter::kIsRate);
    state.counters["known_intervals/s"] = benchmark::Counter(static_cast<double>(known), benchmark::Counter::kIsRate);
    state.counters["dumps/s"] = benchmark::Counter(static_cast<double>(dumps) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["bytes/interval"] = bytes_per_interval;
}
// main divides 500 by the seconds of one iteration, so a new Arg here or in the grouped benchmark
// needs the same change there. A second Arg would share this function's entry in RatioReporter,
// which keys its times by function name.
BENCHMARK(BM_ImportTypicalDumps)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same dumps in groups of 64, each group one transaction with one sync
// (Store::begin_group), as `mvprot history add` imports many files.
void BM_ImportTypicalDumpsGrouped(benchmark::State& state) {
    TempFolder dir;
    const int dumps = static_cast<int>(state.range(0));
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(dumps));
    // Five days from every second day on: dump 0 holds days 0 to 4 and dump 1 days 2 to 6, so each
    // dump after the first brings 2 * 144 = 288 new intervals.
    for (int k = 0; k < dumps; ++k) texts.push_back(window_dump(2 * k, 5));
    std::uint64_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dir.clear("grouped.db");
        state.ResumeTiming();
        h::Store s = h::Store::open(dir.file("grouped.db"), h::OpenMode::kCreate);
        for (int k = 0; k < dumps; ++k) {
            if (k % 64 == 0) s.begin_group();
            added += s.add(std::to_string(k) + ".dmp", texts[k], 0).intervals.added;
            // 500 dumps make seven full groups and a last one of 52 (448 to 499), which only the
            // test for dumps - 1 commits. For a multiple of 64 both tests hold at the same k, and
            // the group is still committed once.
            if (k % 64 == 63 || k == dumps - 1) s.commit_group();
        }
    }
    state.counters["new_intervals/s"] = benchmark::Counter(static_cast<double>(added), benchmark::Counter::kIsRate);
    state.counters["dumps/s"] = benchmark::Counter(static_cast<double>(dumps) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportTypicalDumpsGrouped)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A store made once, in a folder of its own: `fill` adds its dumps and
// returns the intervals they stored.
class BuiltStore {
public:
    template <class Fill>
    BuiltStore(const char* name, Fill fill) : path_(dir_.file(name)) {
        h::Store s = h::Store::open(path_, h::OpenMode::kCreate);
        stored_ = fill(s);
    }
    const std::string& path() const { return path_; }
    std::uint64_t stored() const { return stored_; }

private:
    // Has to stand before path_, which is initialised from it: members are initialised in the
    // order of their declaration.
    TempFolder dir_;
    std::string path_;
    std::uint64_t stored_ = 0;
};

// A store of one million intervals: 58 dumps of 120 days each (17,280
// intervals, the most a dump of 10-minute intervals holds in 35,000 bytes).
BuiltStore& million() {
    // Built on the first call and kept until the process ends. The dumps follow one another
    // without overlap, so each adds its full 17,280 intervals: 57 make 984,960, still under the
    // limit, and the 58th brings 1,002,240.
    static BuiltStore m("million.db", [](h::Store& s) {
        std::uint64_t stored = 0;
        for (int k = 0; stored < 1000000; ++k)
            stored += s.add(std::to_string(k) + ".dmp", window_dump(120 * k, 120), 0).intervals.added;
        return stored;
    });
    return m;
}

// Accepts and drops the output, so an export's time is that of reading and formatting the rows.
// Returning true keeps the writer from seeing a failed write.
class NullSink : public f::ByteSink {
public:
    bool write(const char*, std::size_t size) override {
        bytes += size;
        return true;
    }
    std::uint64_t bytes = 0;
};

void BM_ExportMillion(benchmark::State& state) {
    BuiltStore& m = million();
    const f::Format format = state.range(0) == 0 ? f::Format::kCsv : f::Format::kNdjson;
    h::Store s = h::Store::open(m.path(), h::OpenMode::kExisting);
    std::uint64_t rows = 0;
    for (auto _ : state) {
        NullSink sink;
        f::ExportWriter w(sink, format, f::Rows::kIntervals);
        s.export_rows({}, w);
        if (!w.finish()) std::abort();
        rows += w.rows_written();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["stored"] = static_cast<double>(m.stored());
    state.counters["bytes/interval"] = file_bytes(m.path()) / static_cast<double>(m.stored());
    state.SetLabel(format == f::Format::kCsv ? "csv" : "ndjson");
}
BENCHMARK(BM_ExportMillion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same store on a PostgreSQL server over loopback, when
// MVPROT_BENCH_SERVER names one (a URI; its password from ~/.pgpass or
// PGPASSFILE): the history in the schema mvprot_bench, dropped before each
// run.
const char* server_uri() { return std::getenv("MVPROT_BENCH_SERVER"); }

// Needs a server URI that is not null, which holds because its callers are registered only when
// the variable is set. The empty notice processor keeps the server's notices, such as the one for
// a schema that does not exist, off stderr, where libpq prints them by default.
void drop_bench_schema() {
    PGconn* c = PQconnectdb(server_uri());
    if (PQstatus(c) != CONNECTION_OK) std::abort();
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    PQclear(PQexec(c, "DROP SCHEMA IF EXISTS mvprot_bench CASCADE"));
    PQfinish(c);
}

void BM_ServerImportLargestDump(benchmark::State& state) {
    const std::string dump = mvprot::test::largest_dump6();
    // The same name as in drop_bench_schema: with another, the history of one iteration would
    // still be there for the next.
    h::Store::set_server_schema("mvprot_bench");
    std::uint64_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drop_bench_schema();
        state.ResumeTiming();
        h::Store s = h::Store::open(server_uri(), h::OpenMode::kCreate);
        added += s.add("largest.dmp", dump, 0).intervals.added;
    }
    state.counters["new_intervals/s"] = benchmark::Counter(static_cast<double>(added), benchmark::Counter::kIsRate);
}

void BM_ServerImportTypicalDumps(benchmark::State& state) {
    const int dumps = static_cast<int>(state.range(0));
    std::vector<std::string> texts;
    for (int k = 0; k < dumps; ++k) {
        const int day = 7 * (k + 1);
        const int cleared = (day - 1) / 120 * 120;
        texts.push_back(window_dump(cleared, day - cleared));
    }
    h::Store::set_server_schema("mvprot_bench");
    std::uint64_t added = 0, known = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drop_bench_schema();
        state.ResumeTiming();
        h::Store s = h::Store::open(server_uri(), h::OpenMode::kCreate);
        for (int k = 0; k < dumps; ++k) {
            const h::ImportResult r = s.add(std::to_string(k) + ".dmp", texts[static_cast<std::size_t>(k)], 0);
            added += r.intervals.added;
            known += r.intervals.known;
        }
    }
    state.counters["new_intervals/s"] = benchmark::Counter(static_cast<double>(added), benchmark::Counter::kIsRate);
    state.counters["known_intervals/s"] = benchmark::Counter(static_cast<double>(known), benchmark::Counter::kIsRate);
}

void BM_ServerExportMillion(benchmark::State& state) {
    h::Store::set_server_schema("mvprot_bench");
    // The library may call this function several times with growing iteration counts; the static
    // fills the schema in the first call only. Nothing may drop the schema after that, as it would
    // not be filled again.
    static const std::uint64_t stored = [] {
        drop_bench_schema();
        h::Store s = h::Store::open(server_uri(), h::OpenMode::kCreate);
        std::uint64_t n = 0;
        for (int k = 0; n < 1000000; ++k)
            n += s.add(std::to_string(k) + ".dmp", window_dump(120 * k, 120), 0).intervals.added;
        return n;
    }();
    h::Store s = h::Store::open(server_uri(), h::OpenMode::kExisting);
    std::uint64_t rows = 0;
    for (auto _ : state) {
        NullSink sink;
        f::ExportWriter w(sink, f::Format::kCsv, f::Rows::kIntervals);
        s.export_rows({}, w);
        if (!w.finish()) std::abort();
        rows += w.rows_written();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["stored"] = static_cast<double>(stored);
}

// The initialiser registers the server benchmarks at start-up, and only when the variable is set;
// BENCHMARK would register them in any case and they would meet a null URI.
const bool kServerBenchmarks = [] {
    if (server_uri() == nullptr) return false;
    benchmark::RegisterBenchmark("BM_ServerImportLargestDump", BM_ServerImportLargestDump)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_ServerImportTypicalDumps", BM_ServerImportTypicalDumps)
        ->Arg(200)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    // Has to stay after the two imports: benchmarks run in the order of registration by default,
    // and each import drops the schema that this one fills once and keeps.
    benchmark::RegisterBenchmark("BM_ServerExportMillion", BM_ServerExportMillion)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

// Five years of 10-minute intervals of one counter (1,826 days, 262,944
// intervals, in 16 dumps), and its page as `mvprot history html` makes it.
void BM_HistoryPageFiveYears(benchmark::State& state) {
    static BuiltStore five("five.db", [](h::Store& s) {
        std::uint64_t stored = 0;
        // The dumps start at days 0, 120 and so on to 1800; the last is cut to min(120, 1826 -
        // 1800) = 26 days.
        for (int day = 0; day < 1826; day += 120)
            stored +=
                s.add(std::to_string(day) + ".dmp", window_dump(day, std::min(120, 1826 - day)), 0).intervals.added;
        return stored;
    });
    std::size_t bytes = 0;
    for (auto _ : state) {
        h::Store s = h::Store::open(five.path(), h::OpenMode::kExisting);
        const h::MergedHistory m = s.load({});
        const std::string page = mvprot::cli::history::history_page(m, "five.db");
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["intervals"] = static_cast<double>(five.stored());
    state.counters["page_bytes"] = static_cast<double>(bytes);
    state.counters["bytes/interval"] =
        static_cast<double>(std::filesystem::file_size(five.path())) / static_cast<double>(five.stored());
}
BENCHMARK(BM_HistoryPageFiveYears)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// --write-window-dumps DIR N: N overlapping typical dumps as DIR/0.dmp ...,
// for timing `mvprot history add` as a whole process (bench/targets.sh).
int main(int argc, char** argv) {
    // Checked before benchmark::Initialize, as these arguments would otherwise be reported as
    // unrecognised. The folder must exist, since fopen makes none.
    if (argc == 4 && std::string(argv[1]) == "--write-window-dumps") {
        const int n = std::atoi(argv[3]);
        for (int k = 0; k < n; ++k) {
            std::FILE* f = std::fopen((std::string(argv[2]) + "/" + std::to_string(k) + ".dmp").c_str(), "wb");
            if (f == nullptr) return 1;
            const std::string text = window_dump(2 * k, 5);
            const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            // fclose comes first in the test, so the file is closed even after a short write, and
            // its own failure counts too: buffered bytes may be written only there.
            if (std::fclose(f) != 0 || !ok) return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
    mvprot::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The groups against a transaction per dump, in this run.
    const double each = reporter.Seconds("BM_ImportTypicalDumps");
    const double grouped = reporter.Seconds("BM_ImportTypicalDumpsGrouped");
    // Seconds gives 0 for a benchmark that the flags filtered out; there is then nothing to
    // compare, and no division by zero.
    if (each > 0 && grouped > 0) {
        char figures[128];
        // One iteration takes in 500 dumps: 10 s for the single transactions and 2.5 s for the
        // groups print 200 dumps/s against 50 dumps/s, and 4.00 x below.
        std::snprintf(figures, sizeof figures, "%.0f dumps/s against %.0f dumps/s", 500 / grouped, 500 / each);
        std::printf("history add of 500 overlapping dumps: %s, %.2f x\n", figures, each / grouped);
        mvprot::bench::record_target("history add of 500 overlapping dumps, dumps/s, vs a transaction per dump",
                                     each / grouped, 3.0, mvprot::bench::kAtLeast, figures);
    }
    benchmark::Shutdown();
    return 0;
}
