// The open formats of a dump's records, for other programs: RFC 4180 CSV and
// NDJSON rows of its intervals and events, with their pieces: ISO 8601 UTC
// times, the shortest decimal of a number, clock offsets, the dump's texts in
// UTF-8 and JSON strings. It needs no database: the export of one dump works
// wherever the report library does.
//
//   const mvprot::Records& r = mvprot::read_records(dump);
//   mvprot::formats::StringSink out;
//   mvprot::formats::ExportWriter w(out, mvprot::formats::Format::kCsv, mvprot::formats::Rows::kIntervals);
//   mvprot::formats::export_records(r, 3600, w);  // the clock ran on UTC+01:00
//   w.finish();
//
// Times are seconds since 1970-01-01 00:00:00 UTC. A counter's clock is read
// as UTC by the reports; a clock offset (seconds east of UTC that the
// device's clock was set to) turns its readings into true UTC.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mvprot/records.h"

namespace mvprot::formats {

// ---- Texts ---------------------------------------------------------------

// A text of the dump (8-bit, read as Windows-1252, as the C# binding reads
// it) in UTF-8. The five bytes that 1252 leaves undefined (81, 8D, 8F, 90,
// 9D) map to the code points of the same value, as in Latin-1.
std::string dump_text_utf8(std::string_view text);

// Whether a JSON string writes the C1 control characters (U+0080 to U+009F)
// as escapes too. JSON asks it only of the C0 ones; the tool's JSON summary
// escapes both, the NDJSON export keeps C1 characters as they are.
enum class C1Controls { kKept, kEscaped };

// The length of the UTF-8 sequence at s[i]: 1 for an ASCII byte, 2 to 4
// for a valid sequence, 0 for a byte that starts none (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut
// short by the end).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);
bool is_valid_utf8(std::string_view s);
// The text with every byte that starts no valid UTF-8 sequence replaced by
// U+FFFD: a text from a store edited by hand cannot make an output invalid.
std::string valid_utf8(std::string_view text);

// A JSON string literal with its quotes, of UTF-8 text: the quote and the
// backslash escaped, line feed, carriage return and tab as \n, \r and \t,
// the other control characters and DEL as \u00xx (lowercase hex); a byte
// that is no part of valid UTF-8 becomes U+FFFD.
std::string json_string(std::string_view utf8, C1Controls c1);

// A CSV field of UTF-8 text as RFC 4180 has it (quoted when it holds a
// comma, a quote or a line break, its quotes doubled), bytes that are no
// valid UTF-8 replaced by U+FFFD. A text that begins with "=", "+", "-",
// "@", a tab or a carriage return gets a leading "'", so that a
// spreadsheet shows it as text instead of running it as a formula.
std::string csv_text_field(std::string_view utf8);

// ---- Times, clock offsets, numbers -------------------------------------

// Reads a clock offset "+HH:MM", "-HH:MM" (also "+HHMM" and "+HH") into
// seconds east of UTC. Offsets up to 23:59 either way.
bool parse_clock_offset(std::string_view text, std::int32_t* seconds);
// "+01:00", "-05:30", "+00:00".
std::string clock_offset_text(std::int32_t seconds);

// A reading of the device's clock as true UTC: the clock was set to UTC plus
// the offset. Unsigned arithmetic keeps garbage times from overflowing.
inline std::int64_t utc_of(std::int64_t clock, std::int32_t offset) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(clock) - static_cast<std::uint64_t>(offset));
}

// A point in time given on the command line: "2021-11-03",
// "2021-11-03T07:00", "2021-11-03T07:00:00", each with an optional "Z"
// (a blank may stand for the "T"), always UTC.
struct TimeArgument {
    std::int64_t t = 0;      // the time; for a date alone, its midnight
    bool date_only = false;  // a date without a time of day
};
bool parse_time_argument(std::string_view text, TimeArgument* out);

// A day of the Gregorian calendar: month 1 to 12 and a day of that month
// (29 February in the leap years only).
bool is_calendar_date(std::int64_t year, int month, int day);

// ISO 8601 UTC, "2021-11-03T07:00:00Z": 20 characters for the years 0 to
// 9999; a year beyond them is written in the expanded form with its sign
// ("+10000-01-01T00:00:00Z"). Writes no terminator, returns the end.
inline constexpr std::size_t kMaxIsoTimeChars = 32;
char* put_iso_time(char* p, std::int64_t t);
std::string iso_time_text(std::int64_t t);

// The decimal with the fewest significant digits that reads back as the same
// single-precision value ("0.101978", "38.2491"), and the same for a double
// ("17.7"), written without an exponent: beyond 2^24 the digits a float does
// not hold are zeros (2^30 is written 1073741800). A double beyond about
// 10^60 or below 10^-60 keeps the exponent form ("1e+300"). Finite values
// only. Returns the end, writes no terminator.
inline constexpr std::size_t kMaxNumberChars = 64;
char* put_shortest(char* p, float v);
char* put_shortest(char* p, double v);

// ---- Counting uncertainty ------------------------------------------------

// A count of pulses is Poisson distributed: its standard uncertainty (k = 1)
// is the square root of the count, so a rate from N pulses is uncertain by
// rate / sqrt(N). A count of none is given the variance of one count, the
// least a counter that saw nothing can claim: 60 / seconds cpm.
inline double count_variance(double pulses) { return pulses > 0 ? pulses : 1.0; }
// The standard uncertainty of a rate (any unit) from `pulses` pulses.
inline double rate_uncertainty(double rate, double pulses) { return rate / std::sqrt(count_variance(pulses)); }
// The standard uncertainty of the counts per minute of an interval.
inline double cpm_uncertainty(std::uint64_t pulses, std::uint32_t seconds) {
    return std::sqrt(count_variance(static_cast<double>(pulses))) * 60.0 / static_cast<double>(seconds);
}

// ---- Export formats ----------------------------------------------------

// csv and ndjson are tables for other programs; influx is the line protocol
// of time-series databases ("radiation,device=SN pulses=180i,... 1635922800",
// timestamps in seconds: write it with precision=s).
enum class Format { kCsv, kNdjson, kInflux };

struct RowLayout;  // how a format lays out its rows (the writer's own)

// The export formats, each with its name (the tool's --format value) and
// the extension of a file named after its input. A new format is a Format
// value, a row of this list and its layout (formats/export_formats.cpp).
struct ExportFormat {
    Format format;
    const char* name;       // "csv"
    const char* extension;  // ".csv"
    const RowLayout* layout;
    bool periods;  // takes the rows of aggregates (--by) too
};
// Every format, CSV first (the default).
std::span<const ExportFormat> export_formats();
const ExportFormat& export_format(Format format);
// The format of a name; null for a name that is none.
const ExportFormat* export_format_named(std::string_view name);
// The names in their order: export_format_names(", ", " or ") is
// "csv, ndjson or influx", export_format_names("|", "|") "csv|ndjson|influx".
std::string export_format_names(std::string_view separator, std::string_view last_separator);

// Which rows a writer takes. CSV holds one kind: intervals
// ("device,start,end,seconds,counts,cpm,usv_h,usv_h_u,cpm_u") or events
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

// Kinds whose events carry a number: interval changes and out-of-band
// intervals (seconds), calibration set changes (the set), data errors (the
// kind of the fault).
inline bool event_has_value(EventKind k) { return event_kind_info(k).has_value; }

// One event: its time in UTC when the protocol had shown one, its name
// (event_kind_name) and its value when the kind has one (event_has_value).
struct EventRow {
    std::string_view device;
    std::int64_t time = 0;
    bool timed = false;
    std::string_view event;
    std::uint32_t value = 0;
    bool has_value = false;
};

// ---- Aggregates ------------------------------------------------------------

// The periods of an aggregate export, in UTC: hours, days, ISO 8601 weeks
// (from Monday 00:00) and calendar months.
enum class Period { kHour, kDay, kWeek, kMonth };
// "hour", "day", "week", "month"; false for another name.
bool parse_period(std::string_view name, Period* period);
// The start of the period that holds t, and the start of the one after.
std::int64_t period_start(Period period, std::int64_t t);
std::int64_t next_period_start(Period period, std::int64_t start);

// One period of one device: what its intervals hold of it. An interval that
// spans a boundary is divided by time: each period takes the share of its
// seconds, pulses and dose that lie in it (so pulses may have a fraction),
// and counts it among its intervals.
struct PeriodRow {
    std::string_view device;
    std::int64_t start = 0, end = 0;  // the period [start, end)
    std::uint64_t intervals = 0;      // that lie in it wholly or in part
    std::uint64_t seconds = 0;        // of the period they cover
    double coverage = 0;              // seconds / the period's length, 0 to 1
    double pulses = 0;
    bool has_rate = false;                // some of its seconds have a dose rate; the rest valid then
    double usv_h = 0;                     // mean dose rate, weighted by seconds with a rate
    double usv_h_u = 0;                   // its standard uncertainty (k = 1)
    double usv_h_min = 0, usv_h_max = 0;  // the lowest and highest interval rate
    double dose_usv = 0, dose_usv_u = 0;  // the dose in the period and its uncertainty
};

// Sums intervals into periods, per device. An interval with a time outside
// the years 0 to 9999 lies in no period and is left out.
class Aggregates {
public:
    explicit Aggregates(Period period);
    Aggregates(const Aggregates&) = delete;
    Aggregates& operator=(const Aggregates&) = delete;
    ~Aggregates();
    void add(const IntervalRow& r);
    // The periods that hold any interval, by start and, within one start,
    // by device.
    std::vector<PeriodRow> rows() const;

private:
    struct Sums;
    Period period_;
    std::unique_ptr<Sums> sums_;
};

// Writes rows in one format through an internal buffer into a sink. A CSV
// writer writes its header line at once, so that an export without rows is
// still a valid table. Rows of a kind the writer does not take are ignored.
// Texts are written as csv_text_field and json_string write them; a rate
// or a count per minute that is no finite number (a damaged store) is an
// empty CSV field or a JSON null.
// A writer made with a period sums the intervals into it (Aggregates) and
// writes one row per period and device when it finishes; it takes no
// events then. A format that has no period rows (influx) is written as
// rows of intervals.
class ExportWriter {
public:
    ExportWriter(ByteSink& sink, Format format, Rows rows, std::optional<Period> by = std::nullopt);
    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;
    ~ExportWriter();

    bool takes_intervals() const { return rows_ != Rows::kEvents; }
    bool takes_events() const { return rows_ != Rows::kIntervals && !aggregates_; }
    void interval(const IntervalRow& r);
    void event(const EventRow& r);
    // Hands the rest of the buffer to the sink; false when any write failed.
    bool finish();
    std::uint64_t rows_written() const { return rows_written_; }

private:
    std::string_view device_field(std::string_view device);
    void flush_if_full();
    void write_periods();
    ByteSink& sink_;
    const RowLayout& layout_;
    Rows rows_;
    std::string buf_;
    std::string device_raw_;  // the device of the previous row and its escaped form
    std::string device_escaped_;
    bool device_cached_ = false;
    bool failed_ = false;
    std::uint64_t rows_written_ = 0;
    std::unique_ptr<Aggregates> aggregates_;
    struct RepeatedTimes;  // for formats that number rows of a repeated time
    std::unique_ptr<RepeatedTimes> repeats_;
};

// The rows of one dump's records, in protocol order, with its times moved
// by the clock offset into true UTC. The device is the serial number as the
// report shows it (empty when the dump names none).
void export_records(const Records& records, std::int32_t clock_offset, ExportWriter& writer);

}  // namespace mvprot::formats
