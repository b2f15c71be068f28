// The record formatters: one per slot of of_s, each laying out one report
// line in the CSV layout (report type 0) or the text layout (every other
// report type) and appending it to the output buffer.
//
// The lines of the protocol events (rows, timestamps, intervals, marks) are
// written with the digit writers of util/decimal.h and the date text of
// put_tsc: the same characters as the C library's "%llu", "%7u", "%f",
// "%11.6f" and strftime would give, at a fraction of the cost, for the tens
// of thousands of lines of a large dump. None of these lines can exceed 127
// characters (the longest, a text-layout row head, has 67), so the cut of
// format_line never applies to them. The device information lines and the
// rare bad-data lines keep the C library's formatting.
#include <bit>
#include <cmath>
#include <cstring>

#include "../util/decimal.h"
#include "../util/row_key.h"
#include "../util/text_writer.h"
#include "output.h"
#include "ts_text.h"

namespace mvprot {

namespace {

bool csv_layout() { return sink().TmpOutReportType == 0; }

// Writes one line of at most 127 characters through a writer over 128
// bytes: in place at the write position while 128 bytes are left there
// (always, in practice: the buffer is larger than the largest report), else
// in the line buffer, then appended with the append procedure, which keeps a
// full buffer's terminator. The writers of every line stay within the 128
// bytes, their blocks of padding included; the test build checks it.
template <class Put>
inline void emit(OutputSink& o, Put put) {
    const std::uint32_t at = o.TmpOutIndex;
    const bool in_place = at <= kOutBufSize - kLineBufSize;
    TextWriter w(in_place ? o.cTmpOutArr + at : o.cTmpArr, kLineBufSize);
    put(w);
    w.terminate();
    if (in_place) {
        o.TmpOutIndex = at + static_cast<std::uint32_t>(w.size());
    } else {
        AddToOutput(o.cTmpArr);
    }
}

template <std::size_t N>
inline void emit_text(OutputSink& o, const char (&text)[N]) {
    emit(o, [&](TextWriter& w) { w.put(text); });
}

// Device information lines exist in the text layout only.
void info_line(const char* format, const char* value) {
    if (csv_layout()) return;
    AddToOutput(format_line(format, value));
}

void out_sw_version(const char* v) { info_line("%s\r\n", v); }

void out_bad_data(BD_E c, std::uint8_t s) {
    const auto kind = static_cast<unsigned>(c);
    const auto second = static_cast<unsigned>(s);
    AddToOutput(csv_layout() ? format_line(";;;;;data error %u,%u\r\n", kind, second)
                             : format_line("data error %u,%u\r\n", kind, second));
}

void out_dump_info(const char* i) { info_line("Dump info  : %s\r\n", i); }
void out_dev_fw_version(const char* v) { info_line("Device fw  : %s\r\n", v); }
void out_dev_fw_tube(const char* t) { info_line("Tube in fw : %s\r\n", t); }
void out_dev_type(const char* t) { info_line("Device type: %s\r\n", t); }
void out_dev_ff(const char* f) { info_line("Flags      : %s\r\n", f); }
void out_dev_sn(const char* sn) { info_line("Device S/N : %s\r\n", sn); }
void out_dump_date(const char* d) { info_line("Dump date  : %s\r\n", d); }
void out_dump_time(const char* t) { info_line("Dump time  : %s\r\n", t); }
void out_dev_hw_info(const char* v) { info_line("CPU/HW info: %s\r\n", v); }
void out_dev_statc(const char* v) { info_line("StatC      : %s\r\n", v); }
void out_dev_cal_tube(const char* t) { info_line("Tube in cal: %s\r\n", t); }

void out_valid_bytes(std::uint16_t v) {
    if (csv_layout()) return;
    AddToOutput(format_line("Valid bytes: %u\r\n", static_cast<unsigned>(v)));
}

void out_dr_ov() {
    OutputSink& o = sink();
    if (o.TmpOutReportType == 0) {
        emit_text(o, ";;;;;dH/dt overflowed\r\n");
    } else {
        emit_text(o, "\t\t      dH/dt overflowed\r\n");
    }
}

void out_d_alarm() {
    OutputSink& o = sink();
    if (o.TmpOutReportType == 0) {
        emit_text(o, ";;;;;H alarm fired\r\n");
    } else {
        emit_text(o, "\t\t      H alarm fired\r\n");
    }
}

void out_dr_alarm() {
    OutputSink& o = sink();
    if (o.TmpOutReportType == 0) {
        emit_text(o, ";;;;;dH/dt alarm fired\r\n");
    } else {
        emit_text(o, "\t\t      dH/dt alarm fired\r\n");
    }
}

void out_oob_pi(std::int64_t ts, std::uint32_t d) {
    OutputSink& o = sink();
    const bool csv = o.TmpOutReportType == 0;
    // The line carries the end of the announced interval (added without
    // signed overflow, whatever the time).
    const auto end_of_interval = static_cast<std::int64_t>(static_cast<std::uint64_t>(ts) + d);
    emit(o, [&](TextWriter& w) {
        put_tsc(o, w, end_of_interval, csv);
        if (csv) {
            w.put(";;;OOB protocol interval of ");
        } else {
            w.put(" OOB protocol interval of ");
        }
        dec::put_u64(w, d);
        w.put(" sec\r\n");
    });
}

void out_new_pi(std::uint32_t d) {
    OutputSink& o = sink();
    if (o.TmpOutReportType == 0) return;
    if (d != 0) {
        emit(o, [&](TextWriter& w) {
            w.put("                      Protocol interval now ");
            dec::put_u64(w, d);
            w.put(" sec\r\n");
        });
        o.ncheckedInterval = static_cast<std::int32_t>(d);
    } else {
        emit_text(o, "                      Protocol has been stopped\r\n");
        o.ncheckedInterval = 0;
    }
}

void out_ts(std::int64_t ts) {
    OutputSink& o = sink();
    const bool csv = o.TmpOutReportType == 0;
    emit(o, [&](TextWriter& w) {
        put_tsc(o, w, ts, csv);
        if (csv) {
            w.put(";;;New timestamp\r\n");
        } else {
            w.put(" New timestamp\r\n");
        }
    });
}

void out_cds_changed(std::uint8_t cds) {
    OutputSink& o = sink();
    const bool csv = o.TmpOutReportType == 0;
    emit(o, [&](TextWriter& w) {
        if (csv) {
            w.put(";;;;;CDS changed: ");
        } else {
            w.put("\t\t      CDS changed: ");
        }
        dec::put_u64(w, cds);
        w.put("\r\n");
    });
}

// Fills a row text slot for new pulses and interval.
__attribute__((noinline)) void fill_row_head(RowText& e, std::uint64_t p, std::uint32_t d, bool csv) {
    TextWriter h(e.head, sizeof e.head);
    if (csv) {  // "%llu;%u;"
        dec::put_u64(h, p);
        h.put(';');
        dec::put_u64(h, d);
        h.put(';');
    } else {  // " %7llu pulses in %7us"
        h.put(' ');
        dec::put_u64_width(h, p, 7);
        h.put(" pulses in ");
        dec::put_u64_width(h, d, 7);
        h.put('s');
    }
    e.pulses = p;
    e.interval = d;
    e.layout = csv ? 0 : 1;
    e.head_len = static_cast<std::uint8_t>(h.size());
}

// The first half of a data row, "%s%llu;%u;" (CSV) or
// "%s %7llu pulses in %7us" (text), through the writer of emit: the
// timestamp and the row text slot, filled where it holds other pulses.
__attribute__((noinline)) void put_pulses_slow(OutputSink& o, std::int64_t ts, std::uint64_t p, std::uint32_t d) {
    const bool csv = o.TmpOutReportType == 0;
    emit(o, [&](TextWriter& w) {
        put_tsc(o, w, ts, csv);
        RowText& e = o.row_text[row_slot<kRowTextBits>(p, d)];
        ++o.row_text_lookups;
        if (e.pulses == p && e.interval == d && e.layout == (csv ? 0 : 1)) {
            ++o.row_text_hits;
        } else {
            fill_row_head(e, p, d, csv);
        }
        // The whole slot is copied, its length kept.
        std::memcpy(w.reserve(sizeof e.head), e.head, sizeof e.head);
        w.advance(e.head_len);
    });
}

// The same first half of a data row. Nearly every row is in place in the
// output buffer, of the day of the kept timestamp text and of pulses and an
// interval whose text is kept: that row is written here by two copies and
// the time of day, without a writer or a call; every other row takes
// put_pulses_slow, which gives the same text.
void out_pulses(std::int64_t ts, std::uint64_t p, std::uint32_t d) {
    OutputSink& o = sink();
    const std::int32_t layout = o.TmpOutReportType == 0 ? 0 : 1;
    const std::uint32_t at = o.TmpOutIndex;
    const std::uint64_t second = static_cast<std::uint64_t>(ts) - static_cast<std::uint64_t>(o.stamp_day_start);
    const RowText& e = o.row_text[row_slot<kRowTextBits>(p, d)];
    if (at > kOutBufSize - kLineBufSize || o.stamp_layout != layout || second >= 86400 || e.pulses != p ||
        e.interval != d || e.layout != layout) [[unlikely]] {
        put_pulses_slow(o, ts, p, d);
        return;
    }
    ++o.row_text_lookups;
    ++o.row_text_hits;
    // The time of day into the kept text, then the text and the row head:
    // at most kTscFastReach + 48 = 80 of the line's 128 bytes.
    put_stamp_time(o, static_cast<std::uint32_t>(second), layout);
    char* out = o.cTmpOutArr + at;
    std::memcpy(out, o.stamp_text, kTscFastReach);
    out += 20 + layout;
    std::memcpy(out, e.head, sizeof e.head);
    out += e.head_len;
    *out = '\0';
    o.TmpOutIndex = static_cast<std::uint32_t>(out - o.cTmpOutArr);
}

// The slot of a rate's text: a multiplicative hash of its bits, whose top
// bits spread neighbouring rates over the table.
inline std::size_t rate_slot(std::uint32_t bits) {
    return static_cast<std::size_t>((bits * 0x9E3779B1u) >> (32 - kRateTextBits));
}

// A finite rate of zero or more, "%f;\r\n" or ", dH/dt = %11.6f uSv/h\r\n":
// from its slot when it holds this rate's text, else written digit by digit
// and kept there.
__attribute__((noinline)) void put_rate(OutputSink& o, float dr, bool csv) {
    const auto bits = std::bit_cast<std::uint32_t>(dr);
    const std::int32_t layout = csv ? 0 : 1;
    RateText& e = o.rate_text[rate_slot(bits)];
    ++o.row_text_lookups;
    if (e.bits == bits && e.layout == layout) {
        ++o.row_text_hits;
        emit(o, [&](TextWriter& w) {
            std::memcpy(w.reserve(sizeof e.text), e.text, sizeof e.text);
            w.advance(e.len);
        });
        return;
    }
    // Longest: 10 + 47 + 8 = 65 characters.
    emit(o, [&](TextWriter& w) {
        if (csv) {
            dec::put_fixed6(w, dr, 0);
            w.put(";\r\n");
        } else {
            w.put(", dH/dt = ");
            dec::put_fixed6(w, dr, 11);
            w.put(" uSv/h\r\n");
        }
        if (w.size() <= sizeof e.text) {
            std::memcpy(e.text, w.begin(), w.size());
            e.len = static_cast<std::uint8_t>(w.size());
            e.bits = bits;
            e.layout = layout;
        }
    });
}

__attribute__((noinline)) void put_rate_other(OutputSink& o, float dr, bool csv) {
    if (dr < 0) {
        if (csv) {
            emit_text(o, "NaN;\r\n");
        } else {
            emit_text(o, ", dH/dt = NaN\r\n");
        }
        return;
    }
    if (std::isfinite(dr)) {
        put_rate(o, dr, csv);
    } else {
        // Infinity and NaN: the C library's own texts.
        const double rate = dr;
        AddToOutput(csv ? format_line("%f;\r\n", rate) : format_line(", dH/dt = %11.6f uSv/h\r\n", rate));
    }
    // Only rates of zero or more count as rows; a NaN (which the decoder never
    // passes) is printed as the C library prints it but not counted.
    if (dr >= 0) ++o.ncheckedRowCount;
}

// The second half of a data row. A rate whose text is kept, in place in
// the output buffer, is one copy of its slot here; every other rate (not
// kept, negative, not finite, or a row near the buffer's end) takes
// put_rate_other, which gives the same text.
void out_dr(float dr) {
    OutputSink& o = sink();
    const std::int32_t layout = o.TmpOutReportType == 0 ? 0 : 1;
    const std::uint32_t at = o.TmpOutIndex;
    const auto bits = std::bit_cast<std::uint32_t>(dr);
    const RateText& e = o.rate_text[rate_slot(bits)];
    // The kept texts are of finite rates of zero or more only, so that a
    // slot holding these bits holds such a rate.
    if (at > kOutBufSize - kLineBufSize || e.bits != bits || e.layout != layout) [[unlikely]] {
        put_rate_other(o, dr, layout == 0);
        return;
    }
    ++o.row_text_lookups;
    ++o.row_text_hits;
    char* const out = o.cTmpOutArr + at;
    std::memcpy(out, e.text, sizeof e.text);
    out[e.len] = '\0';
    o.TmpOutIndex = at + e.len;
    ++o.ncheckedRowCount;
}

}  // namespace

void fill_formatters(of_s* table) {
    table->out_sw_version = out_sw_version;
    table->out_bad_data = out_bad_data;
    table->out_dump_info = out_dump_info;
    table->out_dev_fw_version = out_dev_fw_version;
    table->out_dev_fw_tube = out_dev_fw_tube;
    table->out_dev_type = out_dev_type;
    table->out_dev_ff = out_dev_ff;
    table->out_dev_sn = out_dev_sn;
    table->out_dump_date = out_dump_date;
    table->out_dump_time = out_dump_time;
    table->out_dev_hw_info = out_dev_hw_info;
    table->out_dev_statc = out_dev_statc;
    table->out_dev_cal_tube = out_dev_cal_tube;
    table->out_valid_bytes = out_valid_bytes;
    table->out_dr_ov = out_dr_ov;
    table->out_d_alarm = out_d_alarm;
    table->out_dr_alarm = out_dr_alarm;
    table->out_oob_pi = out_oob_pi;
    table->out_new_pi = out_new_pi;
    table->out_ts = out_ts;
    table->out_cds_changed = out_cds_changed;
    table->out_pulses = out_pulses;
    table->out_dr = out_dr;
}

}  // namespace mvprot
