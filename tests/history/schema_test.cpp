// The history's schema: what a new store is made of, held against the
// checked-in schema file, and the upgrade of a version-1 store, made here
// from the checked-in version-1 schema and rows as that version wrote them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "mvprot/history.h"
#include "sql_query.h"
#include "support/files.h"
#include "support/history_dumps.h"
#include "support/tool_process.h"
#include "version1.h"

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
    const std::vector<test::V1Dump> dumps = {{"a.dmp", test::device_dump(p), 3600},
                                             {"b.dmp", test::device_dump(p + test::counts(3, 400)), 0},
                                             {"c.dmp", test::device_dump(q), 0}};
    const std::string old = dir_ / "old.db";
    test::make_version_1(old, dumps);
    const std::string fresh = dir_ / "fresh.db";
    {
        Store f = Store::open(fresh, OpenMode::kCreate);
        f.add("a.dmp", dumps[0].bytes, 3600);
        f.add("b.dmp", dumps[1].bytes, std::nullopt);
        f.add("c.dmp", dumps[2].bytes, 0);
    }
    // A dry run refuses it, leaving it as it is.
    const std::string bytes = test::read_file(old);
    test::write_file(dir_ / "d.dmp", dumps[2].bytes);
    const test::ToolRun dry = test::run_tool(MVPROT_TOOL, {"history", "add", "--dry-run", old, dir_ / "d.dmp"});
    EXPECT_EQ(dry.exit_code, 65);
    EXPECT_NE(dry.err.find("history of schema version 1; a dry run leaves it as it is"), std::string::npos) << dry.err;
    EXPECT_EQ(test::read_file(old), bytes);
    // Asking for its version leaves it as it is; a reading command upgrades it.
    EXPECT_EQ(Store::schema_version_of(old), 1);
    EXPECT_EQ(test::sql_query(old, "PRAGMA user_version"), "1");
    Store s = Store::open(old, OpenMode::kExisting);
    EXPECT_EQ(Store::schema_version_of(old), 2);
    Store f = Store::open(fresh, OpenMode::kExisting);
    EXPECT_EQ(exported(s), exported(f));
    EXPECT_EQ(schema_of(old), schema_of(fresh));
    EXPECT_EQ(test::sql_query(old, "PRAGMA user_version"), "2");
    EXPECT_EQ(test::sql_query(old, "SELECT id, file_name, clock_offset, memory_id FROM dump ORDER BY id"),
              "1|a.dmp|3600|1\n2|b.dmp|3600|1\n3|c.dmp|0|2");
    EXPECT_EQ(test::sql_query(old, "SELECT count(*) FROM interval WHERE pulses = 77777"), "0");
    // The view of the merged intervals, in true UTC: the first memory's
    // clock ran an hour ahead.
    EXPECT_EQ(test::sql_query(old,
                              "SELECT device, start_utc, end_utc, pulses FROM merged_interval "
                              "ORDER BY end_utc, position LIMIT 1"),
              "23456|2021-11-03T06:00:00Z|2021-11-03T06:10:00Z|100");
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
