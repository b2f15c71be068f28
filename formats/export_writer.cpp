// The export formats: RFC 4180 CSV (comma, dot decimals, "\n" line ends,
// quotes only where a field needs them) and NDJSON (one JSON object per
// line). Rows are formatted straight into a buffer that goes to the sink in
// blocks, so that an export of millions of rows costs little more than the
// reading of the rows.
#include <cstring>

#include "formats/digits.h"
#include "formats/formats.h"

namespace mvprot::formats {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

constexpr char kIntervalHeader[] = "device,start,end,seconds,counts,cpm,usv_h\n";
constexpr char kEventHeader[] = "device,time,event,value\n";

// A CSV field as RFC 4180 has it: quoted when it holds a comma, a quote or a
// line break, with its quotes doubled.
std::string csv_field(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// A text of known length into the row buffer; returns the end.
template <std::size_t N>
char* put_text(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

}  // namespace

ExportWriter::ExportWriter(ByteSink& sink, Format format, Rows rows) : sink_(sink), format_(format), rows_(rows) {
    // A CSV table holds one kind of row; "both" falls back to intervals.
    if (format_ == Format::kCsv && rows_ == Rows::kBoth) rows_ = Rows::kIntervals;
    buf_.reserve(kBlock + 4096);
    if (format_ == Format::kCsv) buf_ += rows_ == Rows::kEvents ? kEventHeader : kIntervalHeader;
}

ExportWriter::~ExportWriter() = default;

void ExportWriter::put_device(std::string_view device) {
    // Rows of one device follow each other: its escaped name is kept.
    if (!device_cached_ || device != device_raw_) {
        device_raw_.assign(device);
        device_escaped_ = format_ == Format::kCsv ? csv_field(device) : json_string(device, C1Controls::kKept);
        device_cached_ = true;
    }
    buf_ += device_escaped_;
}

void ExportWriter::flush_if_full() {
    if (buf_.size() < kBlock) return;
    if (!failed_ && !sink_.write(buf_.data(), buf_.size())) failed_ = true;
    buf_.clear();
}

void ExportWriter::interval(const IntervalRow& r) {
    if (!takes_intervals()) return;
    // The numbers of one row: two times, three integers, two decimals and
    // the separators and keys between them.
    char tmp[2 * kMaxIsoTimeChars + 3 * 20 + 2 * kMaxNumberChars + 128];
    char* p = tmp;
    const auto start = static_cast<std::int64_t>(static_cast<std::uint64_t>(r.end) - r.seconds);
    const double cpm = static_cast<double>(r.pulses) * 60.0 / static_cast<double>(r.seconds);
    const bool csv = format_ == Format::kCsv;
    if (csv) {
        put_device(r.device);
        *p++ = ',';
        p = put_iso_time(p, start);
        *p++ = ',';
        p = put_iso_time(p, r.end);
        *p++ = ',';
        p = put_u64(p, r.seconds);
        *p++ = ',';
        p = put_u64(p, r.pulses);
        *p++ = ',';
        if (r.seconds != 0) p = put_shortest(p, cpm);
        *p++ = ',';
        if (r.has_rate) p = put_shortest(p, r.rate);
        *p++ = '\n';
    } else {
        buf_ += "{\"type\":\"interval\",\"device\":";
        put_device(r.device);
        p = put_text(p, ",\"start\":\"");
        p = put_iso_time(p, start);
        p = put_text(p, "\",\"end\":\"");
        p = put_iso_time(p, r.end);
        p = put_text(p, "\",\"seconds\":");
        p = put_u64(p, r.seconds);
        p = put_text(p, ",\"counts\":");
        p = put_u64(p, r.pulses);
        p = put_text(p, ",\"cpm\":");
        p = r.seconds != 0 ? put_shortest(p, cpm) : put_text(p, "null");
        p = put_text(p, ",\"usv_h\":");
        p = r.has_rate ? put_shortest(p, r.rate) : put_text(p, "null");
        p = put_text(p, "}\n");
    }
    buf_.append(tmp, p);
    ++rows_written_;
    flush_if_full();
}

void ExportWriter::event(const EventRow& r) {
    if (!takes_events()) return;
    char tmp[kMaxIsoTimeChars + 64];
    char* p = tmp;
    if (format_ == Format::kCsv) {
        put_device(r.device);
        *p++ = ',';
        if (r.timed) p = put_iso_time(p, r.time);
        *p++ = ',';
        buf_.append(tmp, p);
        buf_ += csv_field(r.event);
        p = tmp;
        *p++ = ',';
        if (r.has_value) p = put_u64(p, r.value);
        *p++ = '\n';
    } else {
        buf_ += "{\"type\":\"event\",\"device\":";
        put_device(r.device);
        buf_ += ",\"time\":";
        if (r.timed) {
            *p++ = '"';
            p = put_iso_time(p, r.time);
            *p++ = '"';
        } else {
            p = put_text(p, "null");
        }
        buf_.append(tmp, p);
        buf_ += ",\"event\":";
        buf_ += json_string(r.event, C1Controls::kKept);
        buf_ += ",\"value\":";
        p = tmp;
        p = r.has_value ? put_u64(p, r.value) : put_text(p, "null");
        *p++ = '}';
        *p++ = '\n';
    }
    buf_.append(tmp, p);
    ++rows_written_;
    flush_if_full();
}

bool ExportWriter::finish() {
    if (!buf_.empty() && !failed_ && !sink_.write(buf_.data(), buf_.size())) failed_ = true;
    buf_.clear();
    return !failed_;
}

}  // namespace mvprot::formats
