// Importing one dump: its records are merged into the device's history in
// one transaction. An interval is identified by its device, its end in UTC
// and which occurrence of that end it is within its dump (a clock set back
// inside one dump keeps both intervals); an event by its device, its time,
// its kind and its occurrence. A record stored before with the same values
// is known; one with other values is a conflict: the stored one stays and
// the conflict is kept with both values and the dump it came from.
#include <algorithm>
#include <map>
#include <tuple>

#include "history/store_impl.h"

namespace mvprot::history {

namespace {

// Stored intervals are read in runs of the dump's sorted ends that lie no
// more than this apart, so that a dump whose first intervals count from
// 1970 does not read the device's whole history.
constexpr std::uint64_t kRunGap = 86400;

std::uint64_t fingerprint(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

struct IntervalKey {
    std::int64_t end;  // UTC
    std::int64_t occurrence;
    std::uint32_t index;  // in the dump's protocol order
};

// The dump's intervals sorted by their key, each with its occurrence.
std::vector<IntervalKey> interval_keys(const std::vector<Interval>& intervals, std::int32_t offset) {
    std::vector<IntervalKey> keys(intervals.size());
    for (std::size_t i = 0; i < intervals.size(); ++i)
        keys[i] = {formats::utc_of(intervals[i].end, offset), 0, static_cast<std::uint32_t>(i)};
    // Within one end the protocol order decides which occurrence is which.
    std::sort(keys.begin(), keys.end(), [](const IntervalKey& a, const IntervalKey& b) {
        return a.end != b.end ? a.end < b.end : a.index < b.index;
    });
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i].end == keys[i - 1].end) keys[i].occurrence = keys[i - 1].occurrence + 1;
    return keys;
}

struct StoredInterval {
    std::int64_t end, occurrence, seconds, pulses;
};

constexpr char kScanSql[] = R"sql(
    SELECT end_utc, occurrence, seconds, pulses FROM interval
    WHERE device_id = ?1 AND end_utc BETWEEN ?2 AND ?3 ORDER BY end_utc, occurrence)sql";
constexpr char kInsertIntervalSql[] = R"sql(
    INSERT INTO interval(device_id, end_utc, occurrence, seconds, pulses, usv_h, dump_id)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))sql";
// New intervals are inserted this many to a statement: one step of a
// statement costs about as much as storing one row.
constexpr std::size_t kInsertBatch = 64;

// The insert of kInsertBatch rows, "VALUES (?1, ..., ?7), (?8, ...)".
const char* batch_insert_sql() {
    static const std::string sql = [] {
        std::string q = "INSERT INTO interval(device_id, end_utc, occurrence, seconds, pulses, usv_h, dump_id) VALUES ";
        for (std::size_t r = 0; r < kInsertBatch; ++r) {
            q += r == 0 ? "(" : ", (";
            for (std::size_t c = 1; c <= 7; ++c) {
                q += '?';
                q += std::to_string(r * 7 + c);
                q += c < 7 ? ", " : ")";
            }
        }
        return q;
    }();
    return sql.c_str();
}

constexpr char kIntervalConflictSql[] = R"sql(
    INSERT INTO interval_conflict(dump_id, device_id, end_utc, occurrence, stored_seconds, stored_pulses,
                                  seconds, pulses, usv_h)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))sql";
constexpr char kFindEventSql[] = R"sql(
    SELECT value FROM event WHERE device_id = ?1 AND time_utc IS ?2 AND kind = ?3 AND occurrence = ?4)sql";
constexpr char kInsertEventSql[] = R"sql(
    INSERT INTO event(device_id, time_utc, kind, occurrence, value, dump_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6))sql";
constexpr char kEventConflictSql[] = R"sql(
    INSERT INTO event_conflict(dump_id, device_id, time_utc, kind, occurrence, stored_value, value)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))sql";
constexpr char kSameBytesSql[] = R"sql(
    SELECT p.id, b.bytes FROM dump p JOIN dump_bytes b ON b.dump_id = p.id
    WHERE p.fingerprint = ?1 AND p.size = ?2)sql";
constexpr char kEarlierSql[] = R"sql(
    SELECT d.serial, p.status, p.message, p.clock_offset FROM dump p JOIN device d ON d.id = p.device_id
    WHERE p.id = ?1)sql";
constexpr char kLatestFirmwareSql[] = R"sql(
    SELECT firmware FROM dump WHERE device_id = ?1 ORDER BY id DESC LIMIT 1)sql";
constexpr char kInsertDumpSql[] = R"sql(
    INSERT INTO dump(file_name, device_id, imported_at, clock_offset, status, message, firmware, dump_date,
                     dump_time, size, fingerprint, intervals, new_intervals, known_intervals,
                     conflicting_intervals, events, new_events, known_events, conflicting_events)
    VALUES (?1, ?2, CAST(strftime('%s', 'now') AS INTEGER), ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, 0, 0, ?12,
            0, 0, 0))sql";
constexpr char kKeepBytesSql[] = "INSERT INTO dump_bytes(dump_id, bytes) VALUES (?1, ?2)";
constexpr char kCountsSql[] = R"sql(
    UPDATE dump SET new_intervals = ?2, known_intervals = ?3, conflicting_intervals = ?4,
                    new_events = ?5, known_events = ?6, conflicting_events = ?7
    WHERE id = ?1)sql";

class Importer {
public:
    Importer(Store::Impl& s, std::int64_t device, std::int64_t dump, std::int32_t offset)
        : s_(s), device_(device), dump_(dump), offset_(offset) {}

    ImportCounts intervals(const std::vector<Interval>& intervals) {
        ImportCounts n;
        const std::vector<IntervalKey> keys = interval_keys(intervals, offset_);
        sql::Statement& scan = s_.statement(kScanSql);
        sql::Statement& conflict = s_.statement(kIntervalConflictSql);
        std::vector<StoredInterval> stored;
        std::vector<const IntervalKey*> fresh;
        for (std::size_t a = 0; a < keys.size();) {
            std::size_t b = a + 1;
            while (b < keys.size() && static_cast<std::uint64_t>(keys[b].end - keys[b - 1].end) <= kRunGap) ++b;
            // The stored rows of the run are read whole before any is added.
            stored.clear();
            scan.bind(1, device_).bind(2, keys[a].end).bind(3, keys[b - 1].end);
            while (scan.step()) stored.push_back({scan.int64(0), scan.int64(1), scan.int64(2), scan.int64(3)});
            scan.reset();
            std::size_t s = 0;
            for (std::size_t k = a; k < b; ++k) {
                const IntervalKey& key = keys[k];
                while (s < stored.size() &&
                       std::tie(stored[s].end, stored[s].occurrence) < std::tie(key.end, key.occurrence))
                    ++s;
                const Interval& iv = intervals[key.index];
                const auto pulses = static_cast<std::int64_t>(iv.pulses);
                if (s < stored.size() && stored[s].end == key.end && stored[s].occurrence == key.occurrence) {
                    const StoredInterval& old = stored[s];
                    if (old.seconds == iv.seconds && old.pulses == pulses) {
                        ++n.known;
                        continue;
                    }
                    ++n.conflicting;
                    conflict.bind(1, dump_).bind(2, device_).bind(3, key.end).bind(4, key.occurrence);
                    conflict.bind(5, old.seconds).bind(6, old.pulses);
                    conflict.bind(7, std::int64_t{iv.seconds}).bind(8, pulses);
                    bind_rate(conflict, 9, iv);
                    conflict.run();
                    continue;
                }
                ++n.added;
                fresh.push_back(&key);
            }
            // The new rows of a run lie outside every later run's range.
            insert_fresh(fresh, intervals);
            a = b;
        }
        return n;
    }

    ImportCounts events(const std::vector<Event>& events) {
        ImportCounts n;
        sql::Statement& find = s_.statement(kFindEventSql);
        sql::Statement& insert = s_.statement(kInsertEventSql);
        sql::Statement& conflict = s_.statement(kEventConflictSql);
        // Occurrences count per time (or none) and kind, in protocol order.
        std::map<std::tuple<bool, std::int64_t, EventKind>, std::int64_t> seen;
        for (const Event& e : events) {
            const std::int64_t time = e.timed ? formats::utc_of(e.time, offset_) : 0;
            const std::int64_t occurrence = seen[{e.timed, time, e.kind}]++;
            const char* kind = event_kind_name(e.kind);
            const bool has_value = formats::event_has_value(e.kind);
            auto bind_time = [&](sql::Statement& st, int i) {
                if (e.timed)
                    st.bind(i, time);
                else
                    st.bind_null(i);
            };
            auto bind_value = [&](sql::Statement& st, int i) {
                if (has_value)
                    st.bind(i, std::int64_t{e.value});
                else
                    st.bind_null(i);
            };
            find.bind(1, device_);
            bind_time(find, 2);
            find.bind_text(3, kind).bind(4, occurrence);
            if (find.step()) {
                const bool old_has = !find.is_null(0);
                const std::int64_t old = find.int64(0);
                find.reset();
                if (old_has == has_value && (!has_value || old == std::int64_t{e.value})) {
                    ++n.known;
                    continue;
                }
                ++n.conflicting;
                conflict.bind(1, dump_).bind(2, device_);
                bind_time(conflict, 3);
                conflict.bind_text(4, kind).bind(5, occurrence);
                if (old_has)
                    conflict.bind(6, old);
                else
                    conflict.bind_null(6);
                bind_value(conflict, 7);
                conflict.run();
                continue;
            }
            find.reset();
            ++n.added;
            insert.bind(1, device_);
            bind_time(insert, 2);
            insert.bind_text(3, kind).bind(4, occurrence);
            bind_value(insert, 5);
            insert.bind(6, dump_).run();
        }
        return n;
    }

private:
    // Stores the new intervals, in key order, and empties the list.
    void insert_fresh(std::vector<const IntervalKey*>& fresh, const std::vector<Interval>& intervals) {
        std::size_t done = 0;
        for (; fresh.size() - done >= kInsertBatch; done += kInsertBatch) {
            sql::Statement& batch = s_.statement(batch_insert_sql());
            for (std::size_t r = 0; r < kInsertBatch; ++r)
                bind_interval(batch, static_cast<int>(r * 7), *fresh[done + r], intervals);
            batch.run();
        }
        sql::Statement& one = s_.statement(kInsertIntervalSql);
        for (; done < fresh.size(); ++done) {
            bind_interval(one, 0, *fresh[done], intervals);
            one.run();
        }
        fresh.clear();
    }

    void bind_interval(sql::Statement& st, int first, const IntervalKey& key, const std::vector<Interval>& intervals) {
        const Interval& iv = intervals[key.index];
        st.bind(first + 1, device_).bind(first + 2, key.end).bind(first + 3, key.occurrence);
        st.bind(first + 4, std::int64_t{iv.seconds}).bind(first + 5, static_cast<std::int64_t>(iv.pulses));
        bind_rate(st, first + 6, iv);
        st.bind(first + 7, dump_);
    }

    static void bind_rate(sql::Statement& st, int i, const Interval& iv) {
        if (has_rate(iv))
            st.bind(i, static_cast<double>(iv.rate));
        else
            st.bind_null(i);
    }

    Store::Impl& s_;
    std::int64_t device_, dump_;
    std::int32_t offset_;
};

std::string device_text(const DeviceText& t) { return t.known ? formats::dump_text_utf8(t.view()) : std::string(); }

void bind_optional_text(sql::Statement& st, int i, const DeviceText& t) {
    if (t.known)
        st.bind_text(i, formats::dump_text_utf8(t.view()));
    else
        st.bind_null(i);
}

// The earlier dump with exactly these bytes, if there is one.
std::optional<std::int64_t> same_bytes(Store::Impl& s, std::string_view bytes, std::uint64_t print) {
    sql::Statement& q = s.statement(kSameBytesSql);
    q.bind(1, static_cast<std::int64_t>(print)).bind(2, static_cast<std::int64_t>(bytes.size()));
    while (q.step()) {
        if (q.blob(1) == bytes) {
            const std::int64_t id = q.int64(0);
            q.reset();
            return id;
        }
    }
    return std::nullopt;
}

ImportResult earlier_import(Store::Impl& s, std::int64_t id) {
    sql::Statement& q = s.statement(kEarlierSql);
    q.bind(1, id);
    ImportResult r;
    r.dump_id = id;
    r.already_imported = true;
    if (q.step()) {
        r.device = q.text(0);
        r.no_serial = r.device == kNoSerialDevice;
        r.status = static_cast<std::int32_t>(q.int64(1));
        r.message = q.text(2);
        r.clock_offset = static_cast<std::int32_t>(q.int64(3));
    }
    q.reset();
    return r;
}

}  // namespace

ImportResult Store::add(std::string_view file_name, std::string_view bytes, std::int32_t clock_offset) {
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        throw Error(Error::Kind::kInvalidInput,
                    std::string(file_name) + ": NUL byte at offset " + std::to_string(nul) + ": not a dump text");
    const Records& records = decode_dump(bytes);

    ImportResult r;
    r.clock_offset = clock_offset;
    r.status = records.status;
    r.message = records.message;
    r.listing_cut = records.cut;
    r.listing_bytes = records.device.valid_bytes;
    const std::string serial = device_text(records.device.serial);
    r.no_serial = serial.empty();
    r.device = r.no_serial ? std::string(kNoSerialDevice) : serial;
    const std::uint64_t print = fingerprint(bytes);

    Impl& s = *impl_;
    sql::Connection& db = s.db;
    sql::Transaction t(db);
    if (const auto earlier = same_bytes(s, bytes, print)) {
        ImportResult same = earlier_import(s, *earlier);
        t.commit();
        return same;
    }
    const std::int64_t device = s.device_id_or_add(r.device);
    // A dump that names another firmware than the device's latest is stored
    // with the device all the same, and the change is said.
    {
        r.firmware = device_text(records.device.firmware);
        sql::Statement& latest = s.statement(kLatestFirmwareSql);
        latest.bind(1, device);
        if (latest.step() && latest.text(0) != r.firmware) r.earlier_firmware = std::string(latest.text(0));
        latest.reset();
    }

    sql::Statement& dump = s.statement(kInsertDumpSql);
    dump.bind_text(1, file_name).bind(2, device).bind(3, std::int64_t{clock_offset}).bind(4, std::int64_t{r.status});
    if (r.message.empty())
        dump.bind_null(5);
    else
        dump.bind_text(5, formats::dump_text_utf8(r.message));
    bind_optional_text(dump, 6, records.device.firmware);
    bind_optional_text(dump, 7, records.device.dump_date);
    bind_optional_text(dump, 8, records.device.dump_time);
    dump.bind(9, static_cast<std::int64_t>(bytes.size())).bind(10, static_cast<std::int64_t>(print));
    dump.bind(11, static_cast<std::int64_t>(records.intervals.size()));
    dump.bind(12, static_cast<std::int64_t>(records.events.size()));
    dump.run();
    r.dump_id = sqlite3_last_insert_rowid(db.get());
    s.statement(kKeepBytesSql).bind(1, r.dump_id).bind_blob(2, bytes).run();

    Importer importer(s, device, r.dump_id, clock_offset);
    r.intervals = importer.intervals(records.intervals);
    r.events = importer.events(records.events);

    sql::Statement& counts = s.statement(kCountsSql);
    counts.bind(1, r.dump_id);
    counts.bind(2, static_cast<std::int64_t>(r.intervals.added)).bind(3, static_cast<std::int64_t>(r.intervals.known));
    counts.bind(4, static_cast<std::int64_t>(r.intervals.conflicting));
    counts.bind(5, static_cast<std::int64_t>(r.events.added)).bind(6, static_cast<std::int64_t>(r.events.known));
    counts.bind(7, static_cast<std::int64_t>(r.events.conflicting));
    counts.run();
    t.commit();
    return r;
}

}  // namespace mvprot::history
