// The line protocol of time-series databases: one line per interval,
//   radiation,device=SN pulses=180i,seconds=600i,cpm=18,usv_h=0.1,usv_h_u=0.0075,cpm_u=1.34 1635922800
// and one per timed event, its kind a tag too, so that events of different
// kinds at the same second are points of their own series,
//   radiation_event,device=SN,kind=overflow event="overflow" 1635922800
//   radiation_event,device=SN,kind=interval_change event="interval_change",value=600i 1635922800
// timestamps in seconds (precision=s). A database keeps one point per series
// and time, so a point whose device already has one at its time (two
// intervals with the same end after the counter's clock was set back, two
// events of one kind in a second) carries the tag repeat=1 (the second),
// repeat=2 (the third)... and is kept beside the first instead of replacing
// it; the first point of a time has no such tag.
//   radiation,device=SN,repeat=1 pulses=175i,seconds=600i,... 1635922800
// A tag value escapes commas, spaces and equals signs with a backslash, a
// string field quotes and backslashes.
#include <cmath>
#include <cstring>

#include "formats/digits.h"
#include "formats/row_layouts.h"
#include "mvprot/formats.h"

namespace mvprot::formats {

namespace {

void influx_begin(std::string& /*out*/, Rows /*rows*/, bool /*periods*/) {}

// ",KEY=VALUE" with the value escaped as a tag value; nothing for an empty
// value (a dump that names no serial number: a tag value cannot be empty).
// A line break cannot stand in a line at all: control characters become
// spaces.
std::string tag_text(const char* key, std::string_view value) {
    if (value.empty()) return {};
    std::string tag = std::string(",") + key + "=";
    for (char c : valid_utf8(value)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        // A backslash of the text would escape what follows it (the blank
        // that ends the tags, or the backslash of an escape): it is written
        // as a slash.
        if (c == '\\') c = '/';
        if (c == ',' || c == ' ' || c == '=') tag += '\\';
        tag += c;
    }
    return tag;
}

std::string influx_device(std::string_view device) { return tag_text("device", device); }

template <std::size_t N>
char* put_text(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// ",repeat=N" after the other tags (tags stand sorted by key); nothing for
// the first point of a time.
void put_repeat(std::string& out, std::uint32_t repeat) {
    if (repeat == 0) return;
    char tmp[16 + 10];
    char* p = put_text(tmp, ",repeat=");
    p = put_u64(p, repeat);
    out.append(tmp, p);
}

void influx_interval(std::string& out, std::string_view device, const IntervalRow& r, std::uint32_t repeat) {
    char tmp[3 * 20 + 4 * kMaxNumberChars + 96];
    char* p = tmp;
    out += "radiation";
    out += device;
    put_repeat(out, repeat);
    p = put_text(p, " pulses=");
    p = put_u64(p, r.pulses);
    p = put_text(p, "i,seconds=");
    p = put_u64(p, r.seconds);
    *p++ = 'i';
    if (r.seconds != 0) {
        p = put_text(p, ",cpm=");
        p = put_shortest(p, static_cast<double>(r.pulses) * 60.0 / static_cast<double>(r.seconds));
    }
    // The protocol has no spelling for an infinity or a NaN (a damaged
    // store's rate): such a field is left out.
    if (r.has_rate && std::isfinite(r.rate)) {
        p = put_text(p, ",usv_h=");
        p = put_shortest(p, r.rate);
        p = put_text(p, ",usv_h_u=");
        p = put_shortest(p, static_cast<float>(rate_uncertainty(r.rate, static_cast<double>(r.pulses))));
    }
    if (r.seconds != 0) {
        p = put_text(p, ",cpm_u=");
        p = put_shortest(p, cpm_uncertainty(r.pulses, r.seconds));
    }
    *p++ = ' ';
    if (r.end < 0) *p++ = '-';
    p = put_u64(p, r.end < 0 ? 0 - static_cast<std::uint64_t>(r.end) : static_cast<std::uint64_t>(r.end));
    *p++ = '\n';
    out.append(tmp, p);
}

// A string field's value: quotes and backslashes escaped, control
// characters (no line may hold a line break) as spaces.
void put_string_field(std::string& out, std::string_view s) {
    out += '"';
    for (char c : valid_utf8(s)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// An event without a time has no place in a time series: it is left out.
void influx_event(std::string& out, std::string_view device, const EventRow& r, std::uint32_t repeat) {
    if (!r.timed) return;
    out += "radiation_event";
    out += device;
    out += tag_text("kind", r.event);
    put_repeat(out, repeat);
    out += " event=";
    put_string_field(out, r.event);
    char tmp[3 * 20 + 32];
    char* p = tmp;
    if (r.has_value) {
        p = put_text(p, ",value=");
        p = put_u64(p, r.value);
        *p++ = 'i';
    }
    *p++ = ' ';
    if (r.time < 0) *p++ = '-';
    p = put_u64(p, r.time < 0 ? 0 - static_cast<std::uint64_t>(r.time) : static_cast<std::uint64_t>(r.time));
    *p++ = '\n';
    out.append(tmp, p);
}

}  // namespace

const RowLayout kInfluxLayout = {false, influx_begin, influx_device, influx_interval, influx_event, nullptr, true};

}  // namespace mvprot::formats
