// The export formats: RFC 4180 CSV (comma, dot decimals, "\n" line ends,
// quotes only where a field needs them) and NDJSON (one JSON object per
// line). Rows are formatted straight into a buffer that goes to the sink in
// blocks, so that an export of millions of rows costs little more than the
// reading of the rows.
#include <cmath>
#include <cstring>

#include "formats/digits.h"
#include "formats/formats.h"
#include "formats/row_layouts.h"

namespace mvprot::formats {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

constexpr char kIntervalHeader[] = "device,start,end,seconds,counts,cpm,usv_h\n";
constexpr char kEventHeader[] = "device,time,event,value\n";

// A text of known length into the row buffer; returns the end.
template <std::size_t N>
char* put_text(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// The numbers of one interval row: two times, three integers, two decimals
// and the separators and keys between them.
using IntervalChars = char[2 * kMaxIsoTimeChars + 3 * 20 + 2 * kMaxNumberChars + 128];
using EventChars = char[kMaxIsoTimeChars + 64];

std::int64_t start_of(const IntervalRow& r) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(r.end) - r.seconds);
}

double cpm_of(const IntervalRow& r) { return static_cast<double>(r.pulses) * 60.0 / static_cast<double>(r.seconds); }

// Neither CSV nor JSON has a spelling for an infinity or a NaN: a rate of a
// damaged store that is none is written as no rate.
bool has_cpm(const IntervalRow& r) { return r.seconds != 0 && std::isfinite(cpm_of(r)); }
bool has_rate(const IntervalRow& r) { return r.has_rate && std::isfinite(r.rate); }

// ---- CSV -------------------------------------------------------------------

void csv_begin(std::string& out, Rows rows) { out += rows == Rows::kEvents ? kEventHeader : kIntervalHeader; }

void csv_interval(std::string& out, std::string_view device, const IntervalRow& r) {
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
    *p++ = '\n';
    out.append(tmp, p);
}

void csv_event(std::string& out, std::string_view device, const EventRow& r) {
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

void ndjson_begin(std::string& /*out*/, Rows /*rows*/) {}

std::string json_device(std::string_view device) { return json_string(device, C1Controls::kKept); }

void ndjson_interval(std::string& out, std::string_view device, const IntervalRow& r) {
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
    p = put_text(p, "}\n");
    out.append(tmp, p);
}

void ndjson_event(std::string& out, std::string_view device, const EventRow& r) {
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

const RowLayout kCsvLayout = {true, csv_begin, csv_text_field, csv_interval, csv_event};
const RowLayout kNdjsonLayout = {false, ndjson_begin, json_device, ndjson_interval, ndjson_event};

ExportWriter::ExportWriter(ByteSink& sink, Format format, Rows rows)
    : sink_(sink), layout_(*export_format(format).layout), rows_(rows) {
    if (layout_.one_kind_of_row && rows_ == Rows::kBoth) rows_ = Rows::kIntervals;
    buf_.reserve(kBlock + 4096);
    layout_.begin(buf_, rows_);
}

ExportWriter::~ExportWriter() = default;

std::string_view ExportWriter::device_field(std::string_view device) {
    // Rows of one device follow each other: its escaped name is kept.
    if (!device_cached_ || device != device_raw_) {
        device_raw_.assign(device);
        device_escaped_ = layout_.device_field(device);
        device_cached_ = true;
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
    layout_.interval(buf_, device_field(r.device), r);
    ++rows_written_;
    flush_if_full();
}

void ExportWriter::event(const EventRow& r) {
    if (!takes_events()) return;
    layout_.event(buf_, device_field(r.device), r);
    ++rows_written_;
    flush_if_full();
}

bool ExportWriter::finish() {
    if (!buf_.empty() && !failed_ && !sink_.write(buf_.data(), buf_.size())) failed_ = true;
    buf_.clear();
    return !failed_;
}

}  // namespace mvprot::formats
