// The counting table: a walk that formats nothing must leave the same
// status, rows and interval as the pre-check run that writes the whole text
// report, on every sample, every fuzz corpus input and generated dumps, and
// it must not write a byte of report text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/mvprotparse.h"
#include "UnmanagedWrap/output/output.h"
#include "UnmanagedWrap/run/Unmanaged.h"
#include "mvprot/report.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/large_dump.h"
#include "support/report.h"
#include "support/tool_process.h"

namespace mvprot {
namespace {

struct Counts {
    std::int32_t status = -1;
    std::int32_t rows = 0;
    std::int32_t interval = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "status " << c.status << ", rows " << c.rows << ", interval " << c.interval;
}

// The pre-check without its text (run_precheck, the counting table); the
// output buffer is filled with junk and the counters are left over from
// another run first: the junk must stay, the counters start again.
Counts counting_run(const std::string& dump) {
    OutputSink& o = sink();
    std::memset(o.cTmpOutArr, '#', 4096);
    o.TmpOutIndex = 0;
    o.ncheckedRowCount = 12345;
    o.ncheckedInterval = 678;
    const PreCheck p = run_precheck(dump.c_str());
    const Counts c{p.status, p.rows, p.interval};
    EXPECT_EQ(o.ncheckedRowCount, p.rows);
    EXPECT_EQ(o.ncheckedInterval, p.interval);
    EXPECT_EQ(o.TmpOutIndex, 0u) << "the counting walk appended text";
    for (int k = 0; k < 4096; ++k)
        if (o.cTmpOutArr[k] != '#') {
            ADD_FAILURE() << "the counting walk wrote into the output buffer at " << k;
            break;
        }
    return c;
}

Counts formatted_precheck(const std::string& dump) {
    const test::Report r = test::run_report(dump, kReportPreCheck);
    return {r.status, r.rows, r.interval};
}

void expect_same_counts(const std::string& name, const std::string& dump) {
    EXPECT_EQ(counting_run(dump), formatted_precheck(dump)) << name;
}

int each_dump_in(const std::filesystem::path& dir) {
    const std::vector<std::filesystem::path> dumps = test::dump_files_in(dir);
    for (const auto& p : dumps) expect_same_counts(p.filename().string(), test::read_file(p.string()));
    return static_cast<int>(dumps.size());
}

TEST(CountingTable, SameCountsAsThePreCheckOnEverySampleAndCorpusInput) {
    const std::filesystem::path source(MVPROT_SOURCE_DIR);
    EXPECT_GT(each_dump_in(source / "samples"), 0) << "no samples/*.dmp found";
    EXPECT_GT(each_dump_in(source / "fuzz" / "corpus"), 100) << "the fuzz corpus is missing";
}

TEST(CountingTable, SameCountsAsThePreCheckOnGeneratedDumps) {
    const Counts largest = counting_run(test::largest_dump6());
    EXPECT_EQ(largest, formatted_precheck(test::largest_dump6()));
    EXPECT_EQ(largest.status, kRunOk);
    EXPECT_GT(largest.rows, 30000);
    EXPECT_GT(largest.interval, 0);
    expect_same_counts("typical dump", test::typical_dump6());
    std::mt19937 r(29);
    for (int k = 0; k < 40; ++k) {
        const auto size = static_cast<std::uint16_t>(7 + r() % 4000);
        expect_same_counts("dump of " + std::to_string(size) + " bytes, seed " + std::to_string(k),
                           test::generated_dump6(size, static_cast<std::uint32_t>(k)));
    }
}

TEST(CountingTable, SameCountsOnStopsAndOverflows) {
    using test::Bytes;
    using test::Dump;
    using test::operator+;
    const Bytes rows = test::older_interval(0xF3) + test::count(600) + test::count(1500, 1) + test::count(7);
    const struct {
        const char* name;
        std::string dump;
    } cases[] = {
        {"older firmware", Dump().version("Version 5.36").listing5(rows).text()},
        {"stopped by an unknown event", Dump().version("Version 5.36").listing5(rows + Bytes{0xF7}).text()},
        {"older firmware: seven-day interval as the last event",
         Dump().version("Version 5.36").listing5(rows + Bytes{0xF0}).text()},
        {"protocol stopped: interval code 0 on 7.10",
         test::dump_710(test::interval(0x08) + test::count(42) + test::protocol_stop()).text()},
        {"empty dump", ""},
        {"too many lines", std::string(3000, '\n')},
        {"a line too long", std::string(200, 'x') + "\n"},
    };
    for (const auto& c : cases) expect_same_counts(c.name, c.dump);
}

// mvprot check prints the counts of the pre-check that formats nothing:
// they must be those of the formatted pre-check, on generated dumps and on
// corpus inputs that stop, overflow or carry no rate.
TEST(CountingTable, TheToolsCheckLineHasTheFormattedPreChecksCounts) {
    std::vector<std::string> dumps = {test::largest_dump6(), test::typical_dump6(), test::generated_dump6(0x2345, 5),
                                      ""};
    const std::filesystem::path corpus = std::filesystem::path(MVPROT_SOURCE_DIR) / "fuzz" / "corpus";
    for (const char* name :
         {"seed-fault-checksum.dmp", "seed-fault-too-many-lines.dmp", "seed-fault-line-too-long.dmp",
          "seed-fw710-saturated-tube.dmp", "seed-fw550-full-memory.dmp", "seed-fw710-two-tables.dmp"})
        dumps.push_back(test::read_file((corpus / name).string()));
    for (const std::string& dump : dumps) {
        const Counts want = formatted_precheck(dump);
        char line[96];
        std::snprintf(line, sizeof line, "{\"status\": %d, \"rows\": %d, \"interval\": %d}\n", want.status, want.rows,
                      want.interval);
        const test::ToolRun r = test::run_tool(MVPROT_TOOL, {"check", "-"}, dump);
        EXPECT_EQ(r.out, line) << dump.substr(0, 60);
    }
}

}  // namespace
}  // namespace mvprot
