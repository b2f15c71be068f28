#include "sql_query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace mvprot::test {

std::string sql_query(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string out;
    // Read-write, as the tool's own reading commands open a history in WAL
    // mode: after an import was killed, the first connection recovers the
    // write-ahead log, which a read-only connection refuses to do ("attempt
    // to write a readonly database"). query_only keeps the checks from
    // writing anything else.
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << db << ": " << sqlite3_errmsg(h);
        sqlite3_close(h);
        return out;
    }
    sqlite3_busy_timeout(h, 10000);
    sqlite3_exec(h, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(h);
    } else {
        int rc = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!out.empty()) out += "\n";
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c > 0) out += "|";
                const auto* t = sqlite3_column_text(st, c);
                out += t != nullptr ? reinterpret_cast<const char*>(t) : "NULL";
            }
        }
        if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(h);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

void sql_edit(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << db << ": " << sqlite3_errmsg(h);
        sqlite3_close(h);
        return;
    }
    sqlite3_busy_timeout(h, 10000);
    char* error = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
    sqlite3_close(h);
}

}  // namespace mvprot::test
