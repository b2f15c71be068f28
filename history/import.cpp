// Importing one dump: its records are merged into the memory of the device
// that it continues, or begin a new memory (history/merge.cpp), in one
// transaction with the dump's row and its bytes.
#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "history/merge.h"
#include "history/store_impl.h"

namespace mvprot::history {

namespace {

// The print narrows the search for an identical dump; same_bytes still compares the bytes, so a
// collision costs a comparison and not a wrong match. Prints are stored with the dumps, so a
// changed constant or order of steps would stop earlier imports from being found. Empty input
// gives the start value.
std::uint64_t fingerprint(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const char c : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would also flip the upper 56 bits and make the print depend on the platform.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

constexpr char kSameBytesSql[] = R"sql(
    SELECT p.id, b.bytes FROM dump p JOIN dump_bytes b ON b.dump_id = p.id
    WHERE p.fingerprint = :fingerprint AND p.size = :size)sql";
constexpr char kEarlierSql[] = R"sql(
    SELECT d.serial, p.status, p.message, p.memory_id, p.clock_offset, p.cut
    FROM dump p JOIN device d ON d.id = p.device_id WHERE p.id = :dump)sql";
constexpr char kLatestFirmwareSql[] = R"sql(
    SELECT firmware FROM dump WHERE device_id = :device ORDER BY id DESC LIMIT 1)sql";
constexpr char kInsertDumpSql[] = R"sql(
    INSERT INTO dump(file_name, device_id, imported_at, clock_offset, status, message, firmware, dump_date,
                     dump_time, size, fingerprint, intervals, new_intervals, known_intervals,
                     conflicting_intervals, events, new_events, known_events, conflicting_events, memory_id, cut)
    VALUES (:file_name, :device, CAST(strftime('%s', 'now') AS INTEGER), 0, :status, :message, :firmware,
            :dump_date, :dump_time, :size, :fingerprint, :intervals, 0, 0, 0, :events, 0, 0, 0, NULL, :cut))sql";
constexpr char kKeepBytesSql[] = "INSERT INTO dump_bytes(dump_id, bytes) VALUES (:dump, :bytes)";

void bind_optional_text(sql::Statement& st, const char* name, const DeviceText& t) {
    if (t.known)
        st.bind_text(name, formats::dump_text_utf8(t.view()));
    else
        st.bind_null(name);
}

// The earlier dump with exactly these bytes, if there is one.
std::optional<std::int64_t> same_bytes(Store::Impl& s, std::string_view bytes, std::uint64_t print) {
    sql::Statement& q = s.statement(kSameBytesSql);
    q.bind(":fingerprint", static_cast<std::int64_t>(print)).bind(":size", static_cast<std::int64_t>(bytes.size()));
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
    q.bind(":dump", id);
    ImportResult r;
    r.dump_id = id;
    r.already_imported = true;
    if (q.step()) {
        r.device = q.text(0);
        r.no_serial = r.device == kNoSerialDevice;
        r.status = static_cast<std::int32_t>(q.int64(1));
        r.message = q.text(2);
        r.memory = q.is_null(3) ? 0 : q.int64(3);
        r.match = r.memory == 0 ? MatchKind::kNoRecords : MatchKind::kPrefix;
        r.clock_offset = static_cast<std::int32_t>(q.int64(4));
        r.cut = q.int64(5) != 0;
    }
    q.reset();
    return r;
}

// A version line is what makes a text a dump: without one (an empty file,
// another text) the decoder has nothing to say about any device. A text
// beyond the decoder's limits (too many lines, a line too long) is never
// decoded at all; it is kept as before, with the bytes that decided it.
bool is_dump(const Records& records) {
    if (records.status != kRunOk && records.status != kRunStopped) return true;
    return records.device.version_line.known && !records.device.version_line.view().empty();
}

std::int64_t insert_dump_row(Store::Impl& s, std::string_view file_name, std::string_view bytes, const Records& records,
                             std::int64_t device) {
    sql::Statement& dump = s.statement(kInsertDumpSql);
    dump.bind_text(":file_name", file_name).bind(":device", device).bind(":status", std::int64_t{records.status});
    if (records.message.empty())
        dump.bind_null(":message");
    else
        dump.bind_text(":message", formats::dump_text_utf8(records.message));
    bind_optional_text(dump, ":firmware", records.device.firmware);
    bind_optional_text(dump, ":dump_date", records.device.dump_date);
    bind_optional_text(dump, ":dump_time", records.device.dump_time);
    dump.bind(":size", static_cast<std::int64_t>(bytes.size()));
    dump.bind(":fingerprint", static_cast<std::int64_t>(fingerprint(bytes)));
    dump.bind(":intervals", static_cast<std::int64_t>(records.intervals.size()));
    dump.bind(":events", static_cast<std::int64_t>(records.events.size()));
    dump.bind(":cut", std::int64_t{records.cut ? 1 : 0});
    dump.run();
    const std::int64_t id = s.db.last_insert_id();
    s.statement(kKeepBytesSql).bind(":dump", id).bind_blob(":bytes", bytes).run();
    return id;
}

// The transaction of one import: the same bytes imported before, or the
// dump's row and its records merged into the store.
ImportResult merge_in_transaction(Store::Impl& s, std::string_view file_name, std::string_view bytes,
                                  const Records& records, std::optional<std::int32_t> clock_offset, bool dry_run,
                                  ImportResult r) {
    sql::Transaction t(s.db, dry_run ? sql::Transaction::kRead : sql::Transaction::kWrite);
    if (const auto earlier = same_bytes(s, bytes, fingerprint(bytes))) {
        ImportResult same = earlier_import(s, *earlier);
        t.commit();
        return same;
    }
    const std::optional<std::int64_t> known_device = s.device_id(r.device);
    // A dump that names another firmware than the device's latest is stored
    // with the device all the same, and the change is said.
    r.firmware =
        records.device.firmware.known ? formats::dump_text_utf8(records.device.firmware.view()) : std::string();
    if (known_device) {
        sql::Statement& latest = s.statement(kLatestFirmwareSql);
        latest.bind(":device", *known_device);
        if (latest.step() && latest.text(0) != r.firmware) r.earlier_firmware = std::string(latest.text(0));
        latest.reset();
    }
    const MemoryImage image = memory_image(records);
    const std::vector<std::uint64_t> digests = prefix_digests(image);
    MemoryMatch m = match_memory(s, known_device, image, digests);
    m.offset = resolve_offset(s, file_name, m, clock_offset, false);
    r.match = m.kind;
    r.memory = m.memory;
    r.clock_offset = m.offset;
    count_merge(s, image, m, &r.intervals, &r.events);
    if (dry_run) {
        t.commit();
        return r;
    }
    const std::int64_t device = known_device ? *known_device : s.device_id_or_add(r.device);
    r.dump_id = insert_dump_row(s, file_name, bytes, records, device);
    r.memory = apply_merge(s, device, r.dump_id, image, digests, m);
    record_merge(s, r.dump_id, r.memory, m.offset, r.intervals, r.events);
    t.commit();
    return r;
}

// A transaction that the server ends for a conflict (a serialisation
// failure, a deadlock) is done again from its start, up to this many times
// in all, after a short wait that doubles each time and is drawn at random,
// so that the writers that collided do not meet again at the same moment.
constexpr int kConflictTries = 8;

void wait_before_redo(int attempt) {
    thread_local std::minstd_rand random(std::random_device{}());
    const int longest_ms = 10 << std::min(attempt - 1, 5);  // 10 ms, 20 ms, ... 320 ms
    std::uniform_int_distribution<int> ms(longest_ms / 2, longest_ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
}

}  // namespace

ImportResult Store::add(std::string_view file_name, std::string_view bytes, std::optional<std::int32_t> clock_offset,
                        bool dry_run) {
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        throw Error(Error::Kind::kInvalidInput,
                    std::string(file_name) + ": NUL byte at offset " + std::to_string(nul) + ": not a dump text");
    const Records& records = decode_dump(bytes);

    ImportResult r;
    r.status = records.status;
    r.message = records.message;
    r.cut = records.cut;
    r.listing_cut = records.cut;
    r.listing_bytes = records.device.valid_bytes;
    const std::string serial =
        records.device.serial.known ? formats::dump_text_utf8(records.device.serial.view()) : std::string();
    r.no_serial = serial.empty();
    r.device = r.no_serial ? std::string(kNoSerialDevice) : serial;
    if (!is_dump(records)) {
        r.not_a_dump = true;
        r.match = MatchKind::kNoRecords;
        return r;
    }

    Impl& s = *impl_;
    // Inside a group a conflict has ended the group's whole transaction:
    // only its caller can redo that.
    const bool own_transaction = !s.db.backend().in_transaction();
    for (int attempt = 1;; ++attempt) {
        try {
            return merge_in_transaction(s, file_name, bytes, records, clock_offset, dry_run, r);
        } catch (const sql::ConflictError& e) {
            if (!own_transaction) throw;
            if (attempt == kConflictTries) {
                // The store's name (without a password), the dump, then the
                // server's own words.
                std::string reason = e.what();
                if (const std::string prefix = s.db.path() + ": "; reason.starts_with(prefix))
                    reason.erase(0, prefix.size());
                throw Error(Error::Kind::kBusy, s.db.path() + ": " + std::string(file_name) +
                                                    ": not stored: the server ended its transaction for a "
                                                    "conflict with another one " +
                                                    std::to_string(kConflictTries) + " times in a row (" + reason +
                                                    ")");
            }
            wait_before_redo(attempt);
        }
    }
}

}  // namespace mvprot::history
