/*
 * Builds an old-format SQLite store on disk: the schema script runs first, then the version stamp,
 * then one device, dump and bytes row per entry, and last the derived rows. Failed SQL run through
 * exec is recorded as a test failure but doesn't stop the build, so later errors may follow from
 * the first.
 */
#include "version1.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "mvprot/history.h"
#include "support/files.h"

namespace mvprot::test {

namespace {

void exec(sqlite3* h, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
}

}  // namespace

void make_version_1(const std::string& db, const std::vector<V1Dump>& dumps) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    exec(h, "PRAGMA journal_mode = WAL");
    exec(h, read_file(std::string(MVPROT_SOURCE_DIR) + "/tests/history/schema_v1.sql"));
    exec(h, "PRAGMA application_id = " + std::to_string(history::kApplicationId) + "; PRAGMA user_version = 1");
    for (std::size_t k = 0; k < dumps.size(); ++k) {
        // Ids count from 1: dumps[0] becomes dump 1, and its bytes row below uses the same k + 1.
        const std::string id = std::to_string(k + 1);
        exec(h, "INSERT OR IGNORE INTO device(serial) VALUES ('" + dumps[k].serial + "')");
        exec(h, "INSERT INTO dump VALUES (" + id + ", '" + dumps[k].name +
                    "', (SELECT id FROM device WHERE serial = '" + dumps[k].serial + "'), 1600000000, " +
                    std::to_string(dumps[k].offset) + ", 0, NULL, '7.10Cb03', NULL, NULL, " +
                    std::to_string(dumps[k].bytes.size()) + ", " + id + ", 0, 0, 0, 0, 0, 0, 0, 0)");
        sqlite3_stmt* st = nullptr;
        // Bound as a blob, the bytes may hold quotes or NULs.
        sqlite3_prepare_v2(h, "INSERT INTO dump_bytes(dump_id, bytes) VALUES (?1, ?2)", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(k) + 1);
        sqlite3_bind_blob(st, 2, dumps[k].bytes.data(), static_cast<int>(dumps[k].bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    // Both derived rows refer to id 1, so dumps needs at least one entry.
    exec(h, "INSERT INTO interval VALUES (1, 5, 0, 600, 77777, NULL, 1)");
    exec(h,
         "INSERT INTO event(device_id, time_utc, kind, occurrence, value, dump_id) VALUES (1, 5, 'overflow', 0, "
         "NULL, 1)");
    sqlite3_close(h);
}

}  // namespace mvprot::test
