// A thin layer over SQLite's C API: a connection and prepared statements
// that own their handles, bind every value (no value is ever part of the
// SQL text) and turn every failure into a history::Error naming the file.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mvprot/history.h"

namespace mvprot::history::sql {

// The kind of Error that a result code of SQLite stands for.
Error::Kind error_kind(int rc);

class Connection {
public:
    Connection() = default;
    // Opens file with the sqlite3_open_v2 flags; throws on failure. Messages
    // name the file as `shown` (the user's name for it), or as file itself.
    Connection(const std::string& file, int flags, const std::string& shown = {});
    Connection(Connection&& o) noexcept : db_(o.db_), path_(std::move(o.path_)) { o.db_ = nullptr; }
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* get() const { return db_; }
    const std::string& path() const { return path_; }
    // Runs SQL without values or results (schema, transactions, pragmas).
    void exec(const char* sql);
    // Throws an Error for rc with SQLite's message, prefixed by the file.
    [[noreturn]] void fail(int rc, std::string_view what) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

class Statement {
public:
    Statement(const Connection& c, const char* sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int i, std::int64_t v);
    Statement& bind(int i, double v);
    Statement& bind_text(int i, std::string_view v);
    Statement& bind_blob(int i, std::string_view v);
    Statement& bind_null(int i);
    // The same by the parameter's name as the SQL text writes it
    // (":device"); a name the statement lacks is a fault of the caller.
    Statement& bind(const char* name, std::int64_t v) { return bind(index(name), v); }
    Statement& bind(const char* name, double v) { return bind(index(name), v); }
    Statement& bind_text(const char* name, std::string_view v) { return bind_text(index(name), v); }
    Statement& bind_blob(const char* name, std::string_view v) { return bind_blob(index(name), v); }
    Statement& bind_null(const char* name) { return bind_null(index(name)); }
    // An optional value: NULL when there is none.
    template <typename T>
    Statement& bind_optional(const char* name, const std::optional<T>& v) {
        return v ? bind(name, static_cast<std::int64_t>(*v)) : bind_null(name);
    }
    int index(const char* name) const;
    // Steps once: true with a row, false when done. Throws on failure.
    bool step();
    // Steps a statement that gives no row, then resets it for the next use.
    void run();
    void reset();

    bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    std::string_view text(int col) const;
    std::string_view blob(int col) const;

private:
    // Throws for a result code other than SQLITE_OK.
    Statement& check(int rc);
    // The value of column col at p (as sqlite3_column_text or _blob gave
    // it), empty for NULL.
    std::string_view bytes(const void* p, int col) const;
    const Connection& c_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A transaction that is rolled back unless it is committed. Inside a
// transaction that is open already (a group of imports), it is a savepoint
// of its own: committing releases it into the open transaction, and one
// that is not committed undoes only what was done since it began.
class Transaction {
public:
    enum Kind {
        // BEGIN IMMEDIATE: the write lock is taken at once (waiting for it up
        // to the busy timeout), so that what the transaction reads stays true.
        kWrite,
        // BEGIN: every statement reads the same state of the file.
        kRead,
    };
    explicit Transaction(Connection& c, Kind kind = kWrite);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    Connection& c_;
    bool nested_;
    bool open_ = true;
};

}  // namespace mvprot::history::sql
