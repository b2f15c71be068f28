/*
 * Runs the store's connection and statement calls on SQLite's C API. open_sqlite opens the file
 * and gives the handle to a connection object, which owns it and makes the statements; each
 * statement keeps a reference back to its connection and must be gone before it. A failing
 * prepare, bind, step or exec ends in the connection's fail, which throws an Error with the kind
 * that error_kind picks and the file's shown name in front. Rollback, reset and close drop their
 * result codes.
 */
#include "history/sqlite.h"

namespace mvprot::history::sql {

Error::Kind error_kind(int rc) {
    // The low byte of an extended result code is its primary code, so one case covers a whole
    // family: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF = 5 is SQLITE_BUSY. Codes without a
    // case, a full disk among them, become kIo.
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Error::Kind::kBusy;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT: return Error::Kind::kNotHistory;
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return Error::Kind::kCannotCreate;
        default: return Error::Kind::kIo;
    }
}

namespace {

class SqliteConnection;

class SqliteStatement final : public StatementBackend {
public:
    SqliteStatement(const SqliteConnection& c, const char* sql);
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void bind_int(int i, std::int64_t v) override { check(sqlite3_bind_int64(stmt_, i, v)); }
    void bind_real(int i, double v) override { check(sqlite3_bind_double(stmt_, i, v)); }
    void bind_text(int i, std::string_view v) override {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may
        // go away before the step.
        check(sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bind_blob(int i, std::string_view v) override {
        // A zero-length blob is still a blob, not NULL.
        check(v.empty() ? sqlite3_bind_zeroblob(stmt_, i, 0)
                        : sqlite3_bind_blob64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT));
    }
    void bind_null(int i) override { check(sqlite3_bind_null(stmt_, i)); }
    int index(const char* name) const override { return sqlite3_bind_parameter_index(stmt_, name); }
    bool step() override;
    // sqlite3_reset keeps the bound values, so they are cleared as well: a parameter that the next
    // use leaves unbound is NULL, not the last run's value.
    void reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    bool is_null(int col) const override { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::int64_t int64(int col) const override { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const override { return sqlite3_column_double(stmt_, col); }
    // The view points into SQLite's own memory and ends with the next step or reset; a caller that
    // keeps the text copies it.
    std::string_view text(int col) const override { return bytes(sqlite3_column_text(stmt_, col), col); }
    std::string_view blob(int col) const override { return bytes(sqlite3_column_blob(stmt_, col), col); }

private:
    void check(int rc);
    // The value of column col at p (as sqlite3_column_text or _blob gave
    // it), empty for NULL.
    std::string_view bytes(const void* p, int col) const {
        // The length is asked for after the pointer, as SQLite's
        // documentation has it: a conversion of the value can change it.
        const int n = sqlite3_column_bytes(stmt_, col);
        return p != nullptr ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n))
                            : std::string_view();
    }
    const SqliteConnection& c_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteConnection final : public ConnectionBackend {
public:
    SqliteConnection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    // sqlite3_close refuses while a statement is not finalized, and the handle would then stay
    // open.
    ~SqliteConnection() override { sqlite3_close(db_); }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* get() const { return db_; }
    // Throws an Error for rc with SQLite's message, prefixed by the file.
    [[noreturn]] void fail(int rc, std::string_view what) const {
        std::string message = path_ + ": " + std::string(what) + ": ";
        // sqlite3_errmsg tells of the connection's latest failure, so it is used only if that
        // failure is rc.
        message += sqlite3_errcode(db_) == rc ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        throw Error(error_kind(rc), message);
    }

    std::unique_ptr<StatementBackend> prepare(const char* sql) override {
        return std::make_unique<SqliteStatement>(*this, sql);
    }
    void exec(const char* sql) override {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(rc, "database error");
    }
    std::int64_t last_insert_id() override { return sqlite3_last_insert_rowid(db_); }
    // BEGIN IMMEDIATE takes the write lock at once, so a store that another process is writing
    // fails here and not halfway through the changes.
    void begin(TransactionKind kind) override { exec(kind == TransactionKind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void commit() override { exec("COMMIT"); }
    void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
    bool in_transaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    int schema_version() override {
        SqliteStatement q(*this, "PRAGMA user_version");
        return q.step() ? static_cast<int>(q.int64(0)) : 0;
    }
    void set_schema_version(int version) override {
        exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
    }

private:
    sqlite3* db_;
    std::string path_;
};

SqliteStatement::SqliteStatement(const SqliteConnection& c, const char* sql) : c_(c) {
    const int rc = sqlite3_prepare_v3(c.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    // If preparing fails, stmt_ stays null and the destructor does not run, so nothing is left to
    // finalize.
    if (rc != SQLITE_OK) c_.fail(rc, "database error");
}

void SqliteStatement::check(int rc) {
    if (rc != SQLITE_OK) c_.fail(rc, "database error");
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    c_.fail(rc, "database error");
}

}  // namespace

Connection open_sqlite(const std::string& file, int flags, const std::string& shown) {
    const std::string& path = shown.empty() ? file : shown;
    sqlite3* db = nullptr;
    // A connection is used by one thread at a time (as a Store is): no
    // mutex around each call.
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still give a handle: it holds the message, which is copied before the
        // handle is closed. Closing a null handle does nothing.
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw Error(error_kind(rc), path + ": cannot open: " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    return Connection(std::make_unique<SqliteConnection>(db, path), path);
}

sqlite3* sqlite_handle(const Connection& c) {
    const auto* s = dynamic_cast<const SqliteConnection*>(&c.backend());
    return s != nullptr ? s->get() : nullptr;
}

}  // namespace mvprot::history::sql
