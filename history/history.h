// A counter's whole history: the records of successive dumps merged into one
// SQLite file per collection of devices, without duplicates, with every
// imported dump's bytes kept beside the decoded rows. The merged history is
// exported in the open formats of formats/formats.h.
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

#include "formats/formats.h"
#include "records/records.h"

namespace mvprot::history {

// The schema version this build reads and writes (PRAGMA user_version),
// and the application id that marks a file as a history of this tool.
inline constexpr int kSchemaVersion = 1;
inline constexpr std::int32_t kApplicationId = 0x6D767072;  // "mvpr"

// The device name of dumps that name no serial number.
inline constexpr char kNoSerialDevice[] = "(no serial number)";

class Error : public std::runtime_error {
public:
    enum class Kind {
        kMissing,       // the database file does not exist
        kNotHistory,    // no SQLite database, another program's, or damaged
        kNewerVersion,  // written by a newer version of this tool
        kCannotCreate,  // cannot be created or opened for writing
        kBusy,          // another process held it locked for too long
        kIo,            // reading or writing failed (disk full, I/O error)
        kNotFound,      // no dump or device of that name
        kInvalidInput,  // a dump that is no dump text (a NUL byte)
    };
    Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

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

struct ImportResult {
    std::int64_t dump_id = 0;       // the new dump, or the earlier one with the same bytes
    bool already_imported = false;  // the same bytes were imported before: nothing added
    std::int32_t clock_offset = 0;  // the dump's clock offset as stored (of an earlier import: its own)
    std::string device;             // the device name it is stored under
    std::string firmware;           // the firmware the dump names, empty when none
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
// information of its latest imported dump. Times are UTC. The status is the
// largest of the device's dumps, the message says how many did not decode
// to the end.
struct MergedHistory {
    std::string device;
    Records records;
    std::uint64_t dumps = 0;              // dumps of the device
    std::uint64_t stopped_dumps = 0;      // of those, dumps that did not decode to the end
    std::vector<FirmwareSpan> firmwares;  // every firmware the device's dumps name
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
    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;
    ~Store();

    const std::string& path() const;

    // Imports one dump in one transaction: either all of it is stored or
    // nothing. `bytes` are kept exactly; a UTF-8 byte-order mark at their
    // start is not part of the dump text that is decoded.
    ImportResult add(std::string_view file_name, std::string_view bytes, std::int32_t clock_offset);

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
