// The history's schema: what a new store is made of, held against the
// checked-in schema file, and the upgrade of a version-1 store, made here
// from the checked-in version-1 schema and rows as that version wrote them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "history/history.h"
#include "sql_query.h"
#include "support/files.h"
#include "support/history_dumps.h"

namespace mvprot::history {
namespace {

using test::Bytes;
using test::operator+;

// The tables, indexes and views of the file, as SQLite keeps their text.
std::string schema_of(const std::string& db) {
    return test::sql_query(db,
                           "SELECT type || ' ' || name || char(10) || sql || ';' FROM sqlite_schema "
                           "WHERE sql IS NOT NULL ORDER BY type, name") +
           "\n";
}

void exec(sqlite3* h, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
}

struct V1Dump {
    std::string name, bytes;
    std::int32_t offset;
};

// A store as version 1 left it: its schema, a device, the dumps with their
// bytes, and derived rows that version 2 does not take over (a made-up
// interval and event, which the upgrade must not keep).
void make_version_1(const std::string& db, const std::vector<V1Dump>& dumps) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    exec(h, "PRAGMA journal_mode = WAL");
    exec(h, test::read_file(std::string(MVPROT_SOURCE_DIR) + "/tests/history/schema_v1.sql"));
    exec(h, "PRAGMA application_id = " + std::to_string(kApplicationId) + "; PRAGMA user_version = 1");
    exec(h, "INSERT INTO device(id, serial) VALUES (1, '23456')");
    for (std::size_t k = 0; k < dumps.size(); ++k) {
        const std::string id = std::to_string(k + 1);
        exec(h, "INSERT INTO dump VALUES (" + id + ", '" + dumps[k].name + "', 1, 1600000000, " +
                    std::to_string(dumps[k].offset) + ", 0, NULL, '7.10Cb03', NULL, NULL, " +
                    std::to_string(dumps[k].bytes.size()) + ", " + id + ", 0, 0, 0, 0, 0, 0, 0, 0)");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO dump_bytes(dump_id, bytes) VALUES (?1, ?2)", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(k + 1));
        sqlite3_bind_blob(st, 2, dumps[k].bytes.data(), static_cast<int>(dumps[k].bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    exec(h, "INSERT INTO interval VALUES (1, 5, 0, 600, 77777, NULL, 1)");
    exec(h,
         "INSERT INTO event(device_id, time_utc, kind, occurrence, value, dump_id) VALUES (1, 5, 'overflow', 0, "
         "NULL, 1)");
    sqlite3_close(h);
}

std::string exported(Store& s) {
    formats::StringSink out;
    formats::ExportWriter w(out, formats::Format::kNdjson, formats::Rows::kBoth);
    s.export_rows({}, w);
    EXPECT_TRUE(w.finish());
    return out.text;
}

class HistorySchema : public ::testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(HistorySchema, ANewStoreHasTheCheckedInSchema) {
    const std::string db = dir_ / "new.db";
    Store::open(db, OpenMode::kCreate);
    // The file's comment lines ("-- ...") are no part of the schema.
    std::string expected;
    const std::string file = test::read_file(std::string(MVPROT_SOURCE_DIR) + "/tests/history/schema_v2.sql");
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find('\n', at);
        const std::string line = file.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (!line.starts_with("--")) expected += line;
        at = end == std::string::npos ? file.size() : end + 1;
    }
    EXPECT_EQ(schema_of(db), expected);
    EXPECT_EQ(test::sql_query(db, "PRAGMA user_version"), std::to_string(kSchemaVersion));
}

// The one step of the chain so far: version 1 to 2.
TEST_F(HistorySchema, AVersion1StoreOpensAsVersion2WithItsDumpsDerivedAnew) {
    const Bytes p = test::ten_minute_protocol(2021, 11, 3, 7, 10);
    // A clock set back across a clear, which version 1 merged wrongly, and
    // an offset forgotten on the second import of the first memory.
    const Bytes q = test::interval(0x08) + test::timestamp6(2021, 11, 3, 8, 0, 0) + test::counts(5, 900);
    const std::vector<V1Dump> dumps = {{"a.dmp", test::device_dump(p), 3600},
                                       {"b.dmp", test::device_dump(p + test::counts(3, 400)), 0},
                                       {"c.dmp", test::device_dump(q), 0}};
    const std::string old = dir_ / "old.db";
    make_version_1(old, dumps);
    const std::string fresh = dir_ / "fresh.db";
    {
        Store f = Store::open(fresh, OpenMode::kCreate);
        f.add("a.dmp", dumps[0].bytes, 3600);
        f.add("b.dmp", dumps[1].bytes, std::nullopt);
        f.add("c.dmp", dumps[2].bytes, 0);
    }
    // A reading command upgrades it.
    Store s = Store::open(old, OpenMode::kExisting);
    Store f = Store::open(fresh, OpenMode::kExisting);
    EXPECT_EQ(exported(s), exported(f));
    EXPECT_EQ(schema_of(old), schema_of(fresh));
    EXPECT_EQ(test::sql_query(old, "PRAGMA user_version"), "2");
    EXPECT_EQ(test::sql_query(old, "SELECT id, file_name, clock_offset, memory_id FROM dump ORDER BY id"),
              "1|a.dmp|3600|1\n2|b.dmp|3600|1\n3|c.dmp|0|2");
    EXPECT_EQ(test::sql_query(old, "SELECT count(*) FROM interval WHERE pulses = 77777"), "0");
    EXPECT_EQ(s.dump_bytes(2), dumps[1].bytes);
    // Rebuilding changes nothing that is shown.
    {
        Store w = Store::open(old, OpenMode::kCreate);
        w.rebuild();
    }
    EXPECT_EQ(exported(s), exported(f));
}

}  // namespace
}  // namespace mvprot::history
