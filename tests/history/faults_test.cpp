// The history store under faults: imports, removals, offsets, rebuilds and
// upgrades of a version-1 store killed at random points, and two imports
// into the same file at the same time, each as real processes of the tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "mvprot/history.h"
#include "mvprot/records.h"
#include "sql_query.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "version1.h"

extern char** environ;

namespace mvprot::test {
namespace {

// A started tool process, its output thrown away or kept in files.
class Process {
public:
    explicit Process(const std::vector<std::string>& args, const std::string& out = "/dev/null",
                     const std::string& err = "/dev/null") {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(MVPROT_TOOL));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, MVPROT_TOOL, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    // Kills it unless it has exited; true when it was still running.
    bool kill_now() {
        if (pid_ < 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            return false;
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return true;
    }
    int wait() {
        if (pid_ >= 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
        }
        return exit_code_;
    }
    ~Process() { wait(); }

private:
    pid_t pid_ = -1;
    int exit_code_ = -1;
};

// A dump of the device with this serial number: devices do not share
// intervals, so each dump's intervals are all new in the store. A flag
// event follows every fourth count, so that storing the events takes a good
// share of an import's time and kills fall among them too.
std::string dump_of_device(std::size_t rows, std::uint32_t seed, const std::string& serial) {
    std::mt19937 gen(seed);
    Bytes protocol = interval(0x08) + timestamp6(2021, 11, 3, 7, 0, 0);
    auto push = [&](const Bytes& event) { protocol.insert(protocol.end(), event.begin(), event.end()); };
    for (std::size_t k = 0; k < rows; ++k) {
        push(count(static_cast<std::uint16_t>(150 + gen() % 200)));
        if (k % 4 == 3) push(flags(1 + gen() % 7));
    }
    Sections710 sections;
    sections.serial = serial;
    return dump_710(protocol, sections).text();
}

struct DumpFile {
    std::string path, serial;
    std::size_t intervals, events;
};

std::vector<DumpFile> dump_files(const TempDir& dir, int n, std::size_t rows) {
    std::vector<DumpFile> files;
    for (int k = 0; k < n; ++k) {
        const std::string serial = std::to_string(30000 + k);
        const std::string d = dump_of_device(rows, static_cast<std::uint32_t>(k + 1), serial);
        const Records& r = read_records(d.c_str());
        EXPECT_EQ(r.status, kRunOk);
        // Events of their own, so that a dump stored without them shows.
        EXPECT_GT(r.events.size(), 0u);
        files.push_back({dir / ("d" + std::to_string(k) + ".dmp"), serial, r.intervals.size(), r.events.size()});
        write_file(files.back().path, d);
    }
    return files;
}

// The file is sound, and every dump in it is there whole: its intervals and
// events are those of its dump file, and nothing else is stored. Returns how
// many of the files are stored.
std::size_t check_whole_dumps(const std::string& db, const std::vector<DumpFile>& files) {
    // A kill before the file or its schema was made leaves nothing to read;
    // one while the store was being created leaves SQLite's rollback
    // journal, which the next import plays back (no dump is stored before
    // the store is complete and in WAL mode, which keeps no -journal file).
    if (!std::filesystem::exists(db)) return 0;
    if (std::filesystem::exists(db + "-journal")) return 0;
    EXPECT_EQ(sql_query(db, "PRAGMA integrity_check"), "ok");
    if (sql_query(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'dump'") == "0") return 0;
    EXPECT_EQ(sql_query(db, "PRAGMA foreign_key_check"), "");
    std::size_t stored = 0;
    std::size_t intervals = 0, events = 0;
    for (const DumpFile& f : files) {
        const std::string serial = "'" + f.serial + "'";
        const std::string dumps = sql_query(db,
                                            "SELECT count(*) FROM dump p JOIN device d ON d.id = p.device_id "
                                            "WHERE d.serial = " +
                                                serial);
        const std::string n = sql_query(db,
                                        "SELECT count(*) FROM interval i JOIN device d ON d.id = i.device_id "
                                        "WHERE d.serial = " +
                                            serial);
        const std::string e = sql_query(db,
                                        "SELECT count(*) FROM event v JOIN device d ON d.id = v.device_id "
                                        "WHERE d.serial = " +
                                            serial);
        if (dumps == "1") {
            ++stored;
            intervals += f.intervals;
            events += f.events;
            EXPECT_EQ(n, std::to_string(f.intervals)) << f.path;
            EXPECT_EQ(e, std::to_string(f.events)) << f.path << ": a dump stored without all its events";
            EXPECT_EQ(sql_query(db,
                                "SELECT count(*) FROM dump_bytes b JOIN dump p ON p.id = b.dump_id JOIN device d "
                                "ON d.id = p.device_id WHERE length(b.bytes) = p.size AND d.serial = " +
                                    serial),
                      "1");
        } else {
            EXPECT_EQ(dumps, "0") << f.path;
            EXPECT_EQ(n, "0") << f.path << ": intervals of a dump that is not stored";
            EXPECT_EQ(e, "0") << f.path;
        }
    }
    EXPECT_EQ(sql_query(db, "SELECT count(*) FROM interval"), std::to_string(intervals));
    EXPECT_EQ(sql_query(db, "SELECT count(*) FROM event"), std::to_string(events));
    EXPECT_EQ(sql_query(db, "SELECT count(*) FROM dump"), std::to_string(stored));
    return stored;
}

TEST(HistoryFaults, AnImportKilledAtAnyPointLeavesEachDumpWhollyInOrOut) {
    TempDir dir;
    // Five dumps of 4,000 intervals and about 1,700 events each: one import
    // takes long enough for kills to fall inside its transactions.
    const std::vector<DumpFile> files = dump_files(dir, 5, 4000);
    const std::string db = dir / "killed.db";
    std::vector<std::string> args = {"history", "add", db};
    for (const DumpFile& f : files) args.push_back(f.path);

    // How long a whole import takes here, to spread the kills over it.
    const auto t0 = std::chrono::steady_clock::now();
    {
        Process whole(args);
        ASSERT_EQ(whole.wait(), 0);
    }
    const auto full = std::chrono::steady_clock::now() - t0;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((db + suffix).c_str());

    std::mt19937 gen(20211103);
    int killed = 0;
    std::size_t last_stored = 0;
    // 24 rounds, so that at least 8 kills fall into an import even when the
    // machine's load makes an import much shorter than the one timed above.
    for (int round = 0; round < 24; ++round) {
        Process p(args, dir / "round.out");
        const auto delay = std::chrono::microseconds(
            gen() % static_cast<unsigned>(std::chrono::duration_cast<std::chrono::microseconds>(full).count() + 1));
        std::this_thread::sleep_for(delay);
        if (p.kill_now()) ++killed;
        // Every kill leaves the file sound with whole dumps, and each import
        // after it goes on where the last one stopped.
        const std::size_t stored = check_whole_dumps(db, files);
        EXPECT_GE(stored, last_stored);
        // The dumps are imported in groups: a dump's line is printed only
        // once its group is stored, never for a dump that the kill took out.
        const std::string out = read_file(dir / "round.out");
        std::size_t printed = 0;
        for (std::size_t at = out.find(".dmp: "); at != std::string::npos; at = out.find(".dmp: ", at + 1))
            printed += std::isdigit(static_cast<unsigned char>(out[at + 6])) != 0;  // not "already imported"
        EXPECT_LE(printed, stored - last_stored) << out;
        last_stored = stored;
        if (stored == files.size()) {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((db + suffix).c_str());
            last_stored = 0;
        }
    }
    EXPECT_GE(killed, 8) << "too few kills fell into an import";
    RecordProperty("kills", killed);
    // A last import completes what the kills left.
    Process rest(args);
    EXPECT_EQ(rest.wait(), 0);
    EXPECT_EQ(check_whole_dumps(db, files), files.size());
}

TEST(HistoryFaults, TwoImportsAtOnceBothSucceedWithTheUnionStoredOnce) {
    TempDir dir;
    const std::vector<DumpFile> files = dump_files(dir, 10, 2000);
    const std::string db = dir / "shared.db";
    // Both start on a file that does not exist yet; four dumps are in both.
    std::vector<std::string> a = {"history", "add", db}, b = {"history", "add", db};
    for (int k = 0; k < 7; ++k) a.push_back(files[k].path);
    for (int k = 9; k >= 3; --k) b.push_back(files[k].path);
    Process pa(a, dir / "a.out", dir / "a.err");
    Process pb(b, dir / "b.out", dir / "b.err");
    EXPECT_EQ(pa.wait(), 0) << read_file(dir / "a.err");
    EXPECT_EQ(pb.wait(), 0) << read_file(dir / "b.err");
    EXPECT_EQ(check_whole_dumps(db, files), files.size());
    // Each dump both imported is new for one of them and known to the other.
    const std::string out = read_file(dir / "a.out") + read_file(dir / "b.out");
    std::size_t already = 0;
    for (std::size_t at = out.find("already imported as dump"); at != std::string::npos;
         at = out.find("already imported as dump", at + 1))
        ++already;
    EXPECT_EQ(already, 4u) << out;
}

TEST(HistoryFaults, TwoImportsOfOneMemoryAtOnceStoreItOnce) {
    TempDir dir;
    // Downloads of one memory as it grew: each is the start of the next.
    std::vector<std::string> paths;
    for (const std::size_t rows : {500u, 1000u, 1500u, 2000u, 2500u}) {
        paths.push_back(dir / ("m" + std::to_string(rows) + ".dmp"));
        write_file(paths.back(), dump_of_device(rows, 5, "40000"));
    }
    const std::string db = dir / "shared.db";
    std::vector<std::string> a = {"history", "add", db}, b = {"history", "add", db};
    for (std::size_t k = 0; k < paths.size(); ++k) {
        a.push_back(paths[k]);
        b.push_back(paths[paths.size() - 1 - k]);
    }
    Process pa(a, dir / "a.out", dir / "a.err");
    Process pb(b, dir / "b.out", dir / "b.err");
    EXPECT_EQ(pa.wait(), 0) << read_file(dir / "a.err");
    EXPECT_EQ(pb.wait(), 0) << read_file(dir / "b.err");
    EXPECT_EQ(sql_query(db, "SELECT count(*) FROM memory"), "1");
    EXPECT_EQ(sql_query(db, "SELECT count(*), count(DISTINCT position) FROM interval"), "2500|2500");
    EXPECT_EQ(sql_query(db, "SELECT count(*) FROM dump"), "5");
}

// The whole export of the store (intervals and events), through the API.
std::string export_of(const std::string& db) {
    history::Store s = history::Store::open(db, history::OpenMode::kExisting);
    formats::StringSink out;
    formats::ExportWriter w(out, formats::Format::kNdjson, formats::Rows::kBoth);
    s.export_rows({}, w);
    EXPECT_TRUE(w.finish());
    return out.text;
}

void copy_store(const std::string& from, const std::string& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(to + suffix);
    std::filesystem::copy_file(from, to);
    if (std::filesystem::exists(from + "-wal")) std::filesystem::copy_file(from + "-wal", to + "-wal");
}

// Runs the command on copies of the store, killed after random delays
// within the time a whole run takes; after each kill the store opens and
// exports either what it did before or what the whole command leaves.
// Returns how many kills fell into the command.
int kill_at_random(const std::string& store, const std::string& work, const std::vector<std::string>& command,
                   std::uint32_t seed) {
    // Read from a copy: reading a store of an older version upgrades it.
    copy_store(store, work);
    const std::string before = export_of(work);
    copy_store(store, work);
    const auto t0 = std::chrono::steady_clock::now();
    {
        Process whole(command);
        EXPECT_EQ(whole.wait(), 0);
    }
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    const std::string after = export_of(work);
    std::mt19937 gen(seed);
    int killed = 0;
    for (int round = 0; round < 10; ++round) {
        copy_store(store, work);
        Process p(command);
        std::this_thread::sleep_for(std::chrono::microseconds(gen() % static_cast<unsigned>(full.count() + 1)));
        if (p.kill_now()) ++killed;
        EXPECT_EQ(sql_query(work, "PRAGMA integrity_check"), "ok");
        const std::string version = sql_query(work, "PRAGMA user_version");
        EXPECT_TRUE(version == "1" || version == "2") << version;
        const std::string now = export_of(work);
        EXPECT_TRUE(now == before || now == after) << command[1] << ": round " << round << " left a third state";
    }
    return killed;
}

TEST(HistoryFaults, AnUpgradeKilledAtAnyPointLeavesAStoreThatOpens) {
    TempDir dir;
    const std::vector<DumpFile> files = dump_files(dir, 4, 4000);
    std::vector<V1Dump> dumps;
    for (const DumpFile& f : files) dumps.push_back({f.path, read_file(f.path), 0, f.serial});
    const std::string v1 = dir / "v1.db";
    make_version_1(v1, dumps);
    // A reading command upgrades the store; its intervals are those of the dumps.
    const int killed = kill_at_random(v1, dir / "work.db", {"history", "devices", dir / "work.db"}, 7);
    EXPECT_GE(killed, 4) << "too few kills fell into the upgrade";
    RecordProperty("kills", killed);
    EXPECT_EQ(sql_query(dir / "work.db", "PRAGMA user_version"), "2");
    std::size_t intervals = 0;
    for (const DumpFile& f : files) intervals += f.intervals;
    EXPECT_EQ(sql_query(dir / "work.db", "SELECT count(*) FROM interval"), std::to_string(intervals));
}

TEST(HistoryFaults, RemoveOffsetAndRebuildKilledAtAnyPointAreWhollyDoneOrNotAtAll) {
    TempDir dir;
    const std::vector<DumpFile> files = dump_files(dir, 4, 4000);
    const std::string db = dir / "store.db";
    std::vector<std::string> add = {"history", "add", db};
    for (const DumpFile& f : files) add.push_back(f.path);
    {
        Process p(add);
        ASSERT_EQ(p.wait(), 0);
    }
    const std::string work = dir / "work.db";
    int killed = 0;
    killed += kill_at_random(db, work, {"history", "remove", work, "2", "3"}, 1);
    killed += kill_at_random(db, work, {"history", "offset", work, "4", "-02:00"}, 2);
    killed += kill_at_random(db, work, {"history", "rebuild", work}, 3);
    EXPECT_GE(killed, 10) << "too few kills fell into the commands";
    RecordProperty("kills", killed);
}

}  // namespace
}  // namespace mvprot::test
