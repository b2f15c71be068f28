// Reports on different threads at the same time: each thread has its own
// line table, memory image, output buffer, counters, message and timestamp
// buffers and result string, so concurrent runs give byte for byte what the
// same runs give one after another.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UnmanagedWrap/api/MyMVNativeWrapper.h"
#include "mvprot/report.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

using UnmanagedWrap::MyMVNativeWrapper;

Dump newest(const Bytes& protocol) { return dump_710(protocol, {.calibration = calibration_710_two_tables()}); }

// A long protocol of the newest firmware: count words of every size,
// timestamps, out-of-band intervals, flag events, interval changes and
// calibration set changes, about 20,000 bytes.
std::string long_full_dump() {
    Bytes p = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0);
    for (int i = 0; i < 6000; ++i) {
        p = p + count(static_cast<std::uint16_t>((i * 37) % 2048), static_cast<std::uint8_t>(i % 5));
        if (i % 97 == 0) p = p + oob(120);
        if (i % 89 == 0) p = p + flags(kRateOverflow | kDoseAlarm | kRateAlarm);
        if (i % 211 == 0) p = p + cds(static_cast<std::uint8_t>((i / 211) % 2));
        if (i % 503 == 0) p = p + interval(static_cast<std::uint8_t>(0x08 + (i / 503) % 4));
        if (i % 1009 == 0) p = p + timestamp6(2022, 2, 3, 4, 5, 6);
    }
    return newest(p).text();
}

// Stops at an unknown event code after a few rows: a formatted message.
std::string stopping_dump() {
    const Bytes p = interval(0x08) + timestamp6(2020, 6, 30, 23, 59, 0) + count(7) + count(900, 3) + Bytes{0xF5, 0x99};
    return newest(p).text("\n");
}

struct Expected {
    std::string dump;
    std::int32_t type;
    Report run;
    std::string api_text;  // ParseReport, or the pre-check's MyStrBuffer
    std::int32_t api_status;
    std::int32_t api_rows, api_interval;
};

Expected compute(const std::string& dump, std::int32_t type) {
    Expected e;
    e.dump = dump;
    e.type = type;
    e.run = run_report(dump, type);
    MyMVNativeWrapper w;
    if (type == 3) {
        e.api_status = w.PreCheckReport(dump);
        e.api_text = MyMVNativeWrapper::MyStrBuffer;
    } else {
        e.api_text = w.ParseReport(dump, type == 1);
        e.api_status = -1;
    }
    e.api_rows = w.GetRowCount();
    e.api_interval = w.GetInterval();
    return e;
}

// Runs one case again and names the first difference, or returns "".
std::string differs(const Expected& e) {
    const Report r = run_report(e.dump, e.type);
    if (r.status != e.run.status) return "status";
    if (r.pieces != e.run.pieces) return "handed-over texts";
    if (r.rows != e.run.rows || r.interval != e.run.interval) return "run counters";
    MyMVNativeWrapper w;
    if (e.type == 3) {
        if (w.PreCheckReport(e.dump) != e.api_status) return "pre-check status";
        if (MyMVNativeWrapper::MyStrBuffer != e.api_text) return "pre-check MyStrBuffer";
    } else {
        const std::string text = w.ParseReport(e.dump, e.type == 1);
        if (text != e.api_text) return "ParseReport text";
        if (MyMVNativeWrapper::MyStrBuffer != text) return "MyStrBuffer";
    }
    if (w.GetRowCount() != e.api_rows || w.GetInterval() != e.api_interval) return "instance counters";
    return "";
}

TEST(Threads, ConcurrentReportsMatchSequentialOnes) {
    const std::string dumps[] = {
        small_complete_dump(),
        long_full_dump(),
        stopping_dump(),
        Dump().version("Version 7.10Cb03 12345 23 01.01.2021 10:00:00 extra").text(),
        Dump().listing5(older_interval(0xF4) + count(60), "012345").text(),
        "",
        std::string(kMaxDumpLines + 1, '\n'),
        std::string(kMaxLineChars + 1, 'x') + "\r\n",
    };
    std::vector<Expected> cases;
    for (const std::string& d : dumps)
        for (std::int32_t type : {0, 1, 3}) cases.push_back(compute(d, type));

    // The cases must differ from each other, or the test would show nothing.
    ASSERT_EQ(cases[0].run.status, 0);
    ASSERT_EQ(cases[3].run.status, 0) << cases[3].run.pieces.back();
    ASSERT_GT(cases[4].run.rows, 1000);
    ASSERT_EQ(cases[6].run.status, 1);
    ASSERT_NE(cases[6].run.pieces.back(), cases[9].run.pieces.back()) << "two different messages";

    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    std::atomic<int> failures{0};
    std::atomic<int> runs{0};
    std::mutex first_mutex;
    std::string first_failure;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t k = 0; k < cases.size(); ++k) {
                    // Every thread walks the cases in its own order.
                    const Expected& e = cases[(k * (2 * t + 1) + round + t) % cases.size()];
                    const std::string what = differs(e);
                    runs.fetch_add(1);
                    if (what.empty()) continue;
                    failures.fetch_add(1);
                    std::lock_guard<std::mutex> lock(first_mutex);
                    if (first_failure.empty())
                        first_failure =
                            what + " of report type " + std::to_string(e.type) + " on thread " + std::to_string(t);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(runs.load(), kThreads * kRounds * static_cast<int>(cases.size()));
    EXPECT_EQ(failures.load(), 0) << "first difference: " << first_failure;
}

}  // namespace
}  // namespace mvprot::test
