// A counter's whole history: the records of successive dumps merged into one
// SQLite file per collection of devices, without duplicates, with every
// imported dump's bytes kept beside the decoded rows; and the open export
// formats (RFC 4180 CSV, NDJSON) of one dump or of the merged history.
//
//   auto store = mvprot::history::Store::open("counter.db", mvprot::history::OpenMode::kCreate);
//   auto added = store.add("dump1.dmp", bytes, 0);   // one transaction per dump
//   mvprot::history::StringSink out;
//   mvprot::history::ExportWriter w(out, mvprot::history::Format::kCsv, mvprot::history::Rows::kIntervals);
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

#include "records/records.h"

namespace mvprot::history {

// ---- Times, clock offsets, numbers -------------------------------------

// Reads a clock offset "+HH:MM", "-HH:MM" (also "+HHMM" and "+HH") into
// seconds east of UTC. Offsets up to 23:59 either way.
bool parse_clock_offset(std::string_view text, std::int32_t* seconds);
// "+01:00", "-05:30", "+00:00".
std::string clock_offset_text(std::int32_t seconds);

// A point in time given on the command line: "2021-11-03",
// "2021-11-03T07:00", "2021-11-03T07:00:00", each with an optional "Z"
// (a blank may stand for the "T"), always UTC.
struct TimeArgument {
    std::int64_t t = 0;      // the time; for a date alone, its midnight
    bool date_only = false;  // a date without a time of day
};
bool parse_time_argument(std::string_view text, TimeArgument* out);

// ISO 8601 UTC, "2021-11-03T07:00:00Z": 20 characters for the years 0 to
// 9999; a year beyond them is written in the expanded form with its sign
// ("+10000-01-01T00:00:00Z"). Writes no terminator, returns the end.
inline constexpr std::size_t kMaxIsoTimeChars = 32;
char* put_iso_time(char* p, std::int64_t t);
std::string iso_time_text(std::int64_t t);

// The shortest decimal, in fixed notation, that reads back as the same
// single-precision value ("0.101978", "38.2491"), and the same for a double
// ("17.7"). Finite values only. Returns the end, writes no terminator.
inline constexpr std::size_t kMaxNumberChars = 64;
char* put_shortest(char* p, float v);
char* put_shortest(char* p, double v);

// Dump text (8-bit, Windows-1252) as UTF-8. The five bytes that 1252 leaves
// undefined (81, 8D, 8F, 90, 9D) map to the code points of the same value.
std::string text_1252_to_utf8(std::string_view text);

// ---- Export formats ----------------------------------------------------

enum class Format { kCsv, kNdjson };

// Which rows a writer takes. CSV holds one kind: intervals
// ("device,start,end,seconds,counts,cpm,usv_h") or events
// ("device,time,event,value"); NDJSON can hold both, told apart by "type".
enum class Rows { kIntervals, kEvents, kBoth };

// Where export text goes; write() returns false when it could not be
// written (the writer then stops writing and finish() reports it).
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const char* data, std::size_t size) = 0;
};

class StringSink : public ByteSink {
public:
    bool write(const char* data, std::size_t size) override {
        text.append(data, size);
        return true;
    }
    std::string text;
};

// One counting interval as the export formats write it: its device's name
// (UTF-8), its end in UTC, its length and pulses, and its dose rate when the
// decoder computed one.
struct IntervalRow {
    std::string_view device;
    std::int64_t end = 0;
    std::uint32_t seconds = 0;
    std::uint64_t pulses = 0;
    float rate = 0;  // uSv/h, valid when has_rate
    bool has_rate = false;
};

// One event: its time in UTC when the protocol had shown one, its name
// (event_kind_name) and its value when the kind has one (interval changes and
// out-of-band intervals: seconds; calibration set changes: the set; data
// errors: the kind of the fault).
struct EventRow {
    std::string_view device;
    std::int64_t time = 0;
    bool timed = false;
    std::string_view event;
    std::uint32_t value = 0;
    bool has_value = false;
};

// Writes rows in one format through an internal buffer into a sink. A CSV
// writer writes its header line at once, so that an export without rows is
// still a valid table. Rows of a kind the writer does not take are ignored.
class ExportWriter {
public:
    ExportWriter(ByteSink& sink, Format format, Rows rows);
    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;
    ~ExportWriter();

    bool takes_intervals() const { return rows_ != Rows::kEvents; }
    bool takes_events() const { return rows_ != Rows::kIntervals; }
    void interval(const IntervalRow& r);
    void event(const EventRow& r);
    // Hands the rest of the buffer to the sink; false when any write failed.
    bool finish();
    std::uint64_t rows_written() const { return rows_written_; }

private:
    void put_device(std::string_view device);
    void flush_if_full();
    ByteSink& sink_;
    Format format_;
    Rows rows_;
    std::string buf_;
    std::string device_raw_;  // the device of the previous row and its escaped form
    std::string device_escaped_;
    bool device_cached_ = false;
    bool failed_ = false;
    std::uint64_t rows_written_ = 0;
};

// The rows of one dump's records, in protocol order, with its times moved
// by the clock offset into true UTC. The device is the serial number as the
// report shows it (empty when the dump names none).
void export_records(const Records& records, std::int32_t clock_offset, ExportWriter& writer);

// ---- The store ----------------------------------------------------------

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
    std::string device;             // the device name it is stored under
    bool no_serial = false;         // the dump names no serial number
    std::int32_t status = 0;        // the run's status, 0 to 3
    std::string message;            // the decoder's message when it stopped
    ImportCounts intervals, events;
};

struct DeviceRow {
    std::string serial;
    std::string firmware;  // of the device's latest imported dump, empty when unknown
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
};

// The merged history of one device as records: intervals and events in time
// order (an interval before the events of its end time), with the device
// information of its latest imported dump. Times are UTC. The status is the
// largest of the device's dumps, the message says how many did not decode
// to the end.
struct MergedHistory {
    std::string device;
    Records records;
    std::uint64_t dumps = 0;          // dumps of the device
    std::uint64_t stopped_dumps = 0;  // of those, dumps that did not decode to the end
};

// A store is used by one thread at a time; processes may share the file.
class Store {
public:
    // Opens (or with kCreate creates) the history database at path. A file
    // that is no SQLite database, another program's database or one of a
    // newer schema version is refused before anything is written to it.
    static Store open(const std::string& path, OpenMode mode);
    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;
    ~Store();

    const std::string& path() const;

    // Imports one dump in one transaction: either all of it is stored or
    // nothing. `bytes` are kept exactly; a UTF-8 byte-order mark at their
    // start is not part of the dump text that is decoded.
    ImportResult add(std::string_view file_name, std::string_view bytes, std::int32_t clock_offset);

    std::vector<DeviceRow> devices();
    std::vector<DumpRow> dumps();
    // The bytes of dump `id` exactly as they were imported; none when there
    // is no such dump.
    std::optional<std::string> dump_bytes(std::int64_t id);

    // The selected rows into the writer, in time order (intervals by end,
    // events by time, an interval before the events of its end time).
    // Throws kNotFound for an unknown device.
    void export_rows(const Selection& selection, ExportWriter& writer);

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
