#include "history/postgres.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "history/schema.h"

namespace mvprot::history::sql {

namespace {

// libpq's messages end with a newline; some quote the connection text. A
// password that the URI gave is cut out of them as well.
std::string clean_message(const char* m, const std::string& password) {
    std::string s;
    // The lines of a message ("... failed: Connection refused\n\tIs the
    // server running ...?") become one: the tool's messages are one line.
    for (const char* c = m != nullptr ? m : ""; *c != '\0'; ++c) {
        if (*c == '\n') {
            while (c[1] == '\t' || c[1] == ' ') ++c;
            if (c[1] != '\0') s += "; ";
        } else {
            s += *c == '\t' ? ' ' : *c;
        }
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (!password.empty())
        for (std::size_t p = s.find(password); p != std::string::npos; p = s.find(password, p))
            s.replace(p, password.size(), "***");
    return s;
}

Error::Kind error_kind(const char* sqlstate) {
    const std::string_view st = sqlstate != nullptr ? sqlstate : "";
    // serialization_failure, deadlock_detected, lock_not_available,
    // query_canceled (a lock wait that timed out)
    if (st == "40001" || st == "40P01" || st == "55P03" || st == "57014") return Error::Kind::kBusy;
    if (st == "42501" || st == "25006" || st.starts_with("28")) return Error::Kind::kCannotCreate;
    return Error::Kind::kIo;
}

// The SQL text of the store in this server's dialect: parameters ":name"
// and "?N" become "$N" (one number per name), and the few SQLite forms that
// the store's statements use are written as PostgreSQL writes them.
struct Translated {
    std::string text;
    std::map<std::string, int, std::less<>> names;
};

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// Appends the key sql[from, end) with SQLite's place of NULL.
void append_key(std::string& out, const std::string& sql, std::size_t from, std::size_t end) {
    std::size_t last = end;
    while (last > from && std::isspace(static_cast<unsigned char>(sql[last - 1]))) --last;
    out.append(sql, from, last - from);
    out += std::string_view(sql).substr(from, last - from).ends_with(" DESC") ? " NULLS LAST" : " NULLS FIRST";
    out.append(sql, last, end - last);
}

// Appends the keys of the ORDER BY list from `from` on; returns where the
// list ends (a closing parenthesis, LIMIT, OFFSET or the end).
std::size_t append_order_keys(std::string& out, const std::string& sql, std::size_t from) {
    int depth = 0;
    std::size_t key = from, j = from;
    for (; j < sql.size(); ++j) {
        const char c = sql[j];
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) break;
        if (depth != 0) continue;
        if (sql.compare(j, 6, " LIMIT") == 0 || sql.compare(j, 7, " OFFSET") == 0) break;
        if (c == ',') {
            append_key(out, sql, key, j);
            out += ',';
            key = j + 1;
        }
    }
    append_key(out, sql, key, j);
    return j;
}

// SQLite orders NULL before every value, PostgreSQL after: each key of an
// ORDER BY gets the SQLite order (NULLS FIRST ascending, NULLS LAST
// descending), so that records without a time come where a file has them.
std::string nulls_as_sqlite(const std::string& sql) {
    std::string out;
    std::size_t i = 0;
    for (std::size_t at = sql.find("ORDER BY"); at != std::string::npos; at = sql.find("ORDER BY", i)) {
        out.append(sql, i, at + 8 - i);
        i = append_order_keys(out, sql, at + 8);
    }
    out.append(sql, i, std::string::npos);
    return out;
}

Translated translate(const char* sql) {
    std::string in = sql;
    bool ignore = false;
    if (const std::size_t p = in.find("INSERT OR IGNORE INTO"); p != std::string::npos) {
        in.replace(p, 21, "INSERT INTO");
        ignore = true;
    }
    replace_all(in, "CAST(strftime('%s', 'now') AS INTEGER)", "CAST(floor(extract(epoch FROM now())) AS BIGINT)");
    Translated t;
    int next = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\'') {
            const std::size_t close = in.find('\'', i + 1);
            const std::size_t stop = close == std::string::npos ? in.size() : close + 1;
            t.text.append(in, i, stop - i);
            i = stop - 1;
            continue;
        }
        auto ident = [&](std::size_t j) {
            return j < in.size() && (std::isalnum(static_cast<unsigned char>(in[j])) || in[j] == '_');
        };
        if (c == ':' && ident(i + 1) && (i == 0 || in[i - 1] != ':')) {
            std::size_t j = i + 1;
            while (ident(j)) ++j;
            const std::string name = in.substr(i, j - i);
            auto [it, added] = t.names.try_emplace(name, next + 1);
            if (added) ++next;
            t.text += '$';
            t.text += std::to_string(it->second);
            i = j - 1;
            continue;
        }
        if (c == '?' && i + 1 < in.size() && std::isdigit(static_cast<unsigned char>(in[i + 1]))) {
            t.text += '$';
            continue;
        }
        t.text += c;
    }
    if (ignore) t.text += " ON CONFLICT DO NOTHING";
    t.text = nulls_as_sqlite(t.text);
    return t;
}

// Values of the binary result form: integers and floats in network byte
// order, booleans as one byte, texts and bytea as their bytes.
std::uint64_t big_endian(const char* v, int length) {
    std::uint64_t x = 0;
    for (int i = 0; i < length; ++i) x = x << 8 | static_cast<unsigned char>(v[i]);
    return x;
}

std::int64_t binary_int(const char* v, int length, Oid type) {
    constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23;
    switch (type) {
        case kBool: return length == 1 && v[0] != 0 ? 1 : 0;
        case kInt2: return static_cast<std::int16_t>(big_endian(v, 2));
        case kInt4: return static_cast<std::int32_t>(big_endian(v, 4));
        case kInt8: return static_cast<std::int64_t>(big_endian(v, 8));
        default:
            throw Error(Error::Kind::kIo,
                        "database error: column of type " + std::to_string(type) + " read as an integer");
    }
}

double binary_real(const char* v, int length) {
    if (length == 4) {
        const auto bits = static_cast<std::uint32_t>(big_endian(v, 4));
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    const std::uint64_t bits = big_endian(v, 8);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

class PgConnection;

class PgStatement final : public StatementBackend {
public:
    PgStatement(PgConnection& c, const char* sql);
    ~PgStatement() override {
        close_cursor();
        PQclear(result_);
    }
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    void bind_int(int i, std::int64_t v) override {
        char b[24];
        const int n = std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
        set(i, std::string_view(b, static_cast<std::size_t>(n)), 0);
    }
    void bind_real(int i, double v) override {
        char b[32];
        const int n = std::snprintf(b, sizeof b, "%.17g", v);
        set(i, std::string_view(b, static_cast<std::size_t>(n)), 0);
    }
    void bind_text(int i, std::string_view v) override { set(i, v, 0); }
    void bind_blob(int i, std::string_view v) override { set(i, v, 1); }
    void bind_null(int i) override { slot(i).null = true; }
    int index(const char* name) const override {
        const auto it = names_.find(std::string_view(name));
        return it == names_.end() ? 0 : it->second;
    }
    void fetch_in_parts() override { in_parts_ = true; }
    bool step() override;
    void reset() override {
        PQclear(result_);
        result_ = nullptr;
        row_ = -1;
        binary_ = false;
        for (Value& v : values_) v.null = true;
        close_cursor();
    }
    bool is_null(int col) const override { return PQgetisnull(result_, row_, col) != 0; }
    std::int64_t int64(int col) const override {
        const char* v = PQgetvalue(result_, row_, col);
        if (binary_) return binary_int(v, PQgetlength(result_, row_, col), PQftype(result_, col));
        if (v[0] == 't' && v[1] == '\0') return 1;
        if (v[0] == 'f' && v[1] == '\0') return 0;
        return std::strtoll(v, nullptr, 10);
    }
    double real(int col) const override {
        const char* v = PQgetvalue(result_, row_, col);
        if (binary_) return binary_real(v, PQgetlength(result_, row_, col));
        return std::strtod(v, nullptr);
    }
    std::string_view text(int col) const override {
        return {PQgetvalue(result_, row_, col), static_cast<std::size_t>(PQgetlength(result_, row_, col))};
    }
    std::string_view blob(int col) const override;

private:
    struct Value {
        std::string bytes;
        bool null = true;
        int format = 0;
    };
    Value& slot(int i) {
        if (i < 1 || static_cast<std::size_t>(i) > values_.size())
            throw Error(Error::Kind::kIo, "parameter out of range");
        return values_[static_cast<std::size_t>(i) - 1];
    }
    void set(int i, std::string_view v, int format) {
        Value& s = slot(i);
        s.bytes.assign(v);
        s.null = false;
        s.format = format;
    }
    // The rows of a statement that gives many come through a cursor of
    // the transaction, kFetchRows at a time.
    static constexpr int kFetchRows = 10000;
    void execute();
    void declare_cursor();
    void fetch();
    void close_cursor() noexcept;
    PgConnection& c_;
    std::string name_;
    std::string text_;
    bool in_parts_ = false;
    bool cursor_open_ = false;
    bool binary_ = false;  // the rows came from the cursor, in binary form
    std::map<std::string, int, std::less<>> names_;
    std::vector<Value> values_;
    std::vector<const char*> pointers_;
    std::vector<int> lengths_, formats_;
    PGresult* result_ = nullptr;
    int row_ = -1;
    mutable std::string blob_;
};

class PgConnection final : public ConnectionBackend {
public:
    PgConnection(PGconn* pg, std::string name, std::string password)
        : pg_(pg), name_(std::move(name)), password_(std::move(password)) {}
    ~PgConnection() override { PQfinish(pg_); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* get() const { return pg_; }
    int next_statement() { return ++statements_; }

    // Throws an Error for a failed result (which it frees) with the
    // server's message, prefixed by the store's name.
    [[noreturn]] void fail(PGresult* r) const {
        const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        Error::Kind kind = error_kind(state);
        if (PQstatus(pg_) == CONNECTION_BAD) kind = Error::Kind::kIo;
        // serialization_failure and deadlock_detected: the server rolled the
        // transaction back for a conflict, not for a wait that ran out.
        const std::string_view st = state != nullptr ? state : "";
        const bool conflict = kind == Error::Kind::kBusy && (st == "40001" || st == "40P01");
        std::string message = name_ + ": database error: ";
        message += clean_message(r != nullptr ? PQresultErrorMessage(r) : PQerrorMessage(pg_), password_);
        PQclear(r);
        if (conflict) throw ConflictError(message);
        throw Error(kind, message);
    }
    // Frees r, throwing for a result that is not what a command gives.
    void check(PGresult* r) const {
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r);
        PQclear(r);
    }

    std::unique_ptr<StatementBackend> prepare(const char* sql) override {
        return std::make_unique<PgStatement>(*this, sql);
    }
    std::unique_ptr<RowLoader> row_loader(const char* table, const char* columns, int count, bool numbered) override;
    void exec(const char* sql) override { check(PQexec(pg_, translate(sql).text.c_str())); }
    std::int64_t last_insert_id() override {
        PGresult* r = PQexec(pg_, "SELECT current_setting('mvprot.last_id')");
        if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(r);
        const std::int64_t id = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        PQclear(r);
        return id;
    }
    void begin(TransactionKind kind) override {
        if (kind == TransactionKind::kRead) {
            check(PQexec(pg_, "BEGIN ISOLATION LEVEL REPEATABLE READ"));
            return;
        }
        // Writers of one history follow each other, as on a file: each
        // takes the history's lock, so that what a merge reads stays true
        // until it commits.
        check(PQexec(pg_, "BEGIN"));
        check(PQexec(pg_, "SELECT pg_advisory_xact_lock(hashtext(current_schema()))"));
    }
    void commit() override {
        // The server answers COMMIT of a transaction in which a statement
        // failed with a rollback, not an error: that is no commit.
        if (PQtransactionStatus(pg_) == PQTRANS_INERROR) {
            rollback();
            throw Error(Error::Kind::kIo, name_ +
                                              ": database error: a statement of the transaction failed; "
                                              "nothing of it was stored");
        }
        check(PQexec(pg_, "COMMIT"));
    }
    void rollback() noexcept override {
        if (PQstatus(pg_) == CONNECTION_OK) PQclear(PQexec(pg_, "ROLLBACK"));
    }
    bool groups_pay() const override { return false; }
    bool in_transaction() const override {
        // A connection that is gone has no transaction left to end.
        const PGTransactionStatusType t = PQtransactionStatus(pg_);
        return t != PQTRANS_IDLE && t != PQTRANS_UNKNOWN;
    }
    int schema_version() override {
        PGresult* r = PQexec(pg_, "SELECT version FROM mvprot_store");
        if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(r);
        const int v = PQntuples(r) == 1 ? std::atoi(PQgetvalue(r, 0, 0)) : 0;
        PQclear(r);
        return v;
    }
    void set_schema_version(int version) override {
        exec(("UPDATE mvprot_store SET version = " + std::to_string(version)).c_str());
    }
    const std::string& name() const { return name_; }

private:
    PGconn* pg_;
    std::string name_;
    std::string password_;
    int statements_ = 0;
};

PgStatement::PgStatement(PgConnection& c, const char* sql) : c_(c), name_("s" + std::to_string(c.next_statement())) {
    Translated t = translate(sql);
    text_ = t.text;
    names_ = std::move(t.names);
    int count = static_cast<int>(names_.size());
    // Numbered parameters: the highest number is the count.
    for (std::size_t p = t.text.find('$'); p != std::string::npos; p = t.text.find('$', p + 1))
        count = std::max(count, std::atoi(t.text.c_str() + p + 1));
    values_.resize(static_cast<std::size_t>(count));
    pointers_.resize(values_.size());
    lengths_.resize(values_.size());
    formats_.resize(values_.size());
    PGresult* r = PQprepare(c_.get(), name_.c_str(), t.text.c_str(), count, nullptr);
    c_.check(r);
}

void PgStatement::execute() {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        pointers_[i] = values_[i].null ? nullptr : values_[i].bytes.data();
        lengths_[i] = static_cast<int>(values_[i].bytes.size());
        formats_[i] = values_[i].format;
    }
    // Outside a transaction a cursor would end with its statement: the
    // result is then fetched whole.
    if (in_parts_ && PQtransactionStatus(c_.get()) == PQTRANS_INTRANS) {
        declare_cursor();
        fetch();
        return;
    }
    result_ = PQexecPrepared(c_.get(), name_.c_str(), static_cast<int>(values_.size()), pointers_.data(),
                             lengths_.data(), formats_.data(), 0);
    const ExecStatusType st = PQresultStatus(result_);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        PGresult* r = result_;
        result_ = nullptr;
        c_.fail(r);
    }
}

void PgStatement::declare_cursor() {
    const std::string declare = "DECLARE c" + name_ + " NO SCROLL CURSOR FOR " + text_;
    c_.check(PQexecParams(c_.get(), declare.c_str(), static_cast<int>(values_.size()), nullptr, pointers_.data(),
                          lengths_.data(), formats_.data(), 0));
    cursor_open_ = true;
}

void PgStatement::fetch() {
    PQclear(result_);
    const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM c" + name_;
    // In binary form: numbers as they are stored, not as text to parse.
    result_ = PQexecParams(c_.get(), fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
    if (PQresultStatus(result_) != PGRES_TUPLES_OK) {
        PGresult* r = result_;
        result_ = nullptr;
        c_.fail(r);
    }
    binary_ = true;
    row_ = -1;
}

void PgStatement::close_cursor() noexcept {
    if (!cursor_open_) return;
    cursor_open_ = false;
    // A transaction that failed has closed it already.
    if (PQtransactionStatus(c_.get()) == PQTRANS_INTRANS) PQclear(PQexec(c_.get(), ("CLOSE c" + name_).c_str()));
}

bool PgStatement::step() {
    if (result_ == nullptr) execute();
    ++row_;
    if (row_ < PQntuples(result_)) return true;
    // A full part may have more after it.
    if (!cursor_open_ || PQntuples(result_) < kFetchRows) return false;
    fetch();
    ++row_;
    return row_ < PQntuples(result_);
}

int hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string_view PgStatement::blob(int col) const {
    // bytea in the text form of results: "\x" and two hex digits a byte.
    const std::string_view v = text(col);
    if (binary_) return v;
    blob_.clear();
    if (!v.starts_with("\\x")) return v;
    blob_.reserve((v.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < v.size(); i += 2) blob_ += static_cast<char>(hex(v[i]) << 4 | hex(v[i + 1]));
    return blob_;
}

// COPY ... FROM STDIN in PostgreSQL's binary form: no value is written as
// text and parsed again. Rows are kept until finish (or until a few MiB
// have gathered) and then sent in one COPY.
class PgRowLoader final : public RowLoader {
public:
    // A numbered loader writes the ids itself: the table's trigger would
    // look for the highest id at every row, which after a removal means
    // walking past every deleted row's index entry, row after row.
    PgRowLoader(PgConnection& c, const char* table, const char* columns, int count, bool numbered)
        : c_(c),
          copy_(std::string("COPY ") + table + "(" + (numbered ? "id, " : "") + columns +
                ") FROM STDIN (FORMAT binary)"),
          highest_(numbered ? std::string("SELECT coalesce(max(id), 0) FROM ") + table : std::string()),
          count_(count + (numbered ? 1 : 0)) {}
    void add_int(std::int64_t v) override {
        begin_field(8);
        put_be(static_cast<std::uint64_t>(v), 8);
    }
    void add_real(double v) override {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        begin_field(8);
        put_be(bits, 8);
    }
    void add_null() override { begin_field(-1); }
    void finish() override;

private:
    static constexpr std::size_t kSendAt = std::size_t{1} << 20;
    void begin_field(int length) {
        if (field_ == 0) {
            if (buffer_.size() >= kSendAt) finish();
            if (buffer_.empty()) {
                buffer_.append("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
                if (!highest_.empty()) next_id_ = highest_id() + 1;
            }
            put_be(static_cast<std::uint64_t>(count_), 2);
            if (!highest_.empty()) {
                put_be(8, 4);
                put_be(static_cast<std::uint64_t>(next_id_++), 8);
                field_ = 1;
            }
        }
        put_be(static_cast<std::uint32_t>(length), 4);
        field_ = field_ + 1 == count_ ? 0 : field_ + 1;
    }
    std::int64_t highest_id() {
        PGresult* r = PQexec(c_.get(), highest_.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) c_.fail(r);
        const std::int64_t id = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        PQclear(r);
        return id;
    }
    void put_be(std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) buffer_ += static_cast<char>(v >> (8 * i) & 0xFF);
    }
    PgConnection& c_;
    std::string copy_;
    std::string highest_;  // the query of the table's highest id, for a numbered loader
    int count_;
    int field_ = 0;
    std::int64_t next_id_ = 0;
    std::string buffer_;
};

void PgRowLoader::finish() {
    if (buffer_.empty()) return;
    put_be(0xFFFF, 2);  // the end of the rows
    PGconn* pg = c_.get();
    PGresult* r = PQexec(pg, copy_.c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) c_.fail(r);
    PQclear(r);
    const bool sent =
        PQputCopyData(pg, buffer_.data(), static_cast<int>(buffer_.size())) == 1 && PQputCopyEnd(pg, nullptr) == 1;
    buffer_.clear();
    r = PQgetResult(pg);
    if (!sent || PQresultStatus(r) != PGRES_COMMAND_OK) c_.fail(r);
    PQclear(r);
    // A finished command is followed by no other result.
    while ((r = PQgetResult(pg)) != nullptr) PQclear(r);
}

std::unique_ptr<RowLoader> PgConnection::row_loader(const char* table, const char* columns, int count, bool numbered) {
    return std::make_unique<PgRowLoader>(*this, table, columns, count, numbered);
}

void silent(void*, const char*) {}

// The history's tables in PostgreSQL's types: the SQLite store's schema
// version 2, with 64-bit integers, generated ids, bytea for the dumps'
// bytes and byte order ("C") for every text, so that listings sort as
// they do in a file. A new row's id is one more than the table's highest,
// as SQLite gives it, so that ids are the same as a file's after removals.
// References are checked at commit (removing a dump deletes it before its
// device's records are derived anew), except those of the records, which
// are many: the merge writes them with their memory and dump, as it does
// into a file, where none are checked.
constexpr char kServerSchemaV2[] = R"sql(
CREATE FUNCTION mvprot_next_id() RETURNS trigger LANGUAGE plpgsql AS $f$
BEGIN
    IF NEW.id IS NULL THEN
        EXECUTE format('SELECT coalesce(max(id), 0) + 1 FROM %I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO NEW.id;
    END IF;
    PERFORM set_config('mvprot.last_id', NEW.id::text, false);
    RETURN NEW;
END $f$;
CREATE TABLE mvprot_store (
    application_id BIGINT NOT NULL,
    version        INTEGER NOT NULL
);
CREATE TABLE device (
    id     BIGINT PRIMARY KEY,
    serial TEXT COLLATE "C" NOT NULL UNIQUE
);
CREATE TABLE memory (
    id           BIGINT PRIMARY KEY,
    device_id    BIGINT NOT NULL REFERENCES device(id) DEFERRABLE INITIALLY DEFERRED,
    clock_offset BIGINT NOT NULL,
    records      BIGINT NOT NULL,
    digest       BIGINT NOT NULL,
    first_timestamp_position BIGINT,
    first_timestamp          BIGINT
);
CREATE INDEX memory_by_device ON memory(device_id);
CREATE TABLE dump (
    id                    BIGINT PRIMARY KEY,
    file_name             TEXT COLLATE "C" NOT NULL,
    device_id             BIGINT NOT NULL REFERENCES device(id) DEFERRABLE INITIALLY DEFERRED,
    imported_at           BIGINT NOT NULL,
    clock_offset          BIGINT NOT NULL,
    status                BIGINT NOT NULL,
    message               TEXT COLLATE "C",
    firmware              TEXT COLLATE "C",
    dump_date             TEXT COLLATE "C",
    dump_time             TEXT COLLATE "C",
    size                  BIGINT NOT NULL,
    fingerprint           BIGINT NOT NULL,
    intervals             BIGINT NOT NULL,
    new_intervals         BIGINT NOT NULL,
    known_intervals       BIGINT NOT NULL,
    conflicting_intervals BIGINT NOT NULL,
    events                BIGINT NOT NULL,
    new_events            BIGINT NOT NULL,
    known_events          BIGINT NOT NULL,
    conflicting_events    BIGINT NOT NULL,
    memory_id             BIGINT REFERENCES memory(id) DEFERRABLE INITIALLY DEFERRED,
    cut                   BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX dump_by_fingerprint ON dump(fingerprint);
CREATE INDEX dump_by_device ON dump(device_id);
CREATE TABLE dump_bytes (
    dump_id BIGINT PRIMARY KEY REFERENCES dump(id) DEFERRABLE INITIALLY DEFERRED,
    bytes   BYTEA NOT NULL
);
CREATE TABLE interval (
    memory_id  BIGINT NOT NULL,
    position   BIGINT NOT NULL,
    device_id  BIGINT NOT NULL,
    end_device BIGINT NOT NULL,
    end_utc    BIGINT NOT NULL,
    seconds    BIGINT NOT NULL,
    pulses     BIGINT NOT NULL,
    usv_h      DOUBLE PRECISION,
    dump_id    BIGINT NOT NULL,
    PRIMARY KEY (memory_id, position)
);
CREATE INDEX interval_by_time ON interval(device_id, end_utc NULLS FIRST, position NULLS FIRST, seconds NULLS FIRST,
                                         pulses NULLS FIRST, usv_h NULLS FIRST);
CREATE TABLE event (
    memory_id   BIGINT NOT NULL,
    position    BIGINT NOT NULL,
    device_id   BIGINT NOT NULL,
    time_device BIGINT,
    time_utc    BIGINT,
    kind        TEXT COLLATE "C" NOT NULL,
    value       BIGINT,
    value2      BIGINT NOT NULL,
    dump_id     BIGINT NOT NULL,
    PRIMARY KEY (memory_id, position)
);
CREATE INDEX event_by_time ON event(device_id, time_utc NULLS FIRST, position NULLS FIRST, kind NULLS FIRST,
                                    value NULLS FIRST, value2 NULLS FIRST);
CREATE TABLE interval_conflict (
    id             BIGINT PRIMARY KEY,
    dump_id        BIGINT NOT NULL REFERENCES dump(id) DEFERRABLE INITIALLY DEFERRED,
    memory_id      BIGINT NOT NULL REFERENCES memory(id) DEFERRABLE INITIALLY DEFERRED,
    position       BIGINT NOT NULL,
    stored_end     BIGINT,
    stored_seconds BIGINT,
    stored_pulses  BIGINT,
    end_device     BIGINT NOT NULL,
    seconds        BIGINT NOT NULL,
    pulses         BIGINT NOT NULL,
    usv_h          DOUBLE PRECISION
);
CREATE TABLE event_conflict (
    id           BIGINT PRIMARY KEY,
    dump_id      BIGINT NOT NULL REFERENCES dump(id) DEFERRABLE INITIALLY DEFERRED,
    memory_id    BIGINT NOT NULL REFERENCES memory(id) DEFERRABLE INITIALLY DEFERRED,
    position     BIGINT NOT NULL,
    stored_kind  TEXT COLLATE "C",
    stored_time  BIGINT,
    stored_value BIGINT,
    kind         TEXT COLLATE "C" NOT NULL,
    time_device  BIGINT,
    value        BIGINT
);
CREATE TRIGGER device_id BEFORE INSERT ON device FOR EACH ROW EXECUTE FUNCTION mvprot_next_id();
CREATE TRIGGER memory_id BEFORE INSERT ON memory FOR EACH ROW EXECUTE FUNCTION mvprot_next_id();
CREATE TRIGGER dump_id BEFORE INSERT ON dump FOR EACH ROW EXECUTE FUNCTION mvprot_next_id();
CREATE TRIGGER interval_conflict_id BEFORE INSERT ON interval_conflict FOR EACH ROW EXECUTE FUNCTION mvprot_next_id();
CREATE TRIGGER event_conflict_id BEFORE INSERT ON event_conflict FOR EACH ROW EXECUTE FUNCTION mvprot_next_id();
CREATE VIEW merged_interval AS
    SELECT d.serial AS device, i.memory_id, i.position,
           to_char(to_timestamp(i.end_utc - i.seconds) AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"') AS start_utc,
           to_char(to_timestamp(i.end_utc) AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"') AS end_utc,
           i.seconds, i.pulses, i.usv_h
    FROM interval i JOIN device d ON d.id = i.device_id;
)sql";

// One value of a query without parameters, as text; empty for no row.
std::string scalar(PgConnection& c, const char* sql, const std::string& arg) {
    const char* values[] = {arg.c_str()};
    PGresult* r = PQexecParams(c.get(), sql, 1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) c.fail(r);
    std::string v = PQntuples(r) > 0 && PQgetisnull(r, 0, 0) == 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
}

struct Inspection {
    bool schema = false;       // the schema exists
    std::int64_t objects = 0;  // its tables, views, sequences, indexes
    bool store = false;        // it has the history's table of facts
    std::int64_t application_id = 0, version = 0;
};

Inspection inspect(PgConnection& c, const std::string& schema) {
    Inspection in;
    in.schema = !scalar(c, "SELECT 1 FROM pg_namespace WHERE nspname = $1", schema).empty();
    if (!in.schema) return in;
    in.objects = std::atoll(scalar(c,
                                   "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE n.nspname = $1",
                                   schema)
                                .c_str());
    in.store = !scalar(c,
                       "SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = $1 AND c.relname = 'mvprot_store'",
                       schema)
                    .empty();
    if (!in.store) return in;
    PGresult* r = PQexec(c.get(), "SELECT application_id, version FROM mvprot_store");
    if (PQresultStatus(r) != PGRES_TUPLES_OK) c.fail(r);
    if (PQntuples(r) == 1) {
        in.application_id = std::atoll(PQgetvalue(r, 0, 0));
        in.version = std::atoll(PQgetvalue(r, 0, 1));
    }
    PQclear(r);
    return in;
}

void check_history(const Inspection& in, const std::string& where) {
    if (!in.store || in.application_id != kApplicationId)
        throw Error(Error::Kind::kNotHistory, where + ": tables of another program (" + std::to_string(in.objects) +
                                                  " objects), not an mvprot history; left as they are");
    if (in.version > kSchemaVersion)
        throw Error(Error::Kind::kNewerVersion, where + ": history of schema version " + std::to_string(in.version) +
                                                    ", newer than this mvprot (" + std::to_string(kSchemaVersion) +
                                                    ") reads; left as it is");
    if (in.version < 1)
        throw Error(Error::Kind::kNotHistory, where + ": history without a schema version; left as it is");
}

// The password that the URI itself carries, to keep it out of messages.
std::string uri_password(const std::string& uri) {
    std::string password;
    if (PQconninfoOption* opts = PQconninfoParse(uri.c_str(), nullptr)) {
        for (PQconninfoOption* o = opts; o->keyword != nullptr; ++o)
            if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr) password = o->val;
        PQconninfoFree(opts);
    }
    return password;
}

}  // namespace

Connection open_server_history(const std::string& uri, OpenMode mode, const std::string& schema) {
    const std::string name = redact_uri(uri);
    const std::string password = uri_password(uri);
    char* parse_error = nullptr;
    PQconninfoOption* opts = PQconninfoParse(uri.c_str(), &parse_error);
    if (opts == nullptr) {
        const std::string m = clean_message(parse_error, password);
        PQfreemem(parse_error);
        throw Error(Error::Kind::kMissing, name + ": not a valid PostgreSQL connection URI: " + m);
    }
    PQconninfoFree(opts);
    if (schema.empty() || schema.size() > 63)
        throw Error(Error::Kind::kMissing, name + ": a schema name of 1 to 63 bytes is needed");
    PGconn* pg = PQconnectdb(uri.c_str());
    if (pg == nullptr) throw Error(Error::Kind::kIo, name + ": cannot connect: out of memory");
    if (PQstatus(pg) != CONNECTION_OK) {
        const std::string m = clean_message(PQerrorMessage(pg), password);
        PQfinish(pg);
        const bool auth = m.find("authentication") != std::string::npos || m.find("password") != std::string::npos;
        throw Error(auth ? Error::Kind::kCannotCreate : Error::Kind::kMissing, name + ": cannot connect: " + m);
    }
    PQsetNoticeProcessor(pg, silent, nullptr);
    const std::string where = name + " (schema " + schema + ")";
    auto backend = std::make_unique<PgConnection>(pg, name, password);
    PgConnection& c = *backend;
    char* quoted = PQescapeIdentifier(pg, schema.c_str(), schema.size());
    if (quoted == nullptr) c.fail(nullptr);
    const std::string ident = quoted;
    PQfreemem(quoted);
    c.exec(("SET search_path TO " + ident).c_str());
    c.exec(("SET lock_timeout = " + std::to_string(kBusyTimeoutMs)).c_str());
    c.exec("SET client_min_messages = warning");
    Inspection in = inspect(c, schema);
    if (mode == OpenMode::kExisting) {
        if (!in.schema || in.objects == 0)
            throw Error(Error::Kind::kMissing, where + ": no such history on the server");
        check_history(in, where);
        // Reading commands never write, whatever SQL they run.
        c.exec("SET default_transaction_read_only = on");
        return Connection(std::move(backend), name);
    }
    if (!in.store || in.objects == 0) {
        // The first writer creates the schema; another one that creates it
        // at the same time waits for the lock and then finds it made.
        c.exec("BEGIN");
        c.exec("SELECT pg_advisory_xact_lock(hashtext('mvprot history schema'))");
        in = inspect(c, schema);
        if (!in.schema) c.exec(("CREATE SCHEMA " + ident).c_str());
        if (in.objects == 0) {
            c.exec(kServerSchemaV2);
            c.exec(("INSERT INTO mvprot_store(application_id, version) VALUES (" + std::to_string(kApplicationId) +
                    ", " + std::to_string(kSchemaVersion) + ")")
                       .c_str());
        } else {
            check_history(in, where);
        }
        c.exec("COMMIT");
    } else {
        check_history(in, where);
    }
    return Connection(std::move(backend), name);
}

}  // namespace mvprot::history::sql
