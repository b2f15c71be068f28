// Opening a store, the listings of its devices and dumps, and the commands
// that change what is stored: removing dumps, a memory's clock offset, a
// rebuild from the dumps' bytes.
#include <algorithm>

#include "history/migrate.h"
#include "history/postgres.h"
#include "history/rebuild.h"
#include "history/schema.h"
#include "history/store_impl.h"

namespace mvprot::history {

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

namespace {

// One value for the whole process, made at the first call. open_store reads it whenever it opens a
// server, so a change reaches later opens but no connection already made.
std::string& server_schema() {
    static std::string schema = sql::kDefaultServerSchema;
    return schema;
}

// The store at name: a PostgreSQL server for a connection URI, else a file.
sql::Connection open_store(const std::string& name, OpenMode mode) {
    if (sql::is_server_uri(name)) return sql::open_server_history(name, mode, server_schema());
    return open_history(name, mode);
}

}  // namespace

void Store::set_server_schema(const std::string& schema) { server_schema() = schema; }

Store Store::open(const std::string& path, OpenMode mode) {
    sql::Connection c = open_store(path, mode);
    if (schema_version(c) < kSchemaVersion) {
        // A store of an older version is upgraded on opening, by a reading
        // command too, through a connection that may write.
        if (mode == OpenMode::kExisting) {
            // The first connection is closed before the writing one opens, and that one before the
            // last, so the upgrade does not compete with a connection of its own.
            c = sql::Connection();
            Impl writer(open_store(path, OpenMode::kCreate), path);
            upgrade(writer);
            // The cached statements were prepared on writer.db and must be finalized before that
            // connection is closed: SQLite does not close a handle with live statements.
            writer.forget_statements();
            writer.db = sql::Connection();
            c = open_store(path, mode);
        } else {
            Impl writer(std::move(c), path);
            upgrade(writer);
            writer.forget_statements();
            c = std::move(writer.db);
        }
    }
    // Copied out before c is moved from, as the order in which one call's arguments are evaluated
    // is open. Later messages start with this name.
    std::string name = c.path();
    return Store(std::make_unique<Impl>(std::move(c), std::move(name)));
}

const std::string& Store::path() const { return impl_->path; }

void Store::begin_group() { impl_->db.backend().begin(sql::TransactionKind::kWrite); }

void Store::commit_group() { impl_->db.backend().commit(); }

void Store::rollback_group() {
    // A failed statement can have ended the transaction already (SQLite rolls
    // back on a full disk or an I/O error).
    if (impl_->db.backend().in_transaction()) impl_->db.backend().rollback();
}

bool Store::groups_imports() const { return impl_->db.backend().groups_pay(); }

int Store::schema_version_of(const std::string& path) { return schema_version(open_store(path, OpenMode::kExisting)); }

const Records& decode_dump(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const std::string zero_terminated(bytes);
    return read_records(zero_terminated.c_str());
}

sql::Statement& Store::Impl::statement(const char* sql) {
    // The map compares addresses, not texts, so a text built at run time must not be passed: its
    // address can come back with other SQL. The statement is shared by its callers: asking for the
    // same text again resets it, so its rows must be read or copied first. If preparing throws,
    // the empty entry stays and the next call tries again.
    std::unique_ptr<sql::Statement>& st = statements_[sql];
    if (!st) st = std::make_unique<sql::Statement>(db, sql);
    st->reset();
    return *st;
}

namespace {

constexpr char kDeviceSql[] = "SELECT id FROM device WHERE serial = :serial";
constexpr char kAddDeviceSql[] = "INSERT INTO device(serial) VALUES (:serial)";

}  // namespace

std::optional<std::int64_t> Store::Impl::device_id(std::string_view serial) {
    sql::Statement& q = statement(kDeviceSql);
    q.bind_text(":serial", serial);
    if (!q.step()) return std::nullopt;
    const std::int64_t id = q.int64(0);
    // A SELECT stopped at its row keeps SQLite's read open; the id is already copied, so the reset
    // ends it.
    q.reset();
    return id;
}

std::int64_t Store::Impl::device_id_or_add(std::string_view serial) {
    if (const auto id = device_id(serial)) return *id;
    statement(kAddDeviceSql).bind_text(":serial", serial).run();
    return db.last_insert_id();
}

namespace {

// The time a dump was read out as its version line gives it ("05.11.2021"
// and "09:15:42" by the device's clock), in UTC; none when it names none.
std::optional<std::int64_t> read_out_time(std::string_view date, std::string_view time, std::int32_t offset) {
    if (date.size() != 10 || time.size() != 8 || date[2] != '.' || date[5] != '.') return std::nullopt;
    // Turns "05.11.2021" and "09:15:42" into "2021-11-05T09:15:42Z", the form handed to the
    // parser. The Z does not make it UTC: the text is still device time, and utc_of gets the
    // offset afterwards.
    const std::string iso = std::string(date.substr(6, 4)) + "-" + std::string(date.substr(3, 2)) + "-" +
                            std::string(date.substr(0, 2)) + "T" + std::string(time) + "Z";
    formats::TimeArgument t;
    if (!formats::parse_time_argument(iso, &t) || t.date_only) return std::nullopt;
    return formats::utc_of(t.t, offset);
}

}  // namespace

std::vector<FirmwareSpan> Store::Impl::firmwares(std::int64_t device) {
    // A firmware is in use from the earliest read-out time of the dumps that
    // name it (a dump without one: the earliest interval that it stored).
    sql::Statement& q = statement(R"sql(
        SELECT p.firmware, p.dump_date, p.dump_time, p.clock_offset,
               CASE WHEN p.dump_date IS NULL OR p.dump_time IS NULL OR length(p.dump_date) <> 10
                    THEN (SELECT min(i.end_utc) FROM interval i WHERE i.device_id = :device AND i.dump_id = p.id) END
        FROM dump p WHERE p.device_id = :device ORDER BY p.id)sql");
    q.bind(":device", device);
    std::vector<FirmwareSpan> spans;
    while (q.step()) {
        const std::string firmware(q.text(0));
        std::optional<std::int64_t> from = read_out_time(q.text(1), q.text(2), static_cast<std::int32_t>(q.int64(3)));
        if (!from && !q.is_null(4)) from = q.int64(4);
        auto span =
            std::find_if(spans.begin(), spans.end(), [&](const FirmwareSpan& f) { return f.firmware == firmware; });
        if (span == spans.end()) span = spans.insert(spans.end(), FirmwareSpan{firmware, std::nullopt, 0});
        ++span->dumps;
        // Keeps the earliest: dumps of one firmware at 300, at 100 and without a time give from =
        // 100 and dumps = 3.
        if (from && (!span->from || *from < *span->from)) span->from = from;
    }
    q.reset();
    // In the order of their use; those without a time after, as imported.
    std::stable_sort(spans.begin(), spans.end(), [](const FirmwareSpan& a, const FirmwareSpan& b) {
        if (a.from.has_value() != b.from.has_value()) return a.from.has_value();
        // Reached with both times or with neither. With neither it is false both ways, so the two
        // count as equal and the stable sort leaves them in order: none, 200, none, 100 becomes
        // 100, 200, none, none.
        return a.from && *a.from < *b.from;
    });
    return spans;
}

std::vector<DeviceRow> Store::devices() {
    sql::Statement q(impl_->db, R"sql(
        SELECT d.id, d.serial,
               (SELECT firmware FROM dump WHERE device_id = d.id ORDER BY id DESC LIMIT 1),
               (SELECT count(*) FROM interval WHERE device_id = d.id),
               (SELECT min(end_utc) FROM interval WHERE device_id = d.id),
               (SELECT max(end_utc) FROM interval WHERE device_id = d.id),
               (SELECT count(*) FROM dump WHERE device_id = d.id)
        FROM device d ORDER BY d.serial)sql");
    std::vector<DeviceRow> rows;
    while (q.step()) {
        DeviceRow r;
        r.serial = q.text(1);
        r.firmware = q.text(2);
        r.intervals = static_cast<std::uint64_t>(q.int64(3));
        // For a device without intervals min and max are NULL, which SQLite's int64 reads as 0;
        // only intervals == 0 tells that from a real time.
        r.first_end = q.int64(4);
        r.last_end = q.int64(5);
        r.dumps = static_cast<std::uint64_t>(q.int64(6));
        // q is still in the middle of its rows here; firmwares runs a cached statement of its own,
        // so q keeps its place.
        r.firmwares = impl_->firmwares(q.int64(0));
        rows.push_back(std::move(r));
    }
    return rows;
}

namespace {

ImportCounts counts(const sql::Statement& q, int first) {
    // Reads three neighbouring columns as new, known and conflicting, so the SELECT's order
    // matters: the interval counts start at 10, the event counts at 13.
    return {static_cast<std::uint64_t>(q.int64(first)), static_cast<std::uint64_t>(q.int64(first + 1)),
            static_cast<std::uint64_t>(q.int64(first + 2))};
}

}  // namespace

std::vector<DumpRow> Store::dumps() {
    sql::Statement q(impl_->db, R"sql(
        SELECT p.id, p.file_name, d.serial, p.imported_at, p.clock_offset, p.status, p.message, p.size,
               p.intervals, p.events, p.new_intervals, p.known_intervals, p.conflicting_intervals,
               p.new_events, p.known_events, p.conflicting_events, p.memory_id, p.cut
        FROM dump p JOIN device d ON d.id = p.device_id ORDER BY p.id)sql");
    std::vector<DumpRow> rows;
    while (q.step()) {
        DumpRow r;
        r.id = q.int64(0);
        r.file_name = q.text(1);
        r.device = q.text(2);
        r.imported_at = q.int64(3);
        r.clock_offset = static_cast<std::int32_t>(q.int64(4));
        r.status = static_cast<std::int32_t>(q.int64(5));
        r.message = q.text(6);
        r.size = static_cast<std::uint64_t>(q.int64(7));
        r.intervals = static_cast<std::uint64_t>(q.int64(8));
        r.events = static_cast<std::uint64_t>(q.int64(9));
        r.interval_counts = counts(q, 10);
        r.event_counts = counts(q, 13);
        r.memory = q.is_null(16) ? 0 : q.int64(16);
        r.cut = q.int64(17) != 0;
        rows.push_back(std::move(r));
    }
    return rows;
}

std::optional<std::string> Store::dump_bytes(std::int64_t id) {
    sql::Statement q(impl_->db, "SELECT bytes FROM dump_bytes WHERE dump_id = :dump");
    q.bind(":dump", id);
    if (!q.step()) return std::nullopt;
    // Copied, as the view ends with q. An empty stored dump gives an empty string, an unknown id
    // gives none.
    return std::string(q.blob(0));
}

namespace {

constexpr char kDumpDeviceSql[] = "SELECT device_id, memory_id FROM dump WHERE id = :dump";
// The rows that name a dump go before the dump's own row. The interval and event tables have no
// line here, because remove has those records derived anew afterwards.
constexpr const char* kRemoveDumpSql[] = {
    "DELETE FROM interval_conflict WHERE dump_id = :dump",
    "DELETE FROM event_conflict WHERE dump_id = :dump",
    "DELETE FROM dump_bytes WHERE dump_id = :dump",
    "DELETE FROM dump WHERE id = :dump",
};
// UTC is computed from the device's time, not from the old UTC, so repeated changes do not add up:
// with end_device 10000 an offset of 3600 gives 6400, whatever the offset was before. Events
// without a device time keep their UTC as it is.
constexpr const char* kSetOffsetSql[] = {
    "UPDATE memory SET clock_offset = :offset WHERE id = :memory",
    "UPDATE interval SET end_utc = end_device - :offset WHERE memory_id = :memory",
    "UPDATE event SET time_utc = time_device - :offset WHERE memory_id = :memory AND time_device IS NOT NULL",
    "UPDATE dump SET clock_offset = :offset WHERE memory_id = :memory",
};

// A memory of 0 stands for a dump whose memory_id is NULL.
struct DumpPlace {
    std::int64_t device = 0, memory = 0;
};

DumpPlace dump_place(Store::Impl& s, std::int64_t dump) {
    sql::Statement& q = s.statement(kDumpDeviceSql);
    q.bind(":dump", dump);
    if (!q.step())
        throw Error(Error::Kind::kNotFound, s.path + ": no dump " + std::to_string(dump) + " in the history");
    const DumpPlace p{q.int64(0), q.is_null(1) ? 0 : q.int64(1)};
    q.reset();
    return p;
}

}  // namespace

void Store::remove(const std::vector<std::int64_t>& dump_ids) {
    Impl& s = *impl_;
    sql::Transaction t(s.db);
    std::vector<std::int64_t> devices;
    devices.reserve(dump_ids.size());
    // All dumps are looked up before the first is deleted: an unknown id throws while nothing is
    // deleted yet, and a deleted dump could no longer name its device. An id given twice passes,
    // and its second round deletes nothing.
    for (const std::int64_t id : dump_ids) devices.push_back(dump_place(s, id).device);
    for (const std::int64_t id : dump_ids)
        for (const char* sql : kRemoveDumpSql) s.statement(sql).bind(":dump", id).run();
    // Each device is rebuilt once, however many of its dumps went: 7, 3, 7 becomes 3, 7. unique
    // drops only equal neighbours, hence the sort.
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    // What the removed dumps brought, and only they, goes with them: the
    // device's records are derived anew from the dumps that stay.
    for (const std::int64_t d : devices) rebuild_device(s, d);
    t.commit();
}

// The offset belongs to the memory, so changing it through one dump changes the memory's other
// dumps and records too. A dump without a memory changes only its own row, and the result is then
// 0.
std::int64_t Store::set_offset(std::int64_t dump_id, std::int32_t clock_offset) {
    Impl& s = *impl_;
    sql::Transaction t(s.db);
    const DumpPlace p = dump_place(s, dump_id);
    if (p.memory == 0) {
        s.statement("UPDATE dump SET clock_offset = :offset WHERE id = :dump")
            .bind(":offset", std::int64_t{clock_offset})
            .bind(":dump", dump_id)
            .run();
    } else {
        for (const char* sql : kSetOffsetSql)
            s.statement(sql).bind(":offset", std::int64_t{clock_offset}).bind(":memory", p.memory).run();
    }
    t.commit();
    return p.memory;
}

void Store::rebuild() {
    Impl& s = *impl_;
    sql::Transaction t(s.db);
    rebuild_all(s);
    t.commit();
}

}  // namespace mvprot::history
