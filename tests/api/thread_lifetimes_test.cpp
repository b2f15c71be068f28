// Threads that come and go, as a host's thread pool makes them: each thread's
// first report allocates its report state, its end frees it, and nothing of
// a thread that ended is touched again. A thousand thread lifetimes, eight at
// a time: some threads make one report only, some all three in one of their
// orders, some read the typed records too; every result equals the same one
// made on the main thread, and once all threads are gone no block of
// theirs is left (on Linux also checked by AddressSanitizer, on Windows under
// Wine with threads of both kinds: the C++ runtime's and CreateThread's).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "UnmanagedWrap/api/MyMVNativeWrapper.h"
#include "UnmanagedWrap/util/thread_exit.h"
#include "mvprot/records.h"
#include "support/dump_builder.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace mvprot::test {
namespace {

using UnmanagedWrap::MyMVNativeWrapper;

constexpr int kLifetimes = 1000;
constexpr int kAtOnce = 8;

// A dump of the newest firmware with a few hundred rows and an error at its
// end, so that every part of the report state is used: line table, memory
// image, output buffer, message buffer, timestamp text.
std::string sample_dump() {
    Bytes p = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0);
    for (int i = 0; i < 300; ++i) p = p + count(static_cast<std::uint16_t>((i * 53) % 2000));
    p = p + Bytes{0xF5, 0x99};  // an unknown event code
    return dump_710(p, {.calibration = calibration_710_two_tables()}).text();
}

// What the main thread's run gives, for every kind of work a thread does.
struct Expected {
    std::string text, csv;
    std::int32_t status = 0, rows = 0, interval = 0;
    std::size_t intervals = 0, events = 0;
    std::uint64_t pulses = 0;
};

std::uint64_t pulses_of(const Records& r) {
    std::uint64_t sum = 0;
    for (const Interval& i : r.intervals) sum += i.pulses;
    return sum;
}

Expected expected_of(const std::string& dump) {
    MyMVNativeWrapper w;
    Expected e;
    e.text = w.ParseReport(dump, true);
    e.csv = w.ParseReport(dump, false);
    e.status = w.PreCheckReport(dump);
    e.rows = w.GetRowCount();
    e.interval = w.GetInterval();
    const Records& r = read_records(dump.c_str());
    e.intervals = r.intervals.size();
    e.events = r.events.size();
    e.pulses = pulses_of(r);
    return e;
}

// One piece of a thread's work; false when its result differs from the
// main thread's.
enum class Work { kText, kCsv, kPreCheck, kRecords };

bool matches(Work work, const std::string& dump, const Expected& e) {
    MyMVNativeWrapper w;
    switch (work) {
        case Work::kText: return w.ParseReport(dump, true) == e.text;
        case Work::kCsv: return w.ParseReport(dump, false) == e.csv;
        case Work::kPreCheck:
            return w.PreCheckReport(dump) == e.status && w.GetRowCount() == e.rows && w.GetInterval() == e.interval;
        case Work::kRecords: {
            const Records& r = read_records(dump.c_str());
            return r.status == e.status && r.intervals.size() == e.intervals && r.events.size() == e.events &&
                   pulses_of(r) == e.pulses;
        }
    }
    return false;
}

// What the threads do, taken in turn: one report of each kind alone, the
// three reports in each of their six orders, and records between reports.
const std::vector<std::vector<Work>>& plans() {
    using enum Work;
    static const std::vector<std::vector<Work>> all = {
        {kText},
        {kCsv},
        {kPreCheck},
        {kRecords},
        {kText, kCsv, kPreCheck},
        {kText, kPreCheck, kCsv},
        {kCsv, kText, kPreCheck},
        {kCsv, kPreCheck, kText},
        {kPreCheck, kText, kCsv},
        {kPreCheck, kCsv, kText},
        {kRecords, kCsv, kRecords, kText},
        {kPreCheck, kRecords, kPreCheck},
    };
    return all;
}

// Starts one thread for each body and waits for all of them to end.
using Starter = std::function<void(const std::vector<std::function<void()>>&)>;

void std_threads(const std::vector<std::function<void()>>& bodies) {
    std::vector<std::thread> threads;
    for (const auto& b : bodies) threads.emplace_back(b);
    for (auto& t : threads) t.join();
}

#if defined(_WIN32)
DWORD WINAPI run_body(LPVOID p) {
    (*static_cast<const std::function<void()>*>(p))();
    return 0;
}

void windows_threads(const std::vector<std::function<void()>>& bodies) {
    std::vector<HANDLE> threads;
    for (const auto& b : bodies) {
        HANDLE h = CreateThread(nullptr, 0, run_body, const_cast<std::function<void()>*>(&b), 0, nullptr);
        ASSERT_NE(h, nullptr);
        threads.push_back(h);
    }
    for (HANDLE h : threads) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
}
#endif

void lifetimes(const Starter& start) {
    const std::string dump = sample_dump();
    const Expected expected = expected_of(dump);
    ASSERT_EQ(expected.status, 1) << "the dump ends with a message";
    ASSERT_GT(expected.rows, 250);
    ASSERT_GT(expected.intervals, 250u);
    const std::size_t before = live_thread_blocks();

    std::atomic<int> wrong{0};
    for (int wave = 0; wave < kLifetimes / kAtOnce; ++wave) {
        std::vector<std::function<void()>> bodies;
        for (int k = 0; k < kAtOnce; ++k) {
            const std::vector<Work>& plan = plans()[static_cast<std::size_t>(wave * kAtOnce + k) % plans().size()];
            bodies.emplace_back([&, plan] {
                for (Work work : plan)
                    if (!matches(work, dump, expected)) ++wrong;
            });
        }
        start(bodies);
        ASSERT_EQ(live_thread_blocks(), before) << "wave " << wave << ": the ended threads' report state is freed";
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ThreadLifetimes, ThreadsOfTheCppRuntime) { lifetimes(std_threads); }

TEST(ThreadLifetimes, ThreadsOfTheSystemsOwnCall) {
#if defined(_WIN32)
    lifetimes(windows_threads);
#else
    GTEST_SKIP() << "on POSIX the C++ runtime's threads are the system's (pthread_create)";
#endif
}

TEST(ThreadLifetimes, AThreadKeepsItsStateBetweenReports) {
    // Allocated once, on the first report, and kept for the thread's life.
    std::size_t during = 0;
    const std::size_t before = live_thread_blocks();
    std::thread t([&] {
        const std::string dump = sample_dump();
        MyMVNativeWrapper w;
        w.ParseReport(dump, true);
        const std::size_t after_first = live_thread_blocks();
        for (int i = 0; i < 5; ++i) w.ParseReport(dump, i % 2 == 0);
        during = live_thread_blocks() - after_first;
        EXPECT_GE(after_first - before, 3u) << "sink, decoder areas and result string";
    });
    t.join();
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(live_thread_blocks(), before);
}

}  // namespace
}  // namespace mvprot::test
