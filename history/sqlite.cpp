#include "history/sqlite.h"

namespace mvprot::history::sql {

Error::Kind error_kind(int rc) {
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

Connection::Connection(const std::string& file, int flags, const std::string& shown)
    : path_(shown.empty() ? file : shown) {
    // A connection is used by one thread at a time (as a Store is): no
    // mutex around each call.
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(error_kind(rc), path_ + ": cannot open: " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        sqlite3_close(db_);
        db_ = o.db_;
        path_ = std::move(o.path_);
        o.db_ = nullptr;
    }
    return *this;
}

Connection::~Connection() { sqlite3_close(db_); }

void Connection::fail(int rc, std::string_view what) const {
    std::string message = path_ + ": " + std::string(what) + ": ";
    message += db_ != nullptr && sqlite3_errcode(db_) == rc ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    throw Error(error_kind(rc), message);
}

void Connection::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc, "database error");
}

Statement::Statement(const Connection& c, const char* sql) : c_(c) {
    const int rc = sqlite3_prepare_v3(c.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) c_.fail(rc, "database error");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::check(int rc) {
    if (rc != SQLITE_OK) c_.fail(rc, "database error");
    return *this;
}

Statement& Statement::bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(stmt_, i, v)); }

Statement& Statement::bind(int i, double v) { return check(sqlite3_bind_double(stmt_, i, v)); }

Statement& Statement::bind_text(int i, std::string_view v) {
    return check(sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind_blob(int i, std::string_view v) {
    // A zero-length blob is still a blob, not NULL.
    const int rc = v.empty() ? sqlite3_bind_zeroblob(stmt_, i, 0)
                             : sqlite3_bind_blob64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT);
    return check(rc);
}

Statement& Statement::bind_null(int i) { return check(sqlite3_bind_null(stmt_, i)); }

int Statement::index(const char* name) const {
    const int i = sqlite3_bind_parameter_index(stmt_, name);
    if (i == 0) c_.fail(SQLITE_RANGE, std::string("no parameter ") + name + " in the statement");
    return i;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    c_.fail(rc, "database error");
}

void Statement::run() {
    step();
    reset();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string_view Statement::bytes(const void* p, int col) const {
    // The length is asked for after the pointer, as SQLite's documentation
    // has it: a conversion of the value can change it.
    const int n = sqlite3_column_bytes(stmt_, col);
    return p != nullptr ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n))
                        : std::string_view();
}

std::string_view Statement::text(int col) const { return bytes(sqlite3_column_text(stmt_, col), col); }

std::string_view Statement::blob(int col) const { return bytes(sqlite3_column_blob(stmt_, col), col); }

Transaction::Transaction(Connection& c, Kind kind) : c_(c), nested_(sqlite3_get_autocommit(c.get()) == 0) {
    c_.exec(nested_ ? "SAVEPOINT mvprot_part" : kind == kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (!open_) return;
    // A savepoint is undone and dropped; should the failure have ended the
    // whole transaction already, both fail harmlessly.
    if (nested_)
        sqlite3_exec(c_.get(), "ROLLBACK TO mvprot_part; RELEASE mvprot_part", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(c_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    c_.exec(nested_ ? "RELEASE mvprot_part" : "COMMIT");
    open_ = false;
}

}  // namespace mvprot::history::sql
