// A download D of n records and a stored memory M of m records share their
// first L records. When L is min(n, m), D belongs to M: it continues M
// (n > m: records L..n are new) or is a prefix of it (nothing new). When
// they differ after a common start that holds a reading of the device's
// clock (a timestamp), D is what an honest counter cannot produce: it is
// kept as conflicts with M, which stays. Otherwise D is not of M. A
// download that belongs to no memory begins a new one. Of several memories
// the one with the longest common start is taken, then the shorter, then
// the one whose next record comes first by content: never by the order of
// imports.
#include "history/merge.h"

#include <memory>
#include <optional>
#include <string>

#include "history/schema_v2.h"
#include "mvprot/formats.h"

namespace mvprot::history {

namespace {

constexpr char kMemoriesSql[] = R"sql(
    SELECT id, records, clock_offset, digest, first_timestamp_position, first_timestamp
    FROM memory WHERE device_id = :device ORDER BY id)sql";
constexpr char kStoredIntervalsSql[] = R"sql(
    SELECT position, end_device, seconds, pulses FROM interval
    WHERE memory_id = :memory AND position >= :from ORDER BY position)sql";
// Header errors lie at negative positions in this table, so a read from position 0 on leaves them
// out of the sequence.
constexpr char kStoredEventsSql[] = R"sql(
    SELECT position, kind, time_device, value, value2 FROM event
    WHERE memory_id = :memory AND position >= :from ORDER BY position)sql";

// A stored memory's records in position order, from a position on: its
// intervals and its events merged by position.
class StoredRecords {
public:
    // The statements belong to the store and are only borrowed, so one reader should be finished
    // before another is made. Both are stepped once here, so that each holds its next unread row
    // when next() compares their positions.
    StoredRecords(Store::Impl& s, std::int64_t memory, std::uint64_t from)
        : iv_(s.statement(kStoredIntervalsSql)), ev_(s.statement(kStoredEventsSql)) {
        for (sql::Statement* st : {&iv_, &ev_})
            st->bind(":memory", memory).bind(":from", static_cast<std::int64_t>(from));
        iv_live_ = iv_.step();
        ev_live_ = ev_.step();
    }
    // compare() stops at the first difference and may leave rows unread; the reset ends both reads
    // before the statements are used again.
    ~StoredRecords() {
        iv_.reset();
        ev_.reset();
    }
    StoredRecords(const StoredRecords&) = delete;
    StoredRecords& operator=(const StoredRecords&) = delete;

    // The next record; false after the last.
    bool next(MemoryRecord* r) {
        // The lower position goes first, and a list that has run out yields to the other.
        // Intervals at 0, 1 and 4 with events at 2 and 3 come out as 0, 1, 2, 3, 4.
        const bool interval = iv_live_ && (!ev_live_ || iv_.int64(0) < ev_.int64(0));
        if (!interval && !ev_live_) return false;
        *r = MemoryRecord{};
        if (interval) {
            r->interval = true;
            r->time = iv_.int64(1);
            r->seconds = static_cast<std::uint32_t>(iv_.int64(2));
            r->pulses = static_cast<std::uint64_t>(iv_.int64(3));
            iv_live_ = iv_.step();
        } else {
            event_kind_of_name(ev_.text(1), &r->kind);
            // A NULL time or value becomes 0, just as record_of() sets it for a decoded event, so
            // that same_record() can compare the two. The rate of an interval is not read back,
            // because it is not compared.
            r->timed = !ev_.is_null(2);
            r->time = r->timed ? ev_.int64(2) : 0;
            r->value = ev_.is_null(3) ? 0 : static_cast<std::uint32_t>(ev_.int64(3));
            r->value2 = static_cast<std::uint8_t>(ev_.int64(4));
            ev_live_ = ev_.step();
        }
        return true;
    }

private:
    sql::Statement& iv_;
    sql::Statement& ev_;
    bool iv_live_ = false, ev_live_ = false;
};

// A memory under consideration, with the record that follows the common start. That record serves
// only to choose between memories that agree equally far.
struct Candidate {
    MemoryMatch match;
    bool has_next = false;  // the memory's record at position `common`
    MemoryRecord next;
};

// How far the download and the memory agree from their start, and the
// memory's record after that.
Candidate compare(Store::Impl& s, const MemoryImage& image, std::int64_t memory, std::uint64_t stored) {
    Candidate c;
    c.match.memory = memory;
    c.match.stored = stored;
    StoredRecords rows(s, memory, 0);
    const std::uint64_t n = image.records.size();
    MemoryRecord r;
    while (rows.next(&r)) {
        // Stops when the download is used up or at the first difference. A download of 100 records
        // that are all in a memory of 120 gives common 100 and the memory's record 100 as next. If
        // the memory runs out first, has_next stays false.
        if (c.match.common == n || !same_record(r, image.records[c.match.common])) {
            c.has_next = true;
            c.next = r;
            break;
        }
        ++c.match.common;
    }
    return c;
}

bool is_timestamp(const MemoryRecord& r) { return !r.interval && r.kind == EventKind::kTimestamp; }

// Records without a clock reading, such as a few equal intervals, can agree by chance. Only a
// timestamp within the common start ties the download to the memory firmly enough to call a later
// difference a conflict.
bool pinned_by_clock(const MemoryImage& image, std::uint64_t common) {
    for (std::uint64_t i = 0; i < common; ++i)
        if (is_timestamp(image.records[i])) return true;
    return false;
}

// The position of the first timestamp of the records, none when they hold none.
std::optional<std::uint64_t> first_timestamp(const MemoryImage& image) {
    for (std::uint64_t i = 0; i < image.records.size(); ++i)
        if (is_timestamp(image.records[i])) return i;
    return std::nullopt;
}

// One row of the memory table. The clock reading means something only when timestamp_at is set.
struct StoredMemory {
    std::int64_t id;
    std::uint64_t records, digest;
    std::int32_t offset;
    std::optional<std::uint64_t> timestamp_at;  // its first timestamp's position
    std::int64_t timestamp;                     // and clock reading
};

// True when the memory cannot be the download's: within both, the download
// has its first timestamp where the memory has none or another one, so
// that they differ before any common timestamp.
bool other_memory(const MemoryImage& image, std::optional<std::uint64_t> at, const StoredMemory& m) {
    // Tells nothing when the download has no timestamp or the memory ends before it: the two may
    // still agree as far as both go.
    if (!at || *at >= std::min<std::uint64_t>(image.records.size(), m.records)) return false;
    // With the download's first timestamp at 5 and the memory's at 9, they differ at position 5 at
    // the latest; with the memory's at 3, they differ by 3. Either way the common start is shorter
    // than both and holds no timestamp, so the memory could be neither a match nor a conflict, and
    // its records need not be read.
    return m.timestamp_at != at || m.timestamp != image.records[*at].time;
}

// True when a is the better memory for the download than b.
bool better(const Candidate& a, const Candidate& b) {
    // A download of 100 records that begins with all 80 of one memory and is also the start of
    // another of 120 goes to the second, with 100 in common against 80. Were the memories 120 and
    // 150 long, both would share 100 and the shorter would win.
    if (a.match.common != b.match.common) return a.match.common > b.match.common;
    if (a.match.stored != b.match.stored) return a.match.stored < b.match.stored;
    if (a.has_next != b.has_next) return !a.has_next;
    return a.has_next && content_before(a.next, b.next);
}

// The member pointer chooses which count grows (added, known or conflicting), and each record's
// type chooses between the interval and the event counts. The range excludes `to`, so equal bounds
// count nothing.
void count_range(const MemoryImage& image, std::uint64_t from, std::uint64_t to, std::uint64_t ImportCounts::*field,
                 ImportCounts* intervals, ImportCounts* events) {
    for (std::uint64_t i = from; i < to; ++i) ++((image.records[i].interval ? intervals : events)->*field);
}

constexpr char kHeaderErrorKnownSql[] = "SELECT 1 FROM event WHERE memory_id = :memory AND position = :position";

}  // namespace

namespace {

// The whole list is read and the statement reset before any memory is compared, because comparing
// runs queries of its own. The columns are read by index, so a change to the order in kMemoriesSql
// must be made here too.
std::vector<StoredMemory> stored_memories(Store::Impl& s, std::int64_t device) {
    std::vector<StoredMemory> memories;
    sql::Statement& q = s.statement(kMemoriesSql);
    q.bind(":device", device);
    while (q.step()) {
        StoredMemory m{q.int64(0),
                       static_cast<std::uint64_t>(q.int64(1)),
                       static_cast<std::uint64_t>(q.int64(3)),
                       static_cast<std::int32_t>(q.int64(2)),
                       std::nullopt,
                       q.int64(5)};
        if (!q.is_null(4)) m.timestamp_at = static_cast<std::uint64_t>(q.int64(4));
        memories.push_back(m);
    }
    q.reset();
    return memories;
}

// How far the download agrees with the memory from their start. A download
// that holds the whole memory at its start (its first m records have the
// memory's digest) continues it: the usual case, found without reading the
// stored records.
Candidate candidate(Store::Impl& s, const MemoryImage& image, const std::vector<std::uint64_t>& digests,
                    const StoredMemory& m) {
    Candidate c;
    // digests must be prefix_digests() of the same image: it has n + 1 entries, so the index is
    // valid up to a memory as long as the download. A longer memory cannot be found by its digest,
    // and its records are read instead.
    if (m.records <= image.records.size() && digests[m.records] == m.digest) {
        c.match.memory = m.id;
        c.match.stored = m.records;
        c.match.common = m.records;
    } else {
        c = compare(s, image, m.id, m.records);
    }
    // Set for both ways of finding the match, because resolve_offset() holds an offset given by
    // the user against it.
    c.match.offset = m.offset;
    return c;
}

}  // namespace

// Changes nothing in the store, so a dry run can use it too. Each memory of the device is sorted
// into one of three cases: the download belongs to it, conflicts with it, or has nothing to do
// with it. The best of each of the first two is kept. A device that is not yet stored has no
// memories to look at.
MemoryMatch match_memory(Store::Impl& s, std::optional<std::int64_t> device, const MemoryImage& image,
                         const std::vector<std::uint64_t>& digests) {
    MemoryMatch none;
    if (image.records.empty()) {
        none.kind = MatchKind::kNoRecords;
        return none;
    }
    if (!device) return none;
    std::optional<Candidate> belongs, conflicts;
    const std::uint64_t n = image.records.size();
    const std::optional<std::uint64_t> at = first_timestamp(image);
    for (const StoredMemory& m : stored_memories(s, *device)) {
        if (other_memory(image, at, m)) continue;
        Candidate c = candidate(s, image, digests, m);
        // The common start reaches the end of the shorter one. With 120 records against a stored
        // 100 and 100 in common the download continues the memory; with 80 against 100 and 80 in
        // common, or with equal lengths, it is a prefix.
        if (c.match.common == std::min(n, c.match.stored)) {
            c.match.kind = n > c.match.stored ? MatchKind::kContinues : MatchKind::kPrefix;
            if (!belongs || better(c, *belongs)) belongs = c;
        } else if (c.match.common > 0 && pinned_by_clock(image, c.match.common)) {
            // Reached only when the two differ before either ends, for example after 60 common
            // records of 80 and 100.
            c.match.kind = MatchKind::kConflicts;
            if (!conflicts || better(c, *conflicts)) conflicts = c;
        }
    }
    // Belonging goes before a conflict however long the conflicting start is: a download that
    // continues a memory of 10 records goes there even if it shares 30 with another memory before
    // differing from it.
    if (belongs) return belongs->match;
    if (conflicts) return conflicts->match;
    return none;
}

// Predicts what apply_merge() will store without writing, which is what a dry run reports. It must
// run before apply_merge(): afterwards the dump's own header errors would be found in the store
// and counted as known.
void count_merge(Store::Impl& s, const MemoryImage& image, const MemoryMatch& m, ImportCounts* intervals,
                 ImportCounts* events) {
    const std::uint64_t n = image.records.size();
    switch (m.kind) {
        case MatchKind::kBegins:
        case MatchKind::kNoRecords: count_range(image, 0, n, &ImportCounts::added, intervals, events); break;
        case MatchKind::kContinues:
        case MatchKind::kPrefix:
            count_range(image, 0, std::min(n, m.stored), &ImportCounts::known, intervals, events);
            // With 120 records on a stored 100, positions 0 to 99 are known and 100 to 119 added.
            // For a prefix of 80 the start is held at 80, so that the range is empty.
            count_range(image, m.stored < n ? m.stored : n, n, &ImportCounts::added, intervals, events);
            break;
        case MatchKind::kConflicts:
            count_range(image, 0, m.common, &ImportCounts::known, intervals, events);
            // Everything after the first difference counts as conflicting, even a later record
            // that happens to equal the stored one, in step with what Writer::conflicts() writes.
            count_range(image, m.common, n, &ImportCounts::conflicting, intervals, events);
            break;
    }
    // A dump without records has no memory to keep its header errors in; apply_merge() returns
    // before storing them, so they are not counted.
    if (m.kind == MatchKind::kNoRecords) return;
    // A memory keeps each header data error once.
    for (const HeaderError& e : image.header_errors) {
        bool known = false;
        // Memory 0 stands for one that does not exist yet, so nothing can be known in it.
        if (m.memory != 0) {
            sql::Statement& q = s.statement(kHeaderErrorKnownSql);
            known = q.bind(":memory", m.memory).bind(":position", header_error_position(e)).step();
            q.reset();
        }
        ++(known ? events->known : events->added);
    }
}

namespace {

constexpr char kAddMemorySql[] = R"sql(
    INSERT INTO memory(device_id, clock_offset, records, digest, first_timestamp_position, first_timestamp)
    VALUES (:device, :offset, :records, :digest, :at, :timestamp))sql";
// The length, the digest and the first timestamp describe the same records and change together.
// match_memory() relies on them instead of reading the rows, so a stale one would make it misjudge
// the next download.
constexpr char kMemoryLengthSql[] = R"sql(
    UPDATE memory SET records = :records, digest = :digest, first_timestamp_position = :at, first_timestamp = :timestamp
    WHERE id = :memory)sql";

// The first timestamp of the records, or NULL.
void bind_first_timestamp(sql::Statement& st, const MemoryImage& image) {
    // Both columns are set or both are NULL. The position is the one that other_memory() tests
    // before it looks at the reading.
    if (const auto at = first_timestamp(image)) {
        st.bind(":at", static_cast<std::int64_t>(*at)).bind(":timestamp", image.records[*at].time);
    } else {
        st.bind_null(":at").bind_null(":timestamp");
    }
}
constexpr char kInsertIntervalSql[] =
    "INSERT INTO interval(" MVPROT_INTERVAL_COLUMNS ") VALUES (" MVPROT_INTERVAL_VALUES ")";
// Header errors are written again for each dump merged into a memory, so the same negative
// position can come more than once; OR IGNORE keeps the row that is already there.
constexpr char kInsertEventSql[] =
    "INSERT OR IGNORE INTO event(" MVPROT_EVENT_COLUMNS ") VALUES (" MVPROT_EVENT_VALUES ")";
// load_interval_conflict() adds its values in exactly this order, and kIntervalConflictCount must
// equal the number of names. A new column has to be added in all of these places and in
// kIntervalConflictSql.
constexpr char kIntervalConflictColumns[] =
    "dump_id, memory_id, position, stored_end, stored_seconds, stored_pulses, end_device, seconds, pulses, usv_h";
constexpr int kIntervalConflictCount = 10;
constexpr char kIntervalConflictSql[] = R"sql(
    INSERT INTO interval_conflict(dump_id, memory_id, position, stored_end, stored_seconds, stored_pulses,
                                  end_device, seconds, pulses, usv_h)
    VALUES (:dump, :memory, :position, :stored_end, :stored_seconds, :stored_pulses,
            :end_device, :seconds, :pulses, :usv_h))sql";
constexpr char kEventConflictSql[] = R"sql(
    INSERT INTO event_conflict(dump_id, memory_id, position, stored_kind, stored_time, stored_value,
                               kind, time_device, value)
    VALUES (:dump, :memory, :position, :stored_kind, :stored_time, :stored_value, :kind, :time_device, :value))sql";

// New intervals are inserted this many to a statement: one step of a
// statement costs about as much as storing one row.
constexpr std::size_t kInsertBatch = 64;
// Must equal the number of columns in MVPROT_INTERVAL_COLUMNS: the parameter numbers and each
// row's offset in a batch are computed from it, 64 * 9 = 576 in all.
constexpr std::size_t kIntervalColumns = 9;

// The insert of kInsertBatch intervals. Its parameters are numbered
// (?1 ... ?576), row after row in the order of MVPROT_INTERVAL_COLUMNS:
// names would have to be made per row.
const char* batch_insert_sql() {
    // Built once, at the first call. The string is static, so the returned pointer stays valid
    // until the program ends.
    static const std::string sql = [] {
        std::string q = "INSERT INTO interval(" MVPROT_INTERVAL_COLUMNS ") VALUES ";
        for (std::size_t r = 0; r < kInsertBatch; ++r) {
            q += r == 0 ? "(" : ", (";
            for (std::size_t c = 1; c <= kIntervalColumns; ++c) {
                q += '?';
                // Row 0 takes ?1 to ?9 and row 1 starts at 1 * 9 + 1 = ?10, which matches the
                // offset that flush() passes to bind_interval().
                q += std::to_string(r * kIntervalColumns + c);
                q += c < kIntervalColumns ? ", " : ")";
            }
        }
        return q;
    }();
    return sql.c_str();
}

// The rate as the store keeps it: none where the decoder gave none.
std::optional<double> stored_rate(float rate) {
    // has_rate() takes an Interval, so the bare rate is put into an empty one: what counts as no
    // rate stays decided in one place.
    Interval iv{};
    iv.rate = rate;
    if (!has_rate(iv)) return std::nullopt;
    return static_cast<double>(rate);
}

void bind_rate(sql::Statement& st, int i, float rate) {
    if (const std::optional<double> r = stored_rate(rate))
        st.bind(i, *r);
    else
        st.bind_null(i);
}

void load_rate(sql::RowLoader& l, float rate) {
    if (const std::optional<double> r = stored_rate(rate))
        l.add_real(*r);
    else
        l.add_null();
}

// Writes the rows of one dump into one memory, each with the ids of both. It does not touch the
// memory's own row: apply_merge() creates that before, or updates it after, the records are
// written. The offset must be the memory's, since the UTC times are derived with it.
class Writer {
public:
    Writer(Store::Impl& s, std::int64_t device, std::int64_t dump, std::int64_t memory, std::int32_t offset)
        : s_(s), device_(device), dump_(dump), memory_(memory), offset_(offset) {}

    // Records from..to of the image at their positions.
    void records(const MemoryImage& image, std::uint64_t from, std::uint64_t to) {
        // A backend may offer a bulk loader or return none. With a loader each interval goes
        // straight into it; without one, positions are gathered and inserted in batches. Events
        // take the single insert either way.
        const std::unique_ptr<sql::RowLoader> loader =
            s_.db.backend().row_loader("interval", MVPROT_INTERVAL_COLUMNS, static_cast<int>(kIntervalColumns));
        std::vector<std::uint64_t> intervals;
        for (std::uint64_t p = from; p < to; ++p) {
            if (!image.records[p].interval) {
                event(image.records[p], static_cast<std::int64_t>(p));
            } else if (loader) {
                load_interval(*loader, image.records[p], p);
            } else {
                intervals.push_back(p);
                if (intervals.size() == kInsertBatch) flush(image, intervals);
            }
        }
        if (loader) {
            // Ends the bulk load. No positions were gathered on this path, so there is nothing
            // left for the single inserts below.
            loader->finish();
            return;
        }
        // The remainder that does not fill a batch: of 150 new intervals, two batches take 128 and
        // the last 22 are inserted one by one.
        sql::Statement& one = s_.statement(kInsertIntervalSql);
        for (const std::uint64_t p : intervals) {
            bind_interval(one, 0, image.records[p], p);
            one.run();
        }
    }

    void header_errors(const MemoryImage& image) {
        for (const HeaderError& e : image.header_errors) {
            // The record stays untimed, so both of its time columns become NULL, and its negative
            // position keeps it out of the sequence that later downloads are compared with.
            MemoryRecord r;
            r.kind = EventKind::kDataError;
            r.value = e.value;
            r.value2 = e.value2;
            event(r, header_error_position(e));
        }
    }

    // The download's records from..to as conflicts with the memory's
    // records at their positions.
    void conflicts(const MemoryImage& image, std::uint64_t from) {
        // The stored records are read into memory first, and the reader's scope ends before the
        // first write, so its two statements are no longer open while the conflicts are stored. No
        // more are read than the download has left.
        std::vector<MemoryRecord> stored;
        {
            StoredRecords rows(s_, memory_, from);
            MemoryRecord r;
            while (stored.size() < image.records.size() - from && rows.next(&r)) stored.push_back(r);
        }
        const std::unique_ptr<sql::RowLoader> loader =
            s_.db.backend().row_loader("interval_conflict", kIntervalConflictColumns, kIntervalConflictCount, true);
        for (std::uint64_t p = from; p < image.records.size(); ++p) {
            const std::size_t k = p - from;
            // Null where the memory has already ended. With 60 records in common, a memory of 70
            // and a download of 80, positions 60 to 69 have a stored counterpart and 70 to 79 have
            // none.
            const MemoryRecord* old = k < stored.size() ? &stored[k] : nullptr;
            if (loader && image.records[p].interval)
                load_interval_conflict(*loader, image.records[p], old, static_cast<std::int64_t>(p));
            else
                conflict(image.records[p], old, static_cast<std::int64_t>(p));
        }
        if (loader) loader->finish();
    }

private:
    // Expects exactly kInsertBatch positions, since the statement has a fixed number of rows. It
    // empties the list, so the caller goes on gathering from zero.
    void flush(const MemoryImage& image, std::vector<std::uint64_t>& intervals) {
        sql::Statement& batch = s_.statement(batch_insert_sql());
        for (std::size_t r = 0; r < kInsertBatch; ++r)
            bind_interval(batch, static_cast<int>(r * kIntervalColumns), image.records[intervals[r]], intervals[r]);
        batch.run();
        intervals.clear();
    }

    // `first` is the number of parameters before this row: 0 for the single insert, r * 9 for row
    // r of a batch. The device's time is stored beside the UTC time derived from it, because later
    // downloads are compared by the device's time.
    void bind_interval(sql::Statement& st, int first, const MemoryRecord& r, std::uint64_t position) {
        st.bind(first + 1, memory_).bind(first + 2, static_cast<std::int64_t>(position)).bind(first + 3, device_);
        st.bind(first + 4, r.time).bind(first + 5, formats::utc_of(r.time, offset_));
        st.bind(first + 6, std::int64_t{r.seconds}).bind(first + 7, static_cast<std::int64_t>(r.pulses));
        bind_rate(st, first + 8, r.rate);
        st.bind(first + 9, dump_);
    }

    // The same values as bind_interval, in the order of MVPROT_INTERVAL_COLUMNS.
    void load_interval(sql::RowLoader& l, const MemoryRecord& r, std::uint64_t position) const {
        // The loader takes values by order alone, without names, so a column added or moved in
        // bind_interval() must be changed here as well.
        l.add_int(memory_);
        l.add_int(static_cast<std::int64_t>(position));
        l.add_int(device_);
        l.add_int(r.time);
        l.add_int(formats::utc_of(r.time, offset_));
        l.add_int(std::int64_t{r.seconds});
        l.add_int(static_cast<std::int64_t>(r.pulses));
        load_rate(l, r.rate);
        l.add_int(dump_);
    }

    void event(const MemoryRecord& r, std::int64_t position) {
        sql::Statement& st = s_.statement(kInsertEventSql);
        st.bind(":memory", memory_).bind(":position", position).bind(":device", device_);
        bind_event_time(st, r);
        st.bind_text(":kind", event_kind_name(r.kind));
        bind_event_value(st, ":value", r);
        st.bind(":value2", std::int64_t{r.value2}).bind(":dump", dump_);
        st.run();
    }

    void bind_event_time(sql::Statement& st, const MemoryRecord& r) {
        // An untimed event gets NULL in both columns rather than 0, since 0 is a valid time.
        // StoredRecords takes the NULL as its only sign that the event had no time.
        if (r.timed) {
            st.bind(":time_device", r.time).bind(":time_utc", formats::utc_of(r.time, offset_));
        } else {
            st.bind_null(":time_device").bind_null(":time_utc");
        }
    }

    static void bind_event_value(sql::Statement& st, const char* name, const MemoryRecord& r) {
        if (formats::event_has_value(r.kind))
            st.bind(name, std::int64_t{r.value});
        else
            st.bind_null(name);
    }

    // The values of kIntervalConflictSql, in the order of kIntervalConflictColumns.
    void load_interval_conflict(sql::RowLoader& l, const MemoryRecord& r, const MemoryRecord* old,
                                std::int64_t position) const {
        l.add_int(dump_);
        l.add_int(memory_);
        l.add_int(position);
        // Only a stored interval has an end, a length and pulses to show. Where the memory holds
        // an event, or nothing, three NULLs keep the columns after them in place.
        if (old != nullptr && old->interval) {
            l.add_int(old->time);
            l.add_int(std::int64_t{old->seconds});
            l.add_int(static_cast<std::int64_t>(old->pulses));
        } else {  // the memory has no interval there
            l.add_null();
            l.add_null();
            l.add_null();
        }
        l.add_int(r.time);
        l.add_int(std::int64_t{r.seconds});
        l.add_int(static_cast<std::int64_t>(r.pulses));
        load_rate(l, r.rate);
    }

    void conflict(const MemoryRecord& r, const MemoryRecord* old, std::int64_t position) {
        // The download's record decides the table, not the stored one, so an interval that meets a
        // stored event is kept among the interval conflicts.
        sql::Statement& st = s_.statement(r.interval ? kIntervalConflictSql : kEventConflictSql);
        st.bind(":dump", dump_).bind(":memory", memory_).bind(":position", position);
        if (r.interval) {
            if (old != nullptr && old->interval) {
                st.bind(":stored_end", old->time).bind(":stored_seconds", std::int64_t{old->seconds});
                st.bind(":stored_pulses", static_cast<std::int64_t>(old->pulses));
            }  // else the stored values stay NULL: the memory has no interval there
            st.bind(":end_device", r.time).bind(":seconds", std::int64_t{r.seconds});
            st.bind(":pulses", static_cast<std::int64_t>(r.pulses));
            bind_rate(st, st.index(":usv_h"), r.rate);
        } else {
            // The stored fields are filled only when the memory has an event at that position too;
            // its time and value only when that event has them.
            if (old != nullptr && !old->interval) {
                st.bind_text(":stored_kind", event_kind_name(old->kind));
                if (old->timed) st.bind(":stored_time", old->time);
                if (formats::event_has_value(old->kind)) st.bind(":stored_value", std::int64_t{old->value});
            }
            st.bind_text(":kind", event_kind_name(r.kind));
            if (r.timed) st.bind(":time_device", r.time);
            bind_event_value(st, ":value", r);
        }
        st.run();
    }

    Store::Impl& s_;
    std::int64_t device_, dump_, memory_;
    std::int32_t offset_;
};

}  // namespace

// Runs inside the caller's transaction, after the dump's row exists, because the written rows
// carry its id. It returns the id of the memory that the dump now belongs to, or 0 when the dump
// has no records.
std::int64_t apply_merge(Store::Impl& s, std::int64_t device, std::int64_t dump, const MemoryImage& image,
                         const std::vector<std::uint64_t>& digests, const MemoryMatch& m) {
    if (m.kind == MatchKind::kNoRecords) return 0;
    const auto n = static_cast<std::int64_t>(image.records.size());
    const auto digest = static_cast<std::int64_t>(digests.back());
    std::int64_t memory = m.memory;
    // The memory's row comes first because its records need its id. It is written with its final
    // length and digest at once, so a new memory needs no update afterwards.
    if (m.kind == MatchKind::kBegins) {
        sql::Statement& add = s.statement(kAddMemorySql);
        add.bind(":device", device).bind(":offset", std::int64_t{m.offset}).bind(":records", n).bind(":digest", digest);
        bind_first_timestamp(add, image);
        add.run();
        memory = s.db.last_insert_id();
    }
    Writer w(s, device, dump, memory, m.offset);
    switch (m.kind) {
        case MatchKind::kBegins: w.records(image, 0, image.records.size()); break;
        case MatchKind::kContinues:
            // Only the records past the stored length are new; those before it are already in the
            // memory at the same positions. A memory of 100 that meets a download of 120 gains
            // positions 100 to 119.
            w.records(image, m.stored, image.records.size());
            {
                // Without this the next download would be compared with the old length and the
                // same positions would be inserted again. The first timestamp is set anew because
                // the memory may have had none until now.
                sql::Statement& grow = s.statement(kMemoryLengthSql);
                grow.bind(":records", n).bind(":digest", digest).bind(":memory", memory);
                bind_first_timestamp(grow, image);
                grow.run();
            }
            break;
        // The memory's row keeps its length and digest, so later downloads are still compared with
        // the records stored first.
        case MatchKind::kConflicts: w.conflicts(image, m.common); break;
        case MatchKind::kPrefix:
        case MatchKind::kNoRecords: break;
    }
    // Done for a prefix and for a conflict too: a dump that adds no protocol records can still
    // bring a header error that the memory lacks.
    w.header_errors(image);
    return memory;
}

}  // namespace mvprot::history

namespace mvprot::history {

namespace {

constexpr char kMemoryDumpsSql[] = "SELECT id FROM dump WHERE memory_id = :memory ORDER BY id";
constexpr char kRecordMergeSql[] = R"sql(
    UPDATE dump SET memory_id = :memory, clock_offset = :offset,
                    new_intervals = :new_intervals, known_intervals = :known_intervals,
                    conflicting_intervals = :conflicting_intervals,
                    new_events = :new_events, known_events = :known_events, conflicting_events = :conflicting_events
    WHERE id = :dump)sql";

}  // namespace

// A memory has a single offset for all its dumps, since its UTC times are derived with it. An
// offset given for one dump is therefore taken only when a new memory begins or the dump has no
// records; otherwise it must agree with the memory's. It is called before the dump's row is
// inserted, so a refusal comes before any write.
std::int32_t resolve_offset(Store::Impl& s, std::string_view file_name, const MemoryMatch& m,
                            std::optional<std::int32_t> asked, bool keep_memorys) {
    if (m.kind == MatchKind::kBegins || m.kind == MatchKind::kNoRecords) return asked.value_or(0);
    // For a memory at 3600, no offset or 3600 gives 3600, while 7200 is refused below unless
    // keep_memorys is set, which lets the memory's offset win silently.
    if (!asked || *asked == m.offset || keep_memorys) return m.offset;
    sql::Statement& q = s.statement(kMemoryDumpsSql);
    q.bind(":memory", m.memory);
    // The lowest dump id of the memory, for the command that the message suggests; 0 when no dump
    // is recorded for it.
    const std::int64_t first = q.step() ? q.int64(0) : 0;
    q.reset();
    const char* relation = m.kind == MatchKind::kContinues ? "continues"
                           : m.kind == MatchKind::kPrefix  ? "is part of"
                                                           : "conflicts with";
    throw Error(Error::Kind::kOffsetMismatch,
                std::string(file_name) + ": the clock offset " + formats::clock_offset_text(*asked) +
                    " contradicts the offset " + formats::clock_offset_text(m.offset) + " of memory " +
                    std::to_string(m.memory) + ", which the dump " + relation + "; leave --clock-offset out, or set " +
                    "the memory's offset with: mvprot history offset " + s.path + " " + std::to_string(first) + " " +
                    formats::clock_offset_text(*asked));
}

// Completes the row that insert_dump_row() wrote with zero counts and no memory, since the
// memory's id is known only after the merge. The event counts include the header errors.
void record_merge(Store::Impl& s, std::int64_t dump, std::int64_t memory, std::int32_t offset,
                  const ImportCounts& intervals, const ImportCounts& events) {
    sql::Statement& st = s.statement(kRecordMergeSql);
    // Memory 0 is stored as NULL, which earlier_import() turns back into 0 when the same bytes are
    // imported again.
    if (memory != 0)
        st.bind(":memory", memory);
    else
        st.bind_null(":memory");
    st.bind(":offset", std::int64_t{offset}).bind(":dump", dump);
    st.bind(":new_intervals", static_cast<std::int64_t>(intervals.added));
    st.bind(":known_intervals", static_cast<std::int64_t>(intervals.known));
    st.bind(":conflicting_intervals", static_cast<std::int64_t>(intervals.conflicting));
    st.bind(":new_events", static_cast<std::int64_t>(events.added));
    st.bind(":known_events", static_cast<std::int64_t>(events.known));
    st.bind(":conflicting_events", static_cast<std::int64_t>(events.conflicting));
    st.run();
}

}  // namespace mvprot::history
