// A report run allocates nothing once its thread has made its first run:
// the line table, the memory image and the output buffer are set up on the
// first run and reused, every line is formatted into fixed buffers. Counted
// here for the largest dump there is (a dumpline6 listing of 0xFFFF bytes,
// the events that write the most text), every sample and every input of
// the fuzz corpus (faults and overflows included), in all three report
// types. The typed records of a dump are held to the same: after a
// thread's first read_records(), reading the records of any of these dumps
// allocates nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "UnmanagedWrap/output/output.h"
#include "UnmanagedWrap/run/Unmanaged.h"
#include "mvprot/records.h"
#include "run/alloc/counting_allocator.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/large_dump.h"

namespace mvprot::test {
namespace {

// The row callback of these runs allocates nothing either: it keeps the
// length of what it received and its last two characters.
thread_local std::size_t t_received = 0;
thread_local char t_last[2] = {0, 0};
std::int32_t measure(const char* text) {
    const std::size_t n = std::strlen(text);
    t_received += n;
    if (n >= 2) std::memcpy(t_last, text + n - 2, 2);
    return 0;
}

struct Counted {
    std::int32_t status;
    std::size_t allocations;
    std::size_t received;
    bool ends_with_line_end;
};

Counted counted_run(const std::string& dump, std::int32_t type) {
    t_received = 0;
    t_last[0] = t_last[1] = 0;
    Unmanaged run;
    start_counting_allocations();
    const std::int32_t status = run.NativeParseReport(dump.c_str(), measure, type);
    const std::size_t allocations = stop_counting_allocations();
    return {status, allocations, t_received, t_last[0] == '\r' && t_last[1] == '\n'};
}

// 0xFFFF protocol bytes of firmware 7.10 in which every kind of event
// recurs: interval changes, timestamps, pulse records with and without a
// dose rate, out-of-band intervals (of length 0 too), calibration set
// changes, diagnostic blocks, and flag bytes 0xFF, the event with the most
// text per byte, to fill up.
Bytes largest_protocol() {
    const Bytes all_flags = flags(kRateOverflow | kDoseAlarm | kRateAlarm);
    const Bytes round = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42) + count(2047, 29) + oob(60) +
                        count(300) + oob(0) + count(7) + count(3) + cds(1) + count(50) + cds(0) +
                        diagnostic({0x12, 0x34}) + all_flags + all_flags + all_flags + all_flags + count(1000, 3);
    Bytes p;
    while (p.size() + round.size() <= 0xFFFF) p = p + round;
    while (p.size() < 0xFFFF) p.push_back(0xFF);
    return p;
}

// The size field announces 0xFFFF bytes, the most there can be; a shorter
// protocol leaves the listing short of them.
std::string largest_dump(const Bytes& protocol = largest_protocol()) {
    return Dump()
        .version(version_line("7.10Cb03", 0xFFFF))
        .hw("MSP430F149")
        .status("StatC 00")
        .calibration(calibration_710_two_tables())
        .listing6(protocol)
        .text();
}

constexpr std::int32_t kTypes[] = {kReportCsv, kReportText, kReportPreCheck};

TEST(AllocationFreeRun, CountingSeesTheFirstRunOfAThreadSetUpItsAreas) {
    // Without this the zero counts below could come from a counter that
    // never counts.
    std::size_t first = 0;
    std::thread fresh([&] { first = counted_run("", kReportText).allocations; });
    fresh.join();
    EXPECT_GT(first, 0u);
}

TEST(AllocationFreeRun, LargestDumpInEveryReportType) {
    const std::string dump = largest_dump();
    for (const std::int32_t type : kTypes) {
        SCOPED_TRACE("report type " + std::to_string(type));
        counted_run(dump, type);  // the thread's first run may set up its areas
        const Counted c = counted_run(dump, type);
        EXPECT_EQ(c.status, kRunOk);
        EXPECT_EQ(c.allocations, 0u);
        EXPECT_TRUE(c.ends_with_line_end);
        // More than a million characters, the whole protocol, not cut.
        EXPECT_GT(c.received, 1'000'000u);
        EXPECT_LT(c.received, kOutBufSize - 1);
    }
}

TEST(AllocationFreeRun, GeneratedLargestAndTypicalDumpsInEveryReportType) {
    // The realistic 0xFFFF-byte and 0x600-byte dumps of the benchmarks.
    for (const std::string& dump : {largest_dump6(), typical_dump6()}) {
        for (const std::int32_t type : kTypes) {
            SCOPED_TRACE("report type " + std::to_string(type) + ", " + std::to_string(dump.size()) + " bytes");
            counted_run(dump, type);
            const Counted c = counted_run(dump, type);
            EXPECT_EQ(c.status, kRunOk);
            EXPECT_EQ(c.allocations, 0u);
            EXPECT_TRUE(c.ends_with_line_end);
        }
    }
}

TEST(AllocationFreeRun, LongestReportAllFlagBytes) {
    // 0xFFFF flag bytes 0xFF: three event lines of 76 characters in all per
    // protocol byte, the longest report a dump can give.
    const std::string dump = largest_dump(Bytes(0xFFFF, 0xFF));
    for (const std::int32_t type : kTypes) {
        SCOPED_TRACE("report type " + std::to_string(type));
        counted_run(dump, type);
        const Counted c = counted_run(dump, type);
        EXPECT_EQ(c.status, kRunOk);
        EXPECT_EQ(c.allocations, 0u);
        EXPECT_TRUE(c.ends_with_line_end);
        if (type != kReportCsv) {
            EXPECT_GT(c.received, 76u * 0xFFFF);
            EXPECT_LT(c.received, kWorstReportChars);
        }
    }
}

TEST(AllocationFreeRun, EverySampleAndFuzzCorpusInputInEveryReportType) {
    const std::vector<std::filesystem::path> inputs = sample_and_corpus_dumps();
    ASSERT_FALSE(inputs.empty());
    std::vector<std::string> dumps;
    for (const auto& p : inputs) dumps.push_back(read_file(p));
    counted_run(largest_dump(), kReportText);  // set up this thread's areas
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        for (const std::int32_t type : kTypes) {
            const Counted c = counted_run(dumps[i], type);
            EXPECT_EQ(c.allocations, 0u) << inputs[i] << ", report type " << type;
        }
    }
}

TEST(AllocationFreeRun, SecondThreadAfterItsFirstRun) {
    const std::string dump = largest_dump();
    std::size_t allocations = 1;
    std::int32_t status = -1;
    std::thread t([&] {
        counted_run(dump, kReportCsv);
        const Counted c = counted_run(dump, kReportCsv);
        allocations = c.allocations;
        status = c.status;
    });
    t.join();
    EXPECT_EQ(status, kRunOk);
    EXPECT_EQ(allocations, 0u);
}

struct CountedRecords {
    std::int32_t status;
    std::size_t allocations;
    std::size_t intervals;
    std::size_t events;
};

CountedRecords counted_records(const std::string& dump) {
    start_counting_allocations();
    const Records& r = read_records(dump.c_str());
    const std::size_t allocations = stop_counting_allocations();
    return {r.status, allocations, r.intervals.size(), r.events.size()};
}

TEST(AllocationFreeRecords, CountingSeesTheFirstReadOfAThreadSetUpItsRecords) {
    std::size_t first = 0;
    std::thread fresh([&] {
        counted_run("", kReportText);  // the report state first, so that only the records' own count
        first = counted_records("").allocations;
    });
    fresh.join();
    EXPECT_GT(first, 0u);
}

TEST(AllocationFreeRecords, LargestDumpsMostEventsAndALongMessage) {
    counted_records(largest_dump());  // the thread's first read sets up its records
    // 0xFFFF flag bytes 0xFF: three events per protocol byte, the most a
    // dump can hold.
    const CountedRecords most = counted_records(largest_dump(Bytes(0xFFFF, 0xFF)));
    EXPECT_EQ(most.status, kRunOk);
    EXPECT_EQ(most.allocations, 0u);
    EXPECT_GE(most.events, 3u * 0xFFFF);
    // The listing ends early with a line of 120 characters: the walk stops
    // with a message that quotes the line.
    const std::string stopped = largest_dump(Bytes(0x40, 0xFF)) + std::string(120, 'A') + "\r\n";
    const CountedRecords c = counted_records(stopped);
    EXPECT_EQ(c.status, kRunStopped);
    EXPECT_GT(read_records(stopped.c_str())->message.size(), 120u);
    EXPECT_EQ(c.allocations, 0u);
    for (const std::string& dump : {largest_dump(), largest_dump6(), typical_dump6()}) {
        const CountedRecords r = counted_records(dump);
        EXPECT_EQ(r.status, kRunOk);
        EXPECT_EQ(r.allocations, 0u);
        EXPECT_GT(r.intervals, 0u);
    }
}

TEST(AllocationFreeRecords, EverySampleAndFuzzCorpusInput) {
    const std::vector<std::filesystem::path> inputs = sample_and_corpus_dumps();
    ASSERT_FALSE(inputs.empty());
    std::vector<std::string> dumps;
    for (const auto& p : inputs) dumps.push_back(read_file(p));
    counted_records(largest_dump());
    for (std::size_t i = 0; i < dumps.size(); ++i) EXPECT_EQ(counted_records(dumps[i]).allocations, 0u) << inputs[i];
}

}  // namespace
}  // namespace mvprot::test
