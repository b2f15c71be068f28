// The store's view of a database: a connection, prepared statements with
// named parameters, transactions, and failures as history::Error naming the
// store. Two backends implement it (an SQLite file, a PostgreSQL server);
// the store's code is written once against this interface. SQL that differs
// between the two (dialect, schema, metadata) stays in the backends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mvprot/history.h"

namespace mvprot::history::sql {

// One prepared statement of a backend. Parameters are numbered from 1;
// columns from 0. Text and blob values stay valid until the next step.
class StatementBackend {
public:
    virtual ~StatementBackend() = default;
    virtual void bind_int(int i, std::int64_t v) = 0;
    virtual void bind_real(int i, double v) = 0;
    virtual void bind_text(int i, std::string_view v) = 0;
    virtual void bind_blob(int i, std::string_view v) = 0;
    virtual void bind_null(int i) = 0;
    // The number of the parameter of that name (":device"); 0 when the
    // statement has none.
    virtual int index(const char* name) const = 0;
    // The statement gives many rows (an export): a backend that would
    // otherwise fetch the whole result at once fetches it in parts.
    virtual void fetch_in_parts() {}
    virtual bool step() = 0;
    virtual void reset() = 0;
    virtual bool is_null(int col) const = 0;
    virtual std::int64_t int64(int col) const = 0;
    virtual double real(int col) const = 0;
    virtual std::string_view text(int col) const = 0;
    virtual std::string_view blob(int col) const = 0;
};

// Many new rows of one table at once (the intervals of an import), for a
// backend that loads rows faster than statements insert them. Values are
// added column after column, in the order of the columns it was made for.
class RowLoader {
public:
    virtual ~RowLoader() = default;
    virtual void add_int(std::int64_t v) = 0;
    virtual void add_real(double v) = 0;
    virtual void add_null() = 0;
    // Stores the rows added so far; the loader can take more after it.
    virtual void finish() = 0;
};

// A transaction that the server ended because it conflicted with another
// one (a serialisation failure, a deadlock): nothing of it is stored, and
// the same work done again from its start may well succeed. It is a busy
// store to every caller that does not redo it.
class ConflictError : public Error {
public:
    explicit ConflictError(const std::string& message) : Error(Kind::kBusy, message) {}
};

enum class TransactionKind {
    // Writers take the store's write lock at once (waiting for it up to the
    // busy timeout), so that what the transaction reads stays true.
    kWrite,
    // Every statement reads the same state of the store.
    kRead,
};

class ConnectionBackend {
public:
    virtual ~ConnectionBackend() = default;
    virtual std::unique_ptr<StatementBackend> prepare(const char* sql) = 0;
    // Runs SQL without values or results.
    virtual void exec(const char* sql) = 0;
    // The id that the last insert of a row with a generated id gave it.
    virtual std::int64_t last_insert_id() = 0;
    virtual void begin(TransactionKind kind) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // Whether a transaction is open on the connection (a group of imports).
    virtual bool in_transaction() const = 0;
    // Whether imports gain from sharing one transaction: a file syncs at
    // every commit, a server commits cheaply and holds the history's write
    // lock, which other writers wait for, as long as a transaction lasts.
    virtual bool groups_pay() const { return true; }
    // A loader of rows into table(columns), `count` of them; none where
    // the backend has nothing faster than its statements (SQLite). With
    // `numbered`, each row gets the table's next id (its highest plus one,
    // as an insert without an id gets it).
    virtual std::unique_ptr<RowLoader> row_loader(const char* /*table*/, const char* /*columns*/, int /*count*/,
                                                  bool /*numbered*/ = false) {
        return nullptr;
    }
    // The schema version of the store.
    virtual int schema_version() = 0;
    // Sets the schema version (inside the upgrade's transaction).
    virtual void set_schema_version(int version) = 0;
};

class Connection {
public:
    Connection() = default;
    Connection(std::unique_ptr<ConnectionBackend> b, std::string name) : b_(std::move(b)), path_(std::move(name)) {}
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() = default;

    ConnectionBackend& backend() const { return *b_; }
    // The store's name as messages show it (a server's URI without its
    // password).
    const std::string& path() const { return path_; }
    void exec(const char* sql) { b_->exec(sql); }
    std::int64_t last_insert_id() { return b_->last_insert_id(); }

private:
    std::unique_ptr<ConnectionBackend> b_;
    std::string path_;
};

class Statement {
public:
    Statement(const Connection& c, const char* sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() = default;

    Statement& bind(int i, std::int64_t v) { return st_->bind_int(i, v), *this; }
    Statement& bind(int i, double v) { return st_->bind_real(i, v), *this; }
    Statement& bind_text(int i, std::string_view v) { return st_->bind_text(i, v), *this; }
    Statement& bind_blob(int i, std::string_view v) { return st_->bind_blob(i, v), *this; }
    Statement& bind_null(int i) { return st_->bind_null(i), *this; }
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
    // Rows are many (an export, a device's whole history): they are read in
    // parts, whatever their number, within a transaction.
    Statement& many_rows() { return st_->fetch_in_parts(), *this; }
    // Steps once: true with a row, false when done. Throws on failure.
    bool step() { return st_->step(); }
    // Steps a statement that gives no row, then resets it for the next use.
    void run() {
        step();
        reset();
    }
    void reset() { st_->reset(); }

    bool is_null(int col) const { return st_->is_null(col); }
    std::int64_t int64(int col) const { return st_->int64(col); }
    double real(int col) const { return st_->real(col); }
    std::string_view text(int col) const { return st_->text(col); }
    std::string_view blob(int col) const { return st_->blob(col); }

private:
    const Connection& c_;
    std::unique_ptr<StatementBackend> st_;
};

// A transaction that is rolled back unless it is committed. Inside a
// transaction that is open already (a group of imports), it is a savepoint
// of its own: committing releases it into the open transaction, and one
// that is not committed undoes only what was done since it began.
class Transaction {
public:
    using Kind = TransactionKind;
    static constexpr Kind kWrite = Kind::kWrite;
    static constexpr Kind kRead = Kind::kRead;
    explicit Transaction(Connection& c, Kind kind = kWrite) : c_(c), nested_(c.backend().in_transaction()) {
        if (nested_)
            c_.exec("SAVEPOINT mvprot_part");
        else
            c_.backend().begin(kind);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (!open_) return;
        if (nested_)
            undo_savepoint();
        else
            c_.backend().rollback();
    }
    void commit() {
        if (nested_)
            c_.exec("RELEASE mvprot_part");
        else
            c_.backend().commit();
        open_ = false;
    }

private:
    // The savepoint is undone and dropped; should the failure have ended the
    // whole transaction already, both fail harmlessly.
    void undo_savepoint() noexcept {
        try {
            c_.exec("ROLLBACK TO mvprot_part");
            c_.exec("RELEASE mvprot_part");
        } catch (...) {  // NOLINT(bugprone-empty-catch): the transaction is gone already
        }
    }
    Connection& c_;
    bool nested_;
    bool open_ = true;
};

}  // namespace mvprot::history::sql
