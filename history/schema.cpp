#include "history/schema.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "history/migrate.h"
#include "history/store_file.h"

namespace mvprot::history {

namespace {

struct Inspection {
    std::int64_t application_id = 0;
    std::int64_t user_version = 0;
    std::int64_t objects = 0;  // tables, indexes, views, triggers
};

Inspection inspect(const sql::Connection& c) {
    Inspection in;
    try {
        sql::Statement app(c, "PRAGMA application_id");
        if (app.step()) in.application_id = app.int64(0);
        sql::Statement ver(c, "PRAGMA user_version");
        if (ver.step()) in.user_version = ver.int64(0);
        sql::Statement objects(c, "SELECT count(*) FROM sqlite_schema");
        if (objects.step()) in.objects = objects.int64(0);
    } catch (const Error& e) {
        if (e.kind() != Error::Kind::kNotHistory) throw;
        throw Error(Error::Kind::kNotHistory, c.path() + ": not an SQLite database, or a damaged one");
    }
    return in;
}

bool is_empty_database(const Inspection& in) { return in.application_id == 0 && in.objects == 0; }

// Refuses what is not a history of a version this build reads.
void check_history(const Inspection& in, const std::string& path) {
    if (in.application_id != kApplicationId) {
        char id[16];
        std::snprintf(id, sizeof id, "%08llX", static_cast<unsigned long long>(in.application_id) & 0xFFFFFFFFull);
        throw Error(Error::Kind::kNotHistory, path + ": an SQLite database of another program (application id " + id +
                                                  ", " + std::to_string(in.objects) +
                                                  " schema objects), not an mvprot history; left as it is");
    }
    if (in.user_version > kSchemaVersion)
        throw Error(Error::Kind::kNewerVersion, path + ": history of schema version " +
                                                    std::to_string(in.user_version) + ", newer than this mvprot (" +
                                                    std::to_string(kSchemaVersion) + ") reads; left as it is");
    if (in.user_version < 1)
        throw Error(Error::Kind::kNotHistory, path + ": history database without a schema version; left as it is");
}

// What the file is before SQLite sees it: missing, empty, or an SQLite
// database by its first 16 bytes, in WAL mode or not by the two bytes after
// them; anything else is refused here, so that SQLite never opens it.
enum class FileState { kMissing, kEmpty, kSqlite, kSqliteWal };

FileState file_state(const std::string& path) {
    const FileHead head = read_file_head(path);
    if (head.missing) return FileState::kMissing;
    if (!head.regular) throw Error(Error::Kind::kNotHistory, path + ": not a regular file");
    if (head.size == 0) return FileState::kEmpty;
    if (head.got != sizeof head.bytes || std::memcmp(head.bytes, "SQLite format 3", 16) != 0)
        throw Error(Error::Kind::kNotHistory, path + ": not an SQLite database; left as it is");
    return head.bytes[18] == 2 && head.bytes[19] == 2 ? FileState::kSqliteWal : FileState::kSqlite;
}

// A connection to look at an existing database without changing it. A
// database in WAL mode is read through a connection that may write: only
// such a connection removes the -wal and -shm files again that reading
// creates (reading changes nothing in the database itself). Any other
// database is read through a read-only connection, which creates nothing.
sql::Connection looking_connection(const std::string& path, FileState state) {
    const int flags = state == FileState::kSqliteWal ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    sql::Connection c(path, flags | SQLITE_OPEN_NOFOLLOW);
    sqlite3_busy_timeout(c.get(), kBusyTimeoutMs);
    return c;
}

// Switching a new file to WAL needs it to itself for a moment; another
// process that creates the same file at the same time may hold it.
void use_wal(sql::Connection& c) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            sql::Statement mode(c, "PRAGMA journal_mode=WAL");
            const std::string got = mode.step() ? std::string(mode.text(0)) : std::string();
            if (got != "wal")
                throw Error(Error::Kind::kCannotCreate, c.path() + ": the file system does not allow WAL mode");
            return;
        } catch (const Error& e) {
            if (e.kind() != Error::Kind::kBusy || std::chrono::steady_clock::now() > deadline) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

void create_schema(sql::Connection& c) {
    use_wal(c);
    sql::Transaction t(c);
    // Another process may have created the schema meanwhile.
    const Inspection in = inspect(c);
    if (is_empty_database(in)) {
        create_current_schema(c);
        c.exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        c.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    } else {
        check_history(in, c.path());
    }
    t.commit();
}

}  // namespace

sql::Connection open_history(const std::string& path, OpenMode mode) {
    const FileState state = file_state(path);
    if (mode == OpenMode::kExisting) {
        if (state == FileState::kMissing) throw Error(Error::Kind::kMissing, path + ": no such history database");
        if (state == FileState::kEmpty)
            throw Error(Error::Kind::kNotHistory, path + ": empty file, no history database");
        sql::Connection c = looking_connection(path, state);
        check_history(inspect(c), path);
        // Reading commands never write, whatever SQL they run.
        c.exec("PRAGMA query_only = 1");
        return c;
    }
    bool fresh = state == FileState::kMissing || state == FileState::kEmpty;
    if (!fresh) {
        const sql::Connection look = looking_connection(path, state);
        const Inspection in = inspect(look);
        fresh = is_empty_database(in);
        if (!fresh) check_history(in, path);
    }
    sql::Connection c(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW);
    sqlite3_busy_timeout(c.get(), kBusyTimeoutMs);
    if (fresh) create_schema(c);
    // Every commit reaches the disk before the import reports it: a power
    // cut after "N new intervals" loses none of them.
    c.exec("PRAGMA synchronous = FULL");
    return c;
}

}  // namespace mvprot::history
