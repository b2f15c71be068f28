// A counter's whole history: the records of successive dumps merged into one
// SQLite file per collection of devices, without duplicates, with every
// imported dump's bytes kept beside the decoded rows. The merged history is
// exported in the open formats of mvprot/formats.h.
//
//   auto store = mvprot::history::Store::open("counter.db", mvprot::history::OpenMode::kCreate);
//   auto added = store.add("dump1.dmp", bytes, 0);   // one transaction per dump
//   mvprot::formats::StringSink out;
//   mvprot::formats::ExportWriter w(out, mvprot::formats::Format::kCsv, mvprot::formats::Rows::kIntervals);
//   store.export_rows({}, w);
//
// Times are seconds since 1970-01-01 00:00:00 UTC. A counter's clock is
// read as UTC by the reports; a clock offset (seconds east of UTC that the
// device's clock was set to) turns its readings into true UTC. Every
// failure of the store is thrown as history::Error, which says what failed
// and names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mvprot/formats.h"
#include "mvprot/records.h"

namespace mvprot::history {

// The schema version this build reads and writes (PRAGMA user_version),
// and the application id that marks a file as a history of this tool.
inline constexpr int kSchemaVersion = 2;
inline constexpr std::int32_t kApplicationId = 0x6D767072;  // "mvpr"

// The device name of dumps that name no serial number.
inline constexpr char kNoSerialDevice[] = "(no serial number)";

class Error : public std::runtime_error {
public:
    enum class Kind {
        kMissing,         // the database file does not exist
        kNotHistory,      // no SQLite database, another program's, or damaged
        kNewerVersion,    // written by a newer version of this tool
        kCannotCreate,    // cannot be created or opened for writing
        kBusy,            // another process held it locked for too long
        kIo,              // reading or writing failed (disk full, I/O error)
        kNotFound,        // no dump or device of that name
        kInvalidInput,    // a dump that is no dump text (a NUL byte)
        kOffsetMismatch,  // a clock offset that contradicts the memory's (Store::set_offset changes that)
    };
    Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    // The exit status that the tool, and the C interface, give for the
    // fault: the conventional sysexits codes.
    int exit_code() const {
        switch (kind_) {
            case Kind::kMissing:
            case Kind::kNotFound: return 66;  // EX_NOINPUT
            case Kind::kNotHistory:
            case Kind::kNewerVersion:
            case Kind::kInvalidInput:
            case Kind::kOffsetMismatch: return 65;  // EX_DATAERR
            case Kind::kCannotCreate: return 73;    // EX_CANTCREAT
            case Kind::kBusy: return 75;            // EX_TEMPFAIL
            case Kind::kIo: return 74;              // EX_IOERR
        }
        return 74;
    }

private:
    Kind kind_;
};

enum class OpenMode {
    kCreate,    // create the database when the file is missing or empty
    kExisting,  // the database must exist
};

// How an import went for one kind of record.
struct ImportCounts {
    std::uint64_t added = 0;        // new: stored now
    std::uint64_t known = 0;        // stored before with the same values
    std::uint64_t conflicting = 0;  // stored before with other values: the stored one stays
};

// How a download relates to its device's stored memories. A counter's
// protocol memory only grows until it is cleared, so every download is the
// start of one memory: it continues a stored memory (adds the records past
// its end), is a prefix of one (adds nothing), or begins a new memory. A
// download that begins like a stored memory (up to at least one timestamp)
// and then differs conflicts with it: the memory stays as it is, the
// differing records are kept as conflicts.
enum class MatchKind {
    kBegins,     // a new memory
    kContinues,  // the stored memory, and records past its end
    kPrefix,     // wholly within the stored memory
    kConflicts,  // begins like the stored memory, then differs
    kNoRecords,  // no protocol record: belongs to no memory
};

struct ImportResult {
    std::int64_t dump_id = 0;       // the new dump, or the earlier one with the same bytes; 0 in a dry run
    bool already_imported = false;  // the same bytes were imported before: nothing added
    bool not_a_dump = false;        // empty, no version line: nothing stored, no device made
    MatchKind match = MatchKind::kBegins;
    std::int64_t memory = 0;  // the memory it belongs to (0: a new one in a dry run, or none)
    // The clock offset applied: the memory's; of an earlier import of the
    // same bytes, the offset that dump is stored with.
    std::int32_t clock_offset = 0;
    bool cut = false;      // the memory listing ended early (Records::cut)
    std::string device;    // the device name it is stored under
    std::string firmware;  // the firmware the dump names, empty when none
    // The firmware of the device's latest earlier dump when this dump names
    // another one (the device's firmware was changed), else none.
    std::optional<std::string> earlier_firmware;
    bool no_serial = false;   // the dump names no serial number
    std::int32_t status = 0;  // the run's status, 0 to 3
    std::string message;      // the decoder's message when it stopped
    // The memory listing ended early: stored are the records of the
    // listing_bytes protocol bytes that arrived (Records::cut).
    bool listing_cut = false;
    std::uint32_t listing_bytes = 0;
    ImportCounts intervals, events;
};

// One firmware version that a device's dumps name, and from when: the
// earliest time, in UTC, that those dumps were read out at by their version
// lines (for a dump whose version line gives no date: the earliest interval
// that it stored; none when neither is known). A device whose firmware was
// changed has several, in the order of their `from`.
struct FirmwareSpan {
    std::string firmware;  // empty when the dumps name none
    std::optional<std::int64_t> from;
    std::uint64_t dumps = 0;
};

struct DeviceRow {
    std::string serial;
    std::string firmware;                 // of the device's latest imported dump, empty when unknown
    std::vector<FirmwareSpan> firmwares;  // every firmware its dumps name
    std::uint64_t intervals = 0;
    std::int64_t first_end = 0, last_end = 0;  // valid when intervals > 0
    std::uint64_t dumps = 0;
};

struct DumpRow {
    std::int64_t id = 0;
    std::string file_name;
    std::string device;
    std::int64_t imported_at = 0;
    std::int32_t clock_offset = 0;
    std::int32_t status = 0;
    std::string message;
    std::uint64_t size = 0;       // bytes kept
    std::uint64_t intervals = 0;  // decoded from it
    std::uint64_t events = 0;
    ImportCounts interval_counts, event_counts;  // what its import added
    std::int64_t memory = 0;                     // the memory it belongs to, 0 when it holds no protocol record
    bool cut = false;                            // its memory listing ended early
};

// Which part of the history to read: one device or all, and a time range.
// An interval is selected when it lies wholly within the range, an event
// when its time does; events without a time are selected only when no
// range is given.
struct Selection {
    std::optional<std::string> device;
    std::optional<std::int64_t> from;  // inclusive
    std::optional<std::int64_t> to;    // inclusive
    // `to` is the last second of a day (a date given alone): an interval
    // that ends at the next midnight lies wholly within that day and is
    // selected too, an event at that midnight is not.
    bool to_ends_a_day = false;
};

// The merged history of one device as records: intervals and events in time
// order (an interval before the events of its end time), with the device
// information of its newest dump (by the dump's own date and time, then the
// order of import). Times are UTC. The status is the largest of the dumps
// whose records lie in the selection, the message says how many of them
// did not decode to the end.
struct MergedHistory {
    std::string device;
    Records records;
    std::uint64_t dumps = 0;              // dumps of the device
    std::uint64_t stopped_dumps = 0;      // of those, dumps that did not decode to the end
    std::vector<FirmwareSpan> firmwares;  // every firmware the device's dumps name
    bool clock_offset = false;            // a memory of the device has a clock offset: its times are true UTC
};

// A store is used by one thread at a time; processes may share the file.
class Store {
public:
    // Opens (or with kCreate creates) the history database at path, always a
    // file name (never an SQLite URI; symbolic links are followed, SQLite's
    // -wal and -shm files lie beside the file a link leads to). A file that
    // is no SQLite database, another program's database (however empty) or
    // one of a newer schema version is refused before anything is written to
    // it; kCreate also refuses (kCannotCreate) a store on read-only media, in
    // a read-only file or folder, or on a network file system. kExisting
    // reads such stores without leaving anything beside them.
    static Store open(const std::string& path, OpenMode mode);
    // The schema (namespace) that a server's history lives in, for every
    // store opened afterwards by this process; "mvprot" unless set.
    static void set_server_schema(const std::string& schema);
    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;
    ~Store();

    const std::string& path() const;

    // The schema version of the history at path, read without upgrading it
    // (opening a store of an older version upgrades it). Refuses what open
    // with kExisting refuses.
    static int schema_version_of(const std::string& path);

    // Imports one dump in one transaction: either all of it is stored or
    // nothing. Outside a group, a transaction that a server ends for a
    // conflict with another (a serialisation failure, a deadlock) is done
    // again from its start, a few times after short random waits, before
    // the import fails as kBusy. `bytes` are kept exactly; a UTF-8
    // byte-order mark at their start is not part of the dump text that is
    // decoded. Without a clock offset the memory's own applies (0 for a new
    // memory); an offset that contradicts the memory's is refused (Error
    // kOffsetMismatch). An input without a version line is no dump:
    // nothing is stored (not_a_dump). A dry run only reads: it says what the
    // import would do, and works on a store opened with kExisting.
    ImportResult add(std::string_view file_name, std::string_view bytes, std::optional<std::int32_t> clock_offset,
                     bool dry_run = false);

    // Removes the dumps (kNotFound for an unknown id, then nothing is
    // removed) and what only they brought, in one transaction: the store
    // then holds what a store made from the remaining dumps holds.
    void remove(const std::vector<std::int64_t>& dump_ids);
    // Sets the clock offset of the memory that dump `dump_id` belongs to
    // and derives its records' UTC times anew. Returns the memory, 0 when
    // the dump holds no protocol record (then only the dump's offset is set).
    std::int64_t set_offset(std::int64_t dump_id, std::int32_t clock_offset);
    // Derives every row anew from the stored dumps' bytes, in one
    // transaction; each memory keeps its offset.
    void rebuild();

    // Several imports in one transaction (a group commit): inside a group,
    // each add() stores its dump in a savepoint of its own, wholly or not at
    // all, and the group's dumps reach the disk together at commit_group(),
    // with one sync instead of one a dump. A group that is not committed (a
    // failure, the process killed) leaves none of its dumps in the store.
    // begin_group() takes the write lock as add() does, waiting for it up to
    // the busy timeout; rollback_group() does nothing when no group is open.
    void begin_group();
    void commit_group();
    void rollback_group();
    // Whether groups pay on this store: on a file, yes (a sync less a dump);
    // on a server, no: a commit costs little there, and a group would hold
    // the history's write lock, which other writers wait for, for all of its
    // dumps. A server's imports are best one transaction a dump.
    bool groups_imports() const;

    std::vector<DeviceRow> devices();
    std::vector<DumpRow> dumps();
    // The bytes of dump `id` exactly as they were imported; none when there
    // is no such dump.
    std::optional<std::string> dump_bytes(std::int64_t id);

    // The selected rows into the writer, in time order (intervals by end,
    // events by time, an interval before the events of its end time).
    // Throws kNotFound for an unknown device.
    void export_rows(const Selection& selection, formats::ExportWriter& writer);

    // The selected history of one device (selection.device, or the only
    // device of the store) as records, for the summary and the page.
    MergedHistory load(const Selection& selection);

    // What a store holds, opaque to its users.
    struct Impl;

private:
    explicit Store(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace mvprot::history
