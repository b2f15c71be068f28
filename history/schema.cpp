#include "history/schema.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "history/migrate.h"
#include "history/store_file.h"
#include "history/store_place.h"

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

bool is_empty_database(const Inspection& in) {
    return in.application_id == 0 && in.objects == 0 && in.user_version == 0;
}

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
// `file` is the resolved path, `shown` the user's name of it.
enum class FileState { kMissing, kEmpty, kSqlite, kSqliteWal };

FileState file_state(const std::string& file, const std::string& shown) {
    FileHead head;
    try {
        head = read_file_head(file);
    } catch (const Error& e) {
        // Named as the user named it, not by the resolved path.
        const std::string what = e.what();
        if (file == shown || what.compare(0, file.size(), file) != 0) throw;
        throw Error(e.kind(), shown + what.substr(file.size()));
    }
    if (head.missing) return FileState::kMissing;
    if (!head.regular) throw Error(Error::Kind::kNotHistory, shown + ": not a regular file");
    if (head.size == 0) return FileState::kEmpty;
    if (head.got != sizeof head.bytes || std::memcmp(head.bytes, "SQLite format 3", 16) != 0)
        throw Error(Error::Kind::kNotHistory, shown + ": not an SQLite database; left as it is");
    return head.bytes[18] == 2 && head.bytes[19] == 2 ? FileState::kSqliteWal : FileState::kSqlite;
}

// A connection to look at an existing database without changing it. A
// database in WAL mode where this process may write is read through a
// connection that may write: only such a connection removes the -wal and
// -shm files again that reading creates (reading changes nothing in the
// database itself). Where it may not (read-only media or folder, a
// read-only file, a network file system), a WAL database without a -wal
// file is read as immutable, which creates nothing; one with a -wal file
// (a writer stopped before it could fold it in) through a read-only
// connection that reads it. Any other database is read through a read-only
// connection, which creates nothing.
sql::Connection looking_connection(const std::string& file, const std::string& shown, FileState state) {
    int flags = SQLITE_OPEN_READONLY;
    std::string name = file;
    if (state == FileState::kSqliteWal) {
        if (place::why_not_writable(file).empty()) {
            flags = SQLITE_OPEN_READWRITE;
        } else if (place::file_size(file + "-wal") == 0) {
            name = place::immutable_uri(file);
            flags |= SQLITE_OPEN_URI;
        }
    }
    sql::Connection c = sql::open_sqlite(name, flags, shown);
    sqlite3_busy_timeout(sql::sqlite_handle(c), kBusyTimeoutMs);
    return c;
}

// The file a writing command may change, or an Error that says why not.
// What the file is comes first: another program's database is called so
// wherever it lies.
void check_writable(const std::string& file, const std::string& shown) {
    const std::string why = place::why_not_writable(file);
    if (why.empty()) return;
    const FileState state = file_state(file, shown);
    if (state == FileState::kSqlite || state == FileState::kSqliteWal)
        check_history(inspect(looking_connection(file, shown, state)), shown);
    throw Error(Error::Kind::kCannotCreate, shown + ": the history cannot be written here: " + why +
                                                "; nothing was changed (reading commands work)");
}

// A -journal file beside the store is a transaction in progress or one that
// a stopped command left unfinished (the creation of a store among them).
// SQLite plays a left one back when it first reads the file, which waits
// for a transaction in progress and leaves the file as it was before the
// unfinished one: a store that was being created is then empty again.
void settle_journal(const std::string& file, const std::string& shown) {
    if (!place::is_hot_journal(file + "-journal")) return;
    try {
        sql::Connection c = sql::open_sqlite(file, SQLITE_OPEN_READWRITE, shown);
        sqlite3_busy_timeout(sql::sqlite_handle(c), kBusyTimeoutMs);
        sql::Statement read(c, "SELECT count(*) FROM sqlite_schema");
        read.step();
    } catch (const Error& e) {
        // What the file is, file_state and inspect say next.
        if (e.kind() == Error::Kind::kBusy || e.kind() == Error::Kind::kIo) throw;
    }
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

// The schema, its application id and its version are written in one
// transaction of SQLite's rollback journal, and only then is the file turned
// to WAL mode: a command stopped or a disk full during the creation leaves
// an empty file (SQLite plays the journal back) or a whole history, never an
// SQLite file without the id that the next command would have to call
// another program's.
void create_schema(sql::Connection& c) {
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
    const std::string file = place::sqlite_path(path, path);
    if (mode == OpenMode::kExisting) {
        const bool unfinished = place::is_hot_journal(file + "-journal");
        FileState state = FileState::kMissing;
        try {
            state = file_state(file, path);
        } catch (const Error& e) {
            if (!unfinished || e.kind() != Error::Kind::kNotHistory) throw;
            state = FileState::kEmpty;
        }
        if (state == FileState::kMissing) throw Error(Error::Kind::kMissing, path + ": no such history database");
        if (unfinished && state != FileState::kSqlite && state != FileState::kSqliteWal) state = FileState::kEmpty;
        if (state == FileState::kEmpty)
            throw Error(Error::Kind::kNotHistory,
                        unfinished ? path +
                                         ": a history whose creation was stopped; the next writing command "
                                         "(mvprot history add) completes it"
                                   : path + ": empty file, no history database");
        sql::Connection c = looking_connection(file, path, state);
        check_history(inspect(c), path);
        // Reading commands never write, whatever SQL they run.
        c.exec("PRAGMA query_only = 1");
        return c;
    }
    check_writable(file, path);
    settle_journal(file, path);
    const FileState state = file_state(file, path);
    // Only a missing or empty file becomes a new history: an SQLite file
    // without the history's application id is another program's, however
    // empty, and stays as it is.
    const bool fresh = state == FileState::kMissing || state == FileState::kEmpty;
    if (!fresh) check_history(inspect(looking_connection(file, path, state)), path);
    sql::Connection c = sql::open_sqlite(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path);
    sqlite3_busy_timeout(sql::sqlite_handle(c), kBusyTimeoutMs);
    if (fresh) create_schema(c);
    // A history that a stopped command left before it turned to WAL mode is
    // completed here; one in WAL mode stays as it is.
    use_wal(c);
    // Every commit reaches the disk before the import reports it: a power
    // cut after "N new intervals" loses none of them.
    c.exec("PRAGMA synchronous = FULL");
    return c;
}

}  // namespace mvprot::history
