// The export formats: RFC 4180 CSV (comma, dot decimals, "\n" line ends,
// quotes only where a field needs them) and NDJSON (one JSON object per
// line). Rows are formatted straight into a buffer that goes to the sink in
// blocks, so that an export of millions of rows costs little more than the
// reading of the rows.
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "formats/digits.h"
#include "formats/row_layouts.h"
#include "mvprot/formats.h"

namespace mvprot::formats {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

constexpr char kIntervalHeader[] = "device,start,end,seconds,counts,cpm,usv_h,usv_h_u,cpm_u\n";
constexpr char kPeriodHeader[] =
    "device,period_start,period_end,intervals,seconds,coverage,pulses,usv_h,usv_h_u,usv_h_min,usv_h_max,dose_usv,"
    "dose_usv_u\n";
constexpr char kEventHeader[] = "device,time,event,value\n";

// A text of known length into the row buffer; returns the end.
template <std::size_t N>
char* put_text(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// The numbers of one interval row: two times, three integers, two decimals
// and the separators and keys between them.
using IntervalChars = char[2 * kMaxIsoTimeChars + 3 * 20 + 4 * kMaxNumberChars + 160];
using PeriodChars = char[2 * kMaxIsoTimeChars + 2 * 20 + 9 * kMaxNumberChars + 256];
using EventChars = char[kMaxIsoTimeChars + 64];

std::int64_t start_of(const IntervalRow& r) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(r.end) - r.seconds);
}

double cpm_of(const IntervalRow& r) { return static_cast<double>(r.pulses) * 60.0 / static_cast<double>(r.seconds); }

// Neither CSV nor JSON has a spelling for an infinity or a NaN: a rate of a
// damaged store that is none is written as no rate.
bool has_cpm(const IntervalRow& r) { return r.seconds != 0 && std::isfinite(cpm_of(r)); }
bool has_rate(const IntervalRow& r) { return r.has_rate && std::isfinite(r.rate); }
// The uncertainty of the row's rate, as the single-precision value the rate
// is, so that it is written with the digits the rate has.
float usv_h_u_of(const IntervalRow& r) {
    return static_cast<float>(rate_uncertainty(r.rate, static_cast<double>(r.pulses)));
}

// ---- CSV -------------------------------------------------------------------

void csv_begin(std::string& out, Rows rows, bool periods) {
    out += periods ? kPeriodHeader : rows == Rows::kEvents ? kEventHeader : kIntervalHeader;
}

void csv_interval(std::string& out, std::string_view device, const IntervalRow& r, std::uint32_t /*repeat*/) {
    IntervalChars tmp;
    char* p = tmp;
    out += device;
    *p++ = ',';
    p = put_iso_time(p, start_of(r));
    *p++ = ',';
    p = put_iso_time(p, r.end);
    *p++ = ',';
    p = put_u64(p, r.seconds);
    *p++ = ',';
    p = put_u64(p, r.pulses);
    *p++ = ',';
    if (has_cpm(r)) p = put_shortest(p, cpm_of(r));
    *p++ = ',';
    if (has_rate(r)) p = put_shortest(p, r.rate);
    *p++ = ',';
    if (has_rate(r)) p = put_shortest(p, usv_h_u_of(r));
    *p++ = ',';
    if (has_cpm(r)) p = put_shortest(p, cpm_uncertainty(r.pulses, r.seconds));
    *p++ = '\n';
    out.append(tmp, p);
}

// The figures of a period row, each followed by `separator` (the last by
// `last`), empty (CSV) or `none` (NDJSON) where the period has no rate.
template <std::size_t N>
char* put_period_figures(char* p, const PeriodRow& r, const char (&none)[N], const char* const* keys) {
    // The lowest and highest rate are interval rates: single precision.
    const double figures[] = {r.usv_h, r.usv_h_u, r.usv_h_min, r.usv_h_max, r.dose_usv, r.dose_usv_u};
    for (std::size_t k = 0; k < std::size(figures); ++k) {
        for (const char* c = keys[k]; *c != 0; ++c) *p++ = *c;
        if (!r.has_rate)
            p = put_text(p, none);
        else if (k == 2 || k == 3)
            p = put_shortest(p, static_cast<float>(figures[k]));
        else
            p = put_shortest(p, figures[k]);
    }
    return p;
}

constexpr const char* kCsvPeriodKeys[] = {",", ",", ",", ",", ",", ","};
constexpr const char* kNdjsonPeriodKeys[] = {
    ",\"usv_h\":", ",\"usv_h_u\":", ",\"usv_h_min\":", ",\"usv_h_max\":", ",\"dose_usv\":", ",\"dose_usv_u\":"};

void csv_period(std::string& out, std::string_view device, const PeriodRow& r) {
    PeriodChars tmp;
    char* p = tmp;
    out += device;
    *p++ = ',';
    p = put_iso_time(p, r.start);
    *p++ = ',';
    p = put_iso_time(p, r.end);
    *p++ = ',';
    p = put_u64(p, r.intervals);
    *p++ = ',';
    p = put_u64(p, r.seconds);
    *p++ = ',';
    p = put_shortest(p, r.coverage);
    *p++ = ',';
    p = put_shortest(p, r.pulses);
    p = put_period_figures(p, r, "", kCsvPeriodKeys);
    *p++ = '\n';
    out.append(tmp, p);
}

void csv_event(std::string& out, std::string_view device, const EventRow& r, std::uint32_t /*repeat*/) {
    EventChars tmp;
    char* p = tmp;
    out += device;
    *p++ = ',';
    if (r.timed) p = put_iso_time(p, r.time);
    *p++ = ',';
    out.append(tmp, p);
    out += csv_text_field(r.event);
    p = tmp;
    *p++ = ',';
    if (r.has_value) p = put_u64(p, r.value);
    *p++ = '\n';
    out.append(tmp, p);
}

// ---- NDJSON ----------------------------------------------------------------

void ndjson_begin(std::string& /*out*/, Rows /*rows*/, bool /*periods*/) {}

std::string json_device(std::string_view device) { return json_string(device, C1Controls::kKept); }

void ndjson_interval(std::string& out, std::string_view device, const IntervalRow& r, std::uint32_t /*repeat*/) {
    IntervalChars tmp;
    char* p = tmp;
    out += "{\"type\":\"interval\",\"device\":";
    out += device;
    p = put_text(p, ",\"start\":\"");
    p = put_iso_time(p, start_of(r));
    p = put_text(p, "\",\"end\":\"");
    p = put_iso_time(p, r.end);
    p = put_text(p, "\",\"seconds\":");
    p = put_u64(p, r.seconds);
    p = put_text(p, ",\"counts\":");
    p = put_u64(p, r.pulses);
    p = put_text(p, ",\"cpm\":");
    p = has_cpm(r) ? put_shortest(p, cpm_of(r)) : put_text(p, "null");
    p = put_text(p, ",\"usv_h\":");
    p = has_rate(r) ? put_shortest(p, r.rate) : put_text(p, "null");
    p = put_text(p, ",\"usv_h_u\":");
    p = has_rate(r) ? put_shortest(p, usv_h_u_of(r)) : put_text(p, "null");
    p = put_text(p, ",\"cpm_u\":");
    p = has_cpm(r) ? put_shortest(p, cpm_uncertainty(r.pulses, r.seconds)) : put_text(p, "null");
    p = put_text(p, "}\n");
    out.append(tmp, p);
}

void ndjson_period(std::string& out, std::string_view device, const PeriodRow& r) {
    PeriodChars tmp;
    char* p = tmp;
    out += "{\"type\":\"period\",\"device\":";
    out += device;
    p = put_text(p, ",\"period_start\":\"");
    p = put_iso_time(p, r.start);
    p = put_text(p, "\",\"period_end\":\"");
    p = put_iso_time(p, r.end);
    p = put_text(p, "\",\"intervals\":");
    p = put_u64(p, r.intervals);
    p = put_text(p, ",\"seconds\":");
    p = put_u64(p, r.seconds);
    p = put_text(p, ",\"coverage\":");
    p = put_shortest(p, r.coverage);
    p = put_text(p, ",\"pulses\":");
    p = put_shortest(p, r.pulses);
    p = put_period_figures(p, r, "null", kNdjsonPeriodKeys);
    p = put_text(p, "}\n");
    out.append(tmp, p);
}

void ndjson_event(std::string& out, std::string_view device, const EventRow& r, std::uint32_t /*repeat*/) {
    EventChars tmp;
    char* p = tmp;
    out += "{\"type\":\"event\",\"device\":";
    out += device;
    out += ",\"time\":";
    if (r.timed) {
        *p++ = '"';
        p = put_iso_time(p, r.time);
        *p++ = '"';
    } else {
        p = put_text(p, "null");
    }
    out.append(tmp, p);
    out += ",\"event\":";
    out += json_string(r.event, C1Controls::kKept);
    out += ",\"value\":";
    p = tmp;
    p = r.has_value ? put_u64(p, r.value) : put_text(p, "null");
    *p++ = '}';
    *p++ = '\n';
    out.append(tmp, p);
}

}  // namespace

const RowLayout kCsvLayout = {true, csv_begin, csv_text_field, csv_interval, csv_event, csv_period, false};
const RowLayout kNdjsonLayout = {false, ndjson_begin, json_device, ndjson_interval, ndjson_event, ndjson_period, false};

// The times the rows of the current device had so far, each with how many
// rows had it: the intervals by their end, the events by time and kind.
struct ExportWriter::RepeatedTimes {
    std::unordered_map<std::int64_t, std::uint32_t> ends;
    std::map<std::pair<std::int64_t, std::string>, std::uint32_t> events;

    void clear() {
        ends.clear();
        events.clear();
    }
    // 0 for the first row of its time, 1 for the second...
    std::uint32_t interval(std::int64_t end) { return ends[end]++; }
    std::uint32_t event(std::int64_t time, std::string_view kind) {
        return events[std::pair<std::int64_t, std::string>(time, kind)]++;
    }
};

ExportWriter::ExportWriter(ByteSink& sink, Format format, Rows rows, std::optional<Period> by)
    : sink_(sink), layout_(*export_format(format).layout), rows_(rows) {
    if (by && layout_.period != nullptr) {
        aggregates_ = std::make_unique<Aggregates>(*by);
        rows_ = Rows::kIntervals;
    }
    if (layout_.one_kind_of_row && rows_ == Rows::kBoth) rows_ = Rows::kIntervals;
    if (layout_.numbers_repeated_times) repeats_ = std::make_unique<RepeatedTimes>();
    buf_.reserve(kBlock + 4096);
    layout_.begin(buf_, rows_, aggregates_ != nullptr);
}

ExportWriter::~ExportWriter() = default;

std::string_view ExportWriter::device_field(std::string_view device) {
    // Rows of one device follow each other: its escaped name is kept.
    if (!device_cached_ || device != device_raw_) {
        device_raw_.assign(device);
        device_escaped_ = layout_.device_field(device);
        device_cached_ = true;
        if (repeats_) repeats_->clear();
    }
    return device_escaped_;
}

void ExportWriter::flush_if_full() {
    if (buf_.size() < kBlock) return;
    if (!failed_ && !sink_.write(buf_.data(), buf_.size())) failed_ = true;
    buf_.clear();
}

void ExportWriter::interval(const IntervalRow& r) {
    if (!takes_intervals()) return;
    if (aggregates_) {
        aggregates_->add(r);
        return;
    }
    const std::string_view device = device_field(r.device);
    layout_.interval(buf_, device, r, repeats_ ? repeats_->interval(r.end) : 0);
    ++rows_written_;
    flush_if_full();
}

void ExportWriter::event(const EventRow& r) {
    if (!takes_events()) return;
    const std::string_view device = device_field(r.device);
    layout_.event(buf_, device, r, repeats_ && r.timed ? repeats_->event(r.time, r.event) : 0);
    ++rows_written_;
    flush_if_full();
}

void ExportWriter::write_periods() {
    for (const PeriodRow& r : aggregates_->rows()) {
        layout_.period(buf_, device_field(r.device), r);
        ++rows_written_;
        flush_if_full();
    }
    aggregates_.reset();
}

bool ExportWriter::finish() {
    if (aggregates_) write_periods();
    if (!buf_.empty() && !failed_ && !sink_.write(buf_.data(), buf_.size())) failed_ = true;
    buf_.clear();
    return !failed_;
}

}  // namespace mvprot::formats
