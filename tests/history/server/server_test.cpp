// The history on a PostgreSQL server: the same bytes as a file's for the
// same dumps, many writers at once, a server restart during an import,
// refused URIs, passwords and schemas, and copies between the two stores.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "history/postgres.h"
#include "history/sqlite.h"
#include "mvprot/history.h"
#include "support/files.h"
#include "support/history_dumps.h"
#include "support/large_dump.h"
#include "support/tool_process.h"
#include "support/watched_tool.h"

namespace mvprot::test {
namespace {

ToolRun tool(const std::vector<std::string>& args) { return run_tool(MVPROT_TOOL, args); }

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The server that pg-test-server.sh started for this build: its URI and
// the password file that holds its password.
struct Server {
    std::string uri, skip;
    static const Server& get() {
        static const Server s = [] {
            Server r;
            const std::filesystem::path dir = MVPROT_PG_SERVER_DIR;
            if (std::filesystem::exists(dir / "uri")) {
                r.uri = trimmed(read_file(dir / "uri"));
                ::setenv("PGPASSFILE", (dir / "pgpass").c_str(), 1);
            } else {
                r.skip = std::filesystem::exists(dir / "skip") ? trimmed(read_file(dir / "skip"))
                                                               : "no test server was started";
            }
            return r;
        }();
        return s;
    }
};

// Runs SQL on the server as the tests' own superuser.
std::string sql(const std::string& text) {
    PGconn* c = PQconnectdb(Server::get().uri.c_str());
    std::string out;
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    if (PQstatus(c) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, text.c_str());
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) ADD_FAILURE() << text << ": " << PQresultErrorMessage(r);
        if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
        PQclear(r);
    }
    PQfinish(c);
    return out;
}

// Each test keeps its history in a schema of its own, new for each run.
class ServerStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Server::get().skip.empty()) GTEST_SKIP() << Server::get().skip;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        schema_ = std::string("t_") + info->name();
        for (char& c : schema_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sql("DROP SCHEMA IF EXISTS \"" + schema_ + "\" CASCADE");
    }
    const std::string& uri() const { return Server::get().uri; }
    // A history command on the server's store.
    ToolRun on_server(const std::string& sub, std::vector<std::string> rest = {}) const {
        std::vector<std::string> args = {"history", sub, uri(), "--schema", schema_};
        args.insert(args.end(), rest.begin(), rest.end());
        return tool(args);
    }
    ToolRun on_file(const std::string& sub, std::vector<std::string> rest = {}) const {
        std::vector<std::string> args = {"history", sub, db()};
        args.insert(args.end(), rest.begin(), rest.end());
        return tool(args);
    }
    std::string db() const { return dir_ / "counter.db"; }
    std::string file(const std::string& name, const std::string& bytes) const {
        write_file(dir_ / name, bytes);
        return dir_ / name;
    }
    // Overlapping downloads of two counters: memories that continue, one
    // that lies within another, a cleared memory, a conflict.
    std::vector<std::string> dumps() const {
        const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 40);
        const Bytes q = ten_minute_protocol(2022, 2, 1, 0, 30, 900);
        return {file("a1.dmp", device_dump(p)),
                file("a2.dmp", device_dump(p + counts(25, 300))),
                file("a3.dmp", device_dump(p + counts(25, 300) + counts(10, 50))),
                file("a4.dmp", device_dump(p + counts(5, 301))),
                file("b1.dmp", device_dump(q, "14021")),
                file("b2.dmp", device_dump(ten_minute_protocol(2022, 3, 1, 0, 12, 7), "14021")),
                sample_path("demo.dmp"),
                sample_path("fw550.dmp"),
                sample_path("fw650.dmp")};
    }
    // The outputs that must be the same on both stores (the time of import
    // in history dumps aside: the two imports ran at different moments).
    void expect_same_outputs(const std::string& when) const {
        const std::vector<std::vector<std::string>> cases = {
            {"export"},
            {"export", "--events"},
            {"export", "--format", "ndjson"},
            {"export", "--format", "ndjson", "--events"},
            {"export", "--device", "14021", "--from", "2022-02-01T02:00", "--to", "2022-02-02"},
            {"devices"},
            {"summary", "--device", "23456"},
            {"summary", "--device", "14021", "--json"},
            {"html", "--device", "23456"},
            {"dump", "4"},
        };
        for (const auto& c : cases) {
            const std::vector<std::string> rest(c.begin() + 1, c.end());
            const ToolRun f = on_file(c[0], rest);
            const ToolRun s = on_server(c[0], rest);
            ASSERT_EQ(f.exit_code, 0) << when << ": " << c[0] << ": " << f.err;
            EXPECT_EQ(s.exit_code, 0) << when << ": " << c[0] << ": " << s.err;
            std::string server_out = s.out;
            // The summary and the page name the store.
            for (std::size_t p = server_out.find(uri()); p != std::string::npos; p = server_out.find(uri(), p))
                server_out.replace(p, uri().size(), db());
            EXPECT_EQ(server_out, f.out) << when << ": history " << c[0] << " " << (rest.empty() ? "" : rest[0]);
        }
        EXPECT_EQ(without_import_times(on_server("dumps").out), without_import_times(on_file("dumps").out)) << when;
    }
    static std::string without_import_times(const std::string& listing) {
        std::string out;
        std::size_t start = 0;
        while (start < listing.size()) {
            std::size_t end = listing.find('\n', start);
            if (end == std::string::npos) end = listing.size();
            std::string line = listing.substr(start, end - start);
            // id, file, device, imported, ...: the fourth column goes.
            std::size_t t = 0;
            for (int i = 0; i < 3 && t != std::string::npos; ++i) t = line.find('\t', t + 1);
            if (t != std::string::npos) line.erase(t, line.find('\t', t + 1) - t);
            out += line + "\n";
            start = end + 1;
        }
        return out;
    }
    TempDir dir_;
    std::string schema_;
};

TEST_F(ServerStore, SameBytesAsAFileThroughEveryChange) {
    const std::vector<std::string> files = dumps();
    std::vector<std::string> rest = files;
    const ToolRun f = on_file("add", rest);
    const ToolRun s = on_server("add", rest);
    EXPECT_EQ(s.exit_code, f.exit_code) << s.err;
    EXPECT_EQ(s.out, f.out);
    EXPECT_EQ(s.err, f.err);
    expect_same_outputs("after the imports");
    // Imported again: nothing new, on both.
    EXPECT_EQ(on_server("add", rest).out, on_file("add", rest).out);
    EXPECT_EQ(on_server("add", {"--dry-run", files[2]}).out, on_file("add", {"--dry-run", files[2]}).out);

    for (const auto& change : std::vector<std::vector<std::string>>{
             {"remove", "2"}, {"offset", "3", "+01:30"}, {"rebuild"}, {"remove", "1", "5"}}) {
        const std::vector<std::string> args(change.begin() + 1, change.end());
        const ToolRun fc = on_file(change[0], args);
        const ToolRun sc = on_server(change[0], args);
        ASSERT_EQ(fc.exit_code, 0) << fc.err;
        EXPECT_EQ(sc.exit_code, 0) << sc.err;
        if (change[0] != "rebuild") {
            EXPECT_EQ(sc.out, fc.out);
        }
        expect_same_outputs("after history " + change[0]);
    }
    // A removed dump imported again gets the id that a file gives it.
    EXPECT_EQ(on_server("add", {files[1], files[0]}).out, on_file("add", {files[1], files[0]}).out);
    expect_same_outputs("after the removed dumps came back");
}

TEST_F(ServerStore, ManyWritersStoreTheUnionOnce) {
    const std::vector<std::string> files = dumps();
    constexpr int kWriters = 10;
    std::vector<ToolRun> runs(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            // Each writer imports every dump, starting at a different one.
            std::vector<std::string> mine;
            for (std::size_t i = 0; i < files.size(); ++i)
                mine.push_back(files[(i + static_cast<std::size_t>(w)) % files.size()]);
            runs[static_cast<std::size_t>(w)] = on_server("add", mine);
        });
    }
    for (std::thread& t : writers) t.join();
    for (const ToolRun& r : runs) EXPECT_EQ(r.exit_code, 0) << r.err;
    // The file gets the same dumps one after the other, in the order that
    // the server stored them.
    std::vector<std::string> order;
    const ToolRun listing = on_server("dumps");
    std::size_t start = listing.out.find('\n') + 1;
    while (start < listing.out.size()) {
        const std::size_t a = listing.out.find('\t', start);
        const std::size_t b = listing.out.find('\t', a + 1);
        order.push_back(listing.out.substr(a + 1, b - a - 1));
        start = listing.out.find('\n', start) + 1;
        if (start == 0) break;
    }
    ASSERT_EQ(order.size(), files.size()) << listing.out;
    ASSERT_EQ(on_file("add", order).exit_code, 0);
    expect_same_outputs("after the concurrent imports");
}

TEST_F(ServerStore, ARestartDuringAnImportLeavesEachDumpWhollyInOrOut) {
    std::vector<std::string> files;
    for (int d = 0; d < 40; ++d)
        files.push_back(file("big" + std::to_string(d) + ".dmp",
                             device_dump(ten_minute_protocol(2021, 1, 1, 0, 4000, d), std::to_string(30000 + d))));
    ToolRun first;
    std::thread import([&] { first = on_server("add", files); });
    // The server goes down once some dumps are in, in the middle of the
    // batch.
    const std::string count =
        "SELECT count(*) FROM pg_tables WHERE schemaname = '" + schema_ + "' AND tablename = 'dump'";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           (sql(count) != "1" || std::stoi(sql("SELECT count(*) FROM \"" + schema_ + "\".dump")) < 3))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string restart = std::string(MVPROT_PG_SERVER_SCRIPT) + " restart " + MVPROT_PG_SERVER_DIR;
    ASSERT_EQ(std::system(restart.c_str()), 0);
    import.join();
    const int stored = std::stoi(sql("SELECT count(*) FROM \"" + schema_ + "\".dump"));
    if (stored < static_cast<int>(files.size())) {
        EXPECT_EQ(first.exit_code, 74) << first.err;
        EXPECT_NE(first.err.find("database error"), std::string::npos) << first.err;
    }
    // Each stored dump with every interval it brought, none of a dump that
    // was not stored.
    EXPECT_EQ(sql("SELECT count(*) FROM \"" + schema_ + "\".dump p WHERE new_intervals <> (SELECT count(*) FROM \"" +
                  schema_ + "\".interval i WHERE i.dump_id = p.id)"),
              "0");
    EXPECT_EQ(sql("SELECT count(*) FROM \"" + schema_ + "\".interval WHERE dump_id NOT IN (SELECT id FROM \"" +
                  schema_ + "\".dump)"),
              "0");
    // Interrupted or not, the same command completes the import.
    const ToolRun again = on_server("add", files);
    EXPECT_EQ(again.exit_code, 0) << first.err << again.err;
    ASSERT_EQ(on_file("add", files).exit_code, 0);
    const ToolRun s = on_server("export");
    EXPECT_EQ(s.out, on_file("export").out) << "first run: exit " << first.exit_code << " " << first.err;
    EXPECT_EQ(without_import_times(on_server("dumps").out).size() > 0, true);
    // Every dump once, each with all its intervals.
    EXPECT_EQ(on_server("devices").out, on_file("devices").out);
}

// A trigger on the store's dump table that answers the first `times`
// inserts (of the dumps whose file name ends in `file`) with the server's
// error `sqlstate`, then lets them through. The sequence counts every
// attempt: a rolled-back transaction does not take its number back.
void fail_dump_inserts(const std::string& schema, const std::string& sqlstate, int times,
                       const std::string& file = "") {
    const std::string s = "\"" + schema + "\"";
    sql("CREATE SEQUENCE " + s + ".t_attempts");
    sql("CREATE FUNCTION " + s + ".t_fail() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN " +
        "IF NEW.file_name LIKE '%" + file + "' THEN IF nextval('" + s + ".t_attempts') <= " + std::to_string(times) +
        " THEN RAISE EXCEPTION 'refused by the test' USING ERRCODE = '" + sqlstate +
        "'; END IF; END IF; RETURN NEW; END $f$");
    sql("CREATE TRIGGER t_fail BEFORE INSERT ON " + s + ".dump FOR EACH ROW EXECUTE FUNCTION " + s + ".t_fail()");
}

// Serialisation failures and deadlocks that the server reports are redone
// from the start of the dump: a few of them cost nothing, and the store
// holds what a file holds.
TEST_F(ServerStore, AConflictEndedTransactionIsRedoneFromTheStartOfItsDump) {
    const std::vector<std::string> files = dumps();
    const std::vector<std::string> rest(files.begin() + 1, files.end());
    ASSERT_EQ(on_file("add", {files[0]}).exit_code, 0);
    const ToolRun f = on_file("add", rest);
    for (const std::string sqlstate : {"40001", "40P01"}) {
        SetUp();
        ASSERT_EQ(on_server("add", {files[0]}).exit_code, 0);
        fail_dump_inserts(schema_, sqlstate, 3);
        const ToolRun s = on_server("add", rest);
        EXPECT_EQ(s.exit_code, f.exit_code) << sqlstate << ": " << s.err;
        EXPECT_EQ(s.out, f.out) << sqlstate;
        EXPECT_EQ(s.err, f.err) << sqlstate;
        // Three refused attempts, then one insert a dump.
        EXPECT_EQ(sql("SELECT last_value FROM \"" + schema_ + "\".t_attempts"), std::to_string(3 + rest.size()))
            << sqlstate;
        expect_same_outputs("after " + sqlstate + " three times");
    }
}

// A conflict that comes back at every try ends the command with the busy
// code and a message naming the store and the dump; a lock wait that ran
// out or a cancelled statement waited long enough already and is not
// redone. The dumps before it stay stored, nothing of it is.
TEST_F(ServerStore, AConflictThatStaysIsBusyAfterABoundedNumberOfTries) {
    const std::vector<std::string> files = dumps();
    const struct {
        const char* sqlstate;
        int tries;
    } cases[] = {{"40001", 8}, {"40P01", 8}, {"55P03", 1}, {"57014", 1}};
    for (const auto& c : cases) {
        SetUp();
        ASSERT_EQ(on_server("add", {files[0]}).exit_code, 0);
        fail_dump_inserts(schema_, c.sqlstate, 1000, "b1.dmp");
        const ToolRun s = on_server("add", {files[1], files[4], files[5]});
        EXPECT_EQ(s.exit_code, 75) << c.sqlstate << ": " << s.err;
        // The redone ones name the dump; the others fail as any busy store.
        const std::string line =
            c.tries > 1 ? "mvprot: " + uri() + ": " + files[4] +
                              ": not stored: the server ended its transaction for a conflict with another one 8 "
                              "times in a row (database error: ERROR:  refused by the test"
                        : "mvprot: " + uri() + ": database error: ERROR:  refused by the test";
        EXPECT_EQ(s.err.rfind(line, 0), 0u) << c.sqlstate << ": " << s.err;
        EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
        EXPECT_EQ(sql("SELECT last_value FROM \"" + schema_ + "\".t_attempts"), std::to_string(c.tries)) << c.sqlstate;
        EXPECT_NE(s.out.find("a2.dmp: "), std::string::npos) << s.out;
        EXPECT_EQ(sql("SELECT string_agg(file_name, ' ' ORDER BY id) FROM \"" + schema_ + "\".dump"),
                  files[0] + " " + files[1])
            << c.sqlstate;
        EXPECT_EQ(sql("SELECT count(*) FROM \"" + schema_ + "\".device WHERE serial = '14021'"), "0") << c.sqlstate;
    }
}

// On a server each dump of a `history add` is committed on its own: while
// the import waits inside its third dump, another connection sees the
// first two.
TEST_F(ServerStore, EachDumpIsCommittedOnItsOwn) {
    const std::vector<std::string> files = dumps();
    ASSERT_EQ(on_server("add", {files[6]}).exit_code, 0);
    const std::string s = "\"" + schema_ + "\"";
    constexpr const char* kKey = "74242424";
    sql("CREATE FUNCTION " + s + ".t_hold() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN " +
        "IF NEW.file_name LIKE '%a3.dmp' THEN PERFORM pg_advisory_xact_lock(" + kKey + "); END IF; " +
        "RETURN NEW; END $f$");
    sql("CREATE TRIGGER t_hold BEFORE INSERT ON " + s + ".dump FOR EACH ROW EXECUTE FUNCTION " + s + ".t_hold()");
    PGconn* holder = PQconnectdb(uri().c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    PQclear(PQexec(holder, (std::string("SELECT pg_advisory_lock(") + kKey + ")").c_str()));
    ToolRun run;
    std::thread import([&] { run = on_server("add", {files[0], files[1], files[2], files[3]}); });
    const std::string waiting = std::string("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT ") +
                                "granted AND objid = " + kKey;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && sql(waiting) != "1")
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sql(waiting), "1");
    EXPECT_EQ(sql("SELECT string_agg(file_name, ' ' ORDER BY id) FROM " + s + ".dump"),
              files[6] + " " + files[0] + " " + files[1]);
    PQclear(PQexec(holder, (std::string("SELECT pg_advisory_unlock(") + kKey + ")").c_str()));
    PQfinish(holder);
    import.join();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(sql("SELECT count(*) FROM " + s + ".dump"), "5");
}

TEST_F(ServerStore, RefusedUrisPasswordsAndSchemas) {
    const std::string port = uri().substr(uri().rfind(':') + 1, uri().rfind('/') - uri().rfind(':') - 1);
    struct Case {
        std::string uri;
        int exit_code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"postgresql://mvprot@127.0.0.1:" + port + "/postgres?bogus=1", 66, "not a valid PostgreSQL connection URI"},
        {"postgresql://mvprot:s3cretword@127.0.0.1:1/postgres", 66, "cannot connect"},
        {"postgresql://mvprot:s3cretword@127.0.0.1:" + port + "/postgres", 73, "password authentication failed"},
        {"postgres://mvprot@127.0.0.1:" + port + "/postgres?password=s3cretword&sslmode=disable", 73,
         "password authentication failed"},
        {"postgresql://mvprot@127.0.0.1:" + port + "/postgres?sslmode=require", 66, "SSL"},
    };
    for (const Case& c : cases) {
        // Without the password file: only what the URI says.
        std::vector<std::string> args = {"env", "PGPASSFILE=/nonexistent", MVPROT_TOOL, "history", "devices", c.uri};
        const ToolRun r = run_tool("/usr/bin/env", {args.begin() + 1, args.end()});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.uri << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.uri << ": " << r.err;
        EXPECT_EQ(r.err.find("s3cretword"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("s3cretword"), std::string::npos) << r.out;
        // One line, whatever libpq's message spans.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.find("??"), std::string::npos) << r.err;  // no control character shown as ?
    }
    const ToolRun no_db = tool({"history", "devices", "postgresql://mvprot@127.0.0.1:" + port + "/no_such_database"});
    EXPECT_EQ(no_db.exit_code, 66);
    EXPECT_NE(no_db.err.find("\"no_such_database\" does not exist"), std::string::npos) << no_db.err;
    // Reading a schema that holds no history.
    EXPECT_EQ(on_server("devices").exit_code, 66);
    // A schema of another program is refused and left as it is; so is a
    // history of a newer version.
    sql("CREATE SCHEMA \"" + schema_ + "\"; CREATE TABLE \"" + schema_ + "\".accounts (id int)");
    const std::string dump = dumps()[0];
    for (const std::string sub : {"add", "devices"}) {
        const ToolRun r = sub == "add" ? on_server(sub, {dump}) : on_server(sub);
        EXPECT_EQ(r.exit_code, 65) << r.err;
        EXPECT_NE(r.err.find("another program"), std::string::npos) << r.err;
    }
    EXPECT_EQ(sql("SELECT count(*) FROM pg_tables WHERE schemaname = '" + schema_ + "'"), "1");
    sql("DROP SCHEMA \"" + schema_ + "\" CASCADE");
    ASSERT_EQ(on_server("add", {dump}).exit_code, 0);
    sql("UPDATE \"" + schema_ + "\".mvprot_store SET version = 99");
    const ToolRun newer = on_server("add", {dump});
    EXPECT_EQ(newer.exit_code, 65);
    EXPECT_NE(newer.err.find("schema version 99"), std::string::npos) << newer.err;
    // A file whose name begins like a URI stays a file.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    EXPECT_EQ(tool({"history", "add", "./postgresql:x", dump}).exit_code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "postgresql:x"));
    std::filesystem::current_path(here);
}

// The intervals of an import reach the server in loads of about a MiB: the
// largest dump (31,274 intervals) takes several, and every row comes back
// as a file stores it.
TEST_F(ServerStore, TheLargestDumpStoresAFilesRows) {
    const std::string dump = file("largest.dmp", largest_dump6());
    const ToolRun f = on_file("add", {dump});
    ASSERT_EQ(f.exit_code, 0) << f.err;
    const ToolRun s = on_server("add", {dump});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    EXPECT_EQ(s.out, f.out);
    EXPECT_NE(s.out.find("31274 new intervals"), std::string::npos) << s.out;
    for (const std::vector<std::string>& rest :
         std::vector<std::vector<std::string>>{{}, {"--format", "ndjson"}, {"--events"}}) {
        const ToolRun file_rows = on_file("export", rest);
        ASSERT_EQ(file_rows.exit_code, 0) << file_rows.err;
        EXPECT_EQ(on_server("export", rest).out, file_rows.out) << (rest.empty() ? "" : rest[0]);
    }
    // Imported again: every interval is known, none stored twice.
    EXPECT_EQ(on_server("add", {file("again.dmp", largest_dump6() + "\r\n")}).out.find("31274 new"), std::string::npos);
    EXPECT_EQ(sql("SELECT count(*) FROM \"" + schema_ + "\".interval"), "31274");
}

TEST_F(ServerStore, CopiesBetweenAFileAndTheServerExportTheSame) {
    const std::vector<std::string> files = dumps();
    ASSERT_EQ(on_file("add", files).exit_code, 0);
    ASSERT_EQ(on_file("offset", {"5", "-02:00"}).exit_code, 0);
    ASSERT_EQ(on_file("remove", {"2"}).exit_code, 0);
    const ToolRun up = tool({"history", "copy", db(), uri(), "--schema", schema_});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_TRUE(up.out.starts_with(db() + ": 8 dumps copied into " + uri() + ", 0 already there; ")) << up.out;
    const std::string back = dir_ / "back.db";
    const ToolRun down = tool({"history", "copy", "--schema", schema_, uri(), back});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    for (const std::vector<std::string>& c : std::vector<std::vector<std::string>>{
             {"export"}, {"export", "--events"}, {"devices"}, {"summary", "--device", "14021", "--json"}}) {
        const std::vector<std::string> rest(c.begin() + 1, c.end());
        const std::string source = on_file(c[0], rest).out;
        std::vector<std::string> args = {"history", c[0], back};
        args.insert(args.end(), rest.begin(), rest.end());
        EXPECT_EQ(tool(args).out, source) << c[0];
        EXPECT_EQ(on_server(c[0], rest).out, source) << c[0];
    }
    // Copied again: every dump is there already.
    const ToolRun again = tool({"history", "copy", db(), uri(), "--schema", schema_});
    EXPECT_EQ(again.out,
              db() + ": 0 dumps copied into " + uri() + ", 8 already there; 0 new intervals, 0 new events\n");
    EXPECT_EQ(tool({"history", "copy", db(), db()}).exit_code, 64);
}

// history watch into a server's history: the dumps in the folder when it
// starts and one that appears later, each stored once, the same rows as a
// file gets; SIGTERM ends it as on a file.
TEST_F(ServerStore, AWatchedFolderGoesIntoTheServersHistory) {
    const std::string in = dir_ / "in";
    std::filesystem::create_directory(in);
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 40);
    const std::vector<std::string> texts = {device_dump(p), device_dump(p + counts(25, 300)),
                                            device_dump(ten_minute_protocol(2022, 2, 1, 0, 30, 900), "14021")};
    write_file(in + "/a.dmp", texts[0]);
    write_file(in + "/b.dmp", texts[1]);
    const auto stored = [&]() -> std::size_t {
        try {
            history::Store::set_server_schema(schema_);
            return history::Store::open(uri(), history::OpenMode::kExisting).dumps().size();
        } catch (const history::Error&) {
            return 0;  // no history there yet
        }
    };
    Watch w;
    w.args = {"history", "watch", "--poll", "--settle", "0.3", "--schema", schema_, uri(), in};
    w.time_limit_seconds = 60;
    bool written = false, stopped = false;
    const auto begin = std::chrono::steady_clock::now();
    w.while_running = [&](pid_t pid) {
        if (stopped) return;
        const std::size_t n = stored();
        if (n >= 2 && !written) {
            written = true;
            write_file(in + "/.c.part", texts[2]);
            std::filesystem::rename(in + "/.c.part", in + "/c.dmp");
        }
        if (n >= 3 || std::chrono::steady_clock::now() - begin > std::chrono::seconds(45)) {
            stopped = true;
            kill(pid, SIGTERM);
        }
    };
    const WatchedRun r = run_watched(MVPROT_TOOL, w);
    EXPECT_EQ(r.exit_code, 143) << r.err;
    EXPECT_EQ(stored(), 3u);
    for (const char* name : {"a.dmp: ", "b.dmp: ", "c.dmp: "})
        EXPECT_NE(r.out.find(name), std::string::npos) << name << " in " << r.out;
    ASSERT_EQ(on_file("add", {in + "/a.dmp", in + "/b.dmp", in + "/c.dmp"}).exit_code, 0);
    EXPECT_EQ(on_server("export").out, on_file("export").out);
    EXPECT_EQ(on_server("export", {"--events"}).out, on_file("export", {"--events"}).out);
}

// Conflicts after a removal and a rebuild: every row derived anew, with the
// ids a file gives them (its highest plus one), in about the time an import
// takes. (Each row's id from the table's highest, looked up past every
// deleted row, took a minute for 15,000 conflicts.)
TEST_F(ServerStore, ManyConflictsRemovedAndRebuiltKeepAFilesIds) {
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 5);
    const std::vector<std::string> files = {file("kept.dmp", device_dump(p + counts(15000, 300))),
                                            file("other.dmp", device_dump(p + counts(15000, 301))),
                                            file("third.dmp", device_dump(p + counts(15000, 302)))};
    ASSERT_EQ(on_file("add", files).exit_code, 0);
    ASSERT_EQ(on_server("add", files).exit_code, 0);
    const auto begin = std::chrono::steady_clock::now();
    for (const std::vector<std::string>& change : std::vector<std::vector<std::string>>{{"remove", "2"}, {"rebuild"}}) {
        const std::vector<std::string> rest(change.begin() + 1, change.end());
        ASSERT_EQ(on_file(change[0], rest).exit_code, 0) << change[0];
        const ToolRun r = on_server(change[0], rest);
        ASSERT_EQ(r.exit_code, 0) << change[0] << ": " << r.err;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
    const char* query =
        "SELECT count(*) || ' ' || min(id) || ' ' || max(id) || ' ' || sum(id * position) || ' ' || sum(pulses) "
        "FROM interval_conflict";
    sqlite3* f = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().c_str(), &f, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(f, query, -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string in_file = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(f);
    EXPECT_EQ(in_file.substr(0, in_file.find(' ')), "15000");
    EXPECT_EQ(sql(std::string(query).replace(std::string(query).find("interval_conflict"), 17,
                                             "\"" + schema_ + "\".interval_conflict")),
              in_file);
}

// A transaction inside an open one (an import within a group of imports)
// is a savepoint on both stores: one that is not committed undoes only its
// own rows, and the group keeps the rest.
TEST_F(ServerStore, NestedTransactionsUndoOnlyTheirOwnRowsOnBothStores) {
    namespace hs = mvprot::history::sql;
    std::vector<std::pair<std::string, hs::Connection>> stores;
    stores.emplace_back("server", hs::open_server_history(uri(), history::OpenMode::kCreate, schema_));
    stores.emplace_back("file", hs::open_sqlite(db(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    for (auto& [name, c] : stores) {
        c.exec("CREATE TABLE t_nest (v BIGINT)");
        {
            hs::Transaction group(c);
            hs::Statement(c, "INSERT INTO t_nest (v) VALUES (1)").run();
            {
                hs::Transaction undone(c);
                hs::Statement(c, "INSERT INTO t_nest (v) VALUES (2)").run();
                // A failed statement inside it: on the server the whole
                // transaction would be lost without the savepoint.
                EXPECT_THROW(c.exec("INSERT INTO t_no_such_table (v) VALUES (9)"), history::Error) << name;
            }
            {
                hs::Transaction kept(c);
                hs::Statement(c, "INSERT INTO t_nest (v) VALUES (4)").run();
                kept.commit();
            }
            group.commit();
        }
        hs::Statement q(c, "SELECT count(*), sum(v) FROM t_nest");
        ASSERT_TRUE(q.step()) << name;
        EXPECT_EQ(q.int64(0), 2) << name;
        EXPECT_EQ(q.int64(1), 5) << name;
        EXPECT_FALSE(c.backend().in_transaction()) << name;
    }
    // Without a savepoint, a failed statement spoils the server's
    // transaction: its commit fails rather than storing part of it.
    hs::Connection& server = stores[0].second;
    hs::Transaction t(server);
    hs::Statement(server, "INSERT INTO t_nest (v) VALUES (8)").run();
    EXPECT_THROW(server.exec("INSERT INTO t_no_such_table (v) VALUES (9)"), history::Error);
    EXPECT_THROW(t.commit(), history::Error);
    EXPECT_FALSE(server.backend().in_transaction());
    EXPECT_EQ(sql("SELECT count(*) FROM \"" + schema_ + "\".t_nest"), "2");
}

// Many rows (an export) come from the server in parts through a cursor of
// the read transaction, in binary form, the same rows and values as one
// whole result gives: around the size of a part and across part
// boundaries, for every type of column the store reads.
TEST_F(ServerStore, ManyRowsComeInPartsWithTheValuesOfAWholeResult) {
    namespace hs = mvprot::history::sql;
    hs::Connection c = hs::open_server_history(uri(), history::OpenMode::kCreate, schema_);
    const char* query =
        "SELECT g, g::int, g % 2 = 0, g * 0.5::float8, 'r' || g, CASE WHEN g % 3 = 0 THEN NULL ELSE g END, "
        "decode(lpad(to_hex(g % 256), 2, '0'), 'hex') FROM generate_series(1, :n::bigint) g ORDER BY 1";
    for (const std::int64_t n : {0, 1, 9999, 10000, 10001, 20000, 25001}) {
        hs::Transaction read(c, hs::Transaction::kRead);
        hs::Statement q(c, query);
        q.many_rows().bind(":n", n);
        std::int64_t rows = 0;
        while (q.step()) {
            const std::int64_t g = ++rows;
            ASSERT_EQ(q.int64(0), g) << n;
            ASSERT_EQ(q.int64(1), g);
            ASSERT_EQ(q.int64(2), g % 2 == 0 ? 1 : 0);
            ASSERT_EQ(q.real(3), static_cast<double>(g) * 0.5);
            ASSERT_EQ(q.text(4), "r" + std::to_string(g));
            ASSERT_EQ(q.is_null(5), g % 3 == 0);
            ASSERT_EQ(q.blob(6), std::string(1, static_cast<char>(g % 256)));
            if (g == 1) {
                // The rows wait on the server while others are read.
                hs::Statement cursors(c, "SELECT count(*) FROM pg_cursors WHERE statement LIKE 'DECLARE%'");
                ASSERT_TRUE(cursors.step());
                EXPECT_EQ(cursors.int64(0), 1);
            }
        }
        EXPECT_EQ(rows, n);
        q.reset();
        read.commit();
    }
    // Outside a transaction the result comes whole.
    hs::Statement whole(c, query);
    whole.many_rows().bind(":n", std::int64_t{3});
    std::int64_t rows = 0;
    while (whole.step()) EXPECT_EQ(whole.int64(0), ++rows);
    EXPECT_EQ(rows, 3);
}

TEST(ServerUri, PasswordsLeftOutOfTheShownName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://u:pw@h:5/db", "postgresql://u@h:5/db"},
        {"postgresql://u:p@w@h/db?sslmode=require", "postgresql://u@h/db?sslmode=require"},
        {"postgres://h/db?password=pw&sslmode=verify-full", "postgres://h/db?sslmode=verify-full"},
        {"postgres://h/db?sslmode=disable&password=pw", "postgres://h/db?sslmode=disable"},
        {"postgresql://u@h1,h2:7/db", "postgresql://u@h1,h2:7/db"},
        {"postgresql:///db?host=/run/sock", "postgresql:///db?host=/run/sock"},
        {"postgresql://:pw@h", "postgresql://@h"},
    };
    for (const auto& [uri, shown] : cases) EXPECT_EQ(history::sql::redact_uri(uri), shown) << uri;
    // A server that cannot be reached: the message names the URI without
    // its password.
    try {
        history::Store::open("postgresql://u:pw@127.0.0.1:1/db?password=pw2", history::OpenMode::kExisting);
        ADD_FAILURE() << "no server on port 1, yet opened";
    } catch (const history::Error& e) {
        const std::string m = e.what();
        EXPECT_TRUE(m.starts_with("postgresql://u@127.0.0.1:1/db: cannot connect: ")) << m;
        EXPECT_EQ(m.find("pw"), std::string::npos) << m;
    }
}

}  // namespace
}  // namespace mvprot::test
