// mvprot history watch under file races: dumps written in parts, renamed
// into the folder, a burst of a thousand, files that are no dump, a stop
// and a restart with files that came meanwhile; through the kernel's
// notifications and through listings (--poll).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "mvprot/history.h"
#include "support/files.h"
#include "support/history_dumps.h"
#include "support/tool_process.h"
#include "support/watched_tool.h"

namespace mvprot::test {
namespace {

using Seconds = std::chrono::duration<double>;

std::string numbered_dump(int i) { return device_dump(ten_minute_protocol(2021, 1, 1, 0, 3, 100 + i), "4711"); }

// The store's dumps by file name, with how often each was stored.
std::map<std::string, int> stored(const std::string& db) {
    std::map<std::string, int> names;
    if (!std::filesystem::exists(db)) return names;
    auto store = history::Store::open(db, history::OpenMode::kExisting);
    for (const history::DumpRow& d : store.dumps()) ++names[std::filesystem::path(d.file_name).filename().string()];
    return names;
}

std::size_t lines_with(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// Runs the watch of dir into db; `race` runs once, in a thread of its own,
// while the tool works; then the tool gets `signal` once `done` says so
// (or after the time limit).
WatchedRun watch(const std::string& db, const std::string& dir, const std::vector<std::string>& options,
                 const std::function<void()>& race, const std::function<bool()>& done, int signal) {
    std::vector<std::string> args = {"history", "watch", "--settle", "0.4"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(db);
    args.push_back(dir);
    std::thread racer;
    bool started = false, signalled = false;
    const auto begin = std::chrono::steady_clock::now();
    Watch w;
    w.args = args;
    w.time_limit_seconds = 60;
    w.while_running = [&](pid_t pid) {
        if (!started) {
            started = true;
            racer = std::thread(race);
        }
        const double elapsed = Seconds(std::chrono::steady_clock::now() - begin).count();
        if (!signalled && elapsed > 1.0 && racer.joinable() && done()) {
            signalled = true;
            kill(pid, signal);
        }
        if (!signalled && elapsed > 45) {
            signalled = true;
            kill(pid, signal);
        }
    };
    const WatchedRun r = run_watched(MVPROT_TOOL, w);
    if (racer.joinable()) racer.join();
    return r;
}

void sleep_s(double s) { std::this_thread::sleep_for(Seconds(s)); }

class HistoryWatch : public ::testing::TestWithParam<bool> {};  // --poll or not

TEST_P(HistoryWatch, PartialWritesRenamesAndNonDumpsEachOnce) {
    TempDir t;
    const std::string dir = t / "in", db = t / "h.db";
    std::filesystem::create_directory(dir);
    write_file(dir + "/before.dmp", numbered_dump(0));
    write_file(dir + "/notes.txt", "not a dump\n");
    write_file(dir + "/binary.dat", std::string("\x01\x00\x02", 3));
    const std::string slow = numbered_dump(1), renamed = numbered_dump(2);
    std::atomic<bool> finished{false};
    std::chrono::steady_clock::time_point seen_finished{};
    const auto race = [&] {
        sleep_s(0.6);
        // Written in three parts with pauses shorter than the settle time.
        {
            std::ofstream f(dir + "/slow.dmp", std::ios::binary);
            for (std::size_t part = 0; part < 3; ++part) {
                f << slow.substr(part * slow.size() / 3, (part + 1) * slow.size() / 3 - part * slow.size() / 3);
                f.flush();
                sleep_s(0.15);
            }
        }
        // Written under a hidden name and renamed into place when complete.
        write_file(dir + "/.renamed.part", renamed);
        std::filesystem::rename(dir + "/.renamed.part", dir + "/renamed.dmp");
        // The same bytes again under another name, once those are in: the
        // store refuses them.
        sleep_s(1.2);
        write_file(dir + "/copy.dmp", renamed);
        finished = true;
    };
    const WatchedRun r = watch(
        db, dir, GetParam() ? std::vector<std::string>{"--poll"} : std::vector<std::string>{}, race,
        [&] {
            // Three stored, and time for copy.dmp to be looked at.
            if (!finished || stored(db).size() < 3) return false;
            const auto now = std::chrono::steady_clock::now();
            if (seen_finished == std::chrono::steady_clock::time_point{}) seen_finished = now;
            return now - seen_finished > Seconds(1.5);
        },
        SIGTERM);
    EXPECT_EQ(r.exit_code, 143) << r.err;
    EXPECT_EQ(stored(db), (std::map<std::string, int>{{"before.dmp", 1}, {"renamed.dmp", 1}, {"slow.dmp", 1}}))
        << r.out << r.err;
    // Whole files only: each stored dump is the file as it was completed.
    auto store = history::Store::open(db, history::OpenMode::kExisting);
    for (const history::DumpRow& d : store.dumps())
        EXPECT_EQ(*store.dump_bytes(d.id),
                  read_file(dir + "/" + std::filesystem::path(d.file_name).filename().string()))
            << d.file_name;
    EXPECT_EQ(lines_with(r.out, "before.dmp: dump"), 1u) << r.out;
    EXPECT_EQ(lines_with(r.out, "slow.dmp: dump"), 1u) << r.out;
    EXPECT_EQ(lines_with(r.out, "copy.dmp: already imported"), 1u) << r.out;
    // Named, skipped, kept.
    EXPECT_EQ(lines_with(r.err, "notes.txt: no dump"), 1u) << r.err;
    EXPECT_EQ(lines_with(r.err, "binary.dat: no dump text"), 1u) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/notes.txt"));
    EXPECT_EQ(lines_with(r.err, ".renamed.part"), 0u) << r.err;
    // The slow file was never looked at half written.
    EXPECT_EQ(lines_with(r.err, "slow.dmp"), 0u) << r.err;
}

TEST_P(HistoryWatch, ABurstOfAThousandFilesIsImportedEachOnce) {
    TempDir t;
    const std::string dir = t / "in", db = t / "h.db";
    std::filesystem::create_directory(dir);
    constexpr int kFiles = 1000;
    const auto race = [&] {
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "d" + std::to_string(i) + ".dmp";
            if (i % 2 == 0) {
                write_file(dir + "/" + name, numbered_dump(i));
            } else {
                write_file(dir + "/." + name, numbered_dump(i));
                std::filesystem::rename(dir + "/." + name, dir + "/" + name);
            }
        }
    };
    const WatchedRun r = watch(
        db, dir, GetParam() ? std::vector<std::string>{"--poll"} : std::vector<std::string>{}, race,
        [&] { return stored(db).size() >= kFiles; }, SIGINT);
    EXPECT_EQ(r.exit_code, 130) << r.err;
    const std::map<std::string, int> s = stored(db);
    EXPECT_EQ(s.size(), static_cast<std::size_t>(kFiles));
    for (const auto& [name, n] : s) EXPECT_EQ(n, 1) << name;
    EXPECT_EQ(lines_with(r.out, ": dump "), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(lines_with(r.out, "already imported"), 0u);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(NotifiedAndListed, HistoryWatch, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "poll" : "notified"; });

TEST(HistoryWatchRestart, AFileThatCameWhileStoppedIsImportedOnTheNextStart) {
    TempDir t;
    const std::string dir = t / "in", db = t / "h.db";
    std::filesystem::create_directory(dir);
    write_file(dir + "/first.dmp", numbered_dump(0));
    const WatchedRun one = watch(
        db, dir, {}, [] {}, [&] { return stored(db).size() >= 1; }, SIGTERM);
    EXPECT_EQ(one.exit_code, 143) << one.err;
    write_file(dir + "/while_stopped.dmp", numbered_dump(1));
    const WatchedRun two = watch(
        db, dir, {}, [] {}, [&] { return stored(db).size() >= 2; }, SIGTERM);
    EXPECT_EQ(two.exit_code, 143) << two.err;
    EXPECT_EQ(stored(db), (std::map<std::string, int>{{"first.dmp", 1}, {"while_stopped.dmp", 1}}));
    EXPECT_EQ(lines_with(two.out, "first.dmp: already imported"), 1u) << two.out;
    EXPECT_EQ(lines_with(two.out, "while_stopped.dmp: dump"), 1u) << two.out;
}

TEST(HistoryWatchUsage, MissingOrAbsentFolderAndBadSettle) {
    TempDir t;
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"history", "watch", t / "h.db"}, 64, "history watch needs the folder DIR to watch"},
        {{"history", "watch", t / "h.db", t / "nothing"}, 66, "nothing: no such folder"},
        {{"history", "watch", "--settle", "soon", t / "h.db", t.path()}, 64, "--settle needs the seconds"},
        {{"history", "watch", "--settle", "-1", t / "h.db", t.path()}, 64, "--settle needs the seconds"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_tool(MVPROT_TOOL, c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(t / "h.db"));  // no store made for a folder that is none
}

}  // namespace
}  // namespace mvprot::test
