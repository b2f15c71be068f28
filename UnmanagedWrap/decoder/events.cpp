// The protocol events in the memory image: count words, interval changes,
// timestamps, out-of-band intervals, flag events, diagnostic blocks and
// calibration set changes, in the older (below 5.99) or newer event codes.
#include <ctime>

#include "../util/util.h"
#include "thresholds.h"
#include "walk.h"

namespace mvprot {

namespace {

// Protocol intervals of the older event codes, by control byte - 0xF0.
constexpr std::uint32_t PiOld[5] = {604800, 86400, 3600, 600, 60};

// Protocol intervals of the newer event codes. Below 7.0005 event code k
// selects entry k + 1; from 7.0005 on entry k, so that code 0 stops the
// protocol.
constexpr std::uint32_t PiNew[14] = {0, 604800, 259200, 86400, 43200, 7200, 3600, 1800, 600, 300, 120, 60, 30, 10};

constexpr char kNoVn[] = "%s (no vn, v = %02X)";

struct Cursor {
    walk_state& ws;
    const std::uint8_t* pp;

    // Takes n payload bytes off the valid bytes (the caller checked them).
    void consumed(std::uint16_t n) { ws.v_valid = static_cast<std::uint16_t>(ws.v_valid - n); }
    // The bytes are there nearly always: that test inline, the message of
    // a protocol that ends early out of line.
    const char* check(std::uint16_t needed) const {
        if (ws.v_valid >= needed) [[likely]]
            return nullptr;
        return check_v_valid(ws.v_version, pp, ws.v_valid, needed);
    }
    std::uint8_t take_byte() {
        consumed(1);
        return *pp++;
    }
};

void set_interval(walk_state& ws, std::uint32_t seconds) {
    ws.pi = seconds;
    ws.ofs->out_new_pi(seconds);
}

const char* count_word(Cursor& c, std::uint8_t v) {
    walk_state& ws = c.ws;
    if (const char* m = c.check(1)) return shit(kNoVn, m, unsigned{v});
    const std::uint8_t vn = c.take_byte();

    // Bits 15 to 11 are the exponent, bits 10 to 0 the mantissa.
    const unsigned w = (unsigned{v} << 8) | vn;
    std::uint64_t pulses = std::uint64_t{w & 0x7FFu} << (w >> 11);

    if (ws.pi == 0) return "parse_prot: protocol interval undefined";
    if (ws.pending_oob == 0) {
        // A counting interval of length 0: its pulses go to the next record.
        ws.carried += pulses;
        ws.pending_oob = -1;
        return nullptr;
    }
    std::uint32_t d = ws.pi;
    if (ws.pending_oob != -1) {
        d = static_cast<std::uint32_t>(ws.pending_oob);
        ws.pending_oob = -1;
    }
    ws.ts = static_cast<std::int64_t>(static_cast<std::uint64_t>(ws.ts) + d);
    pulses += ws.carried;
    ws.carried = 0;
    ws.ofs->out_pulses(ws.ts, pulses, d);
    convert_record(ws, pulses, d);
    return nullptr;
}

const char* out_of_band(Cursor& c, std::uint32_t unit_seconds, const char* short_fmt) {
    walk_state& ws = c.ws;
    if (const char* m = c.check(2)) return shit(short_fmt, m);
    const std::uint16_t length = npe16(&c.pp);
    ws.pending_oob = static_cast<std::int32_t>(length * unit_seconds);
    ws.ofs->out_oob_pi(ws.ts, static_cast<std::uint32_t>(ws.pending_oob));
    c.consumed(2);
    return nullptr;
}

const char* timestamp(Cursor& c, std::uint8_t n, const char* short_fmt) {
    if (const char* m = c.check(n)) return shit(short_fmt, m);
    process_time(c.ws.ofs, n, &c.pp, &c.ws.ts);
    c.consumed(n);
    return nullptr;
}

void flag_event(const of_s* ofs, std::uint8_t v) {
    if (v & 1u) ofs->out_dr_ov();
    if (v & 2u) ofs->out_d_alarm();
    if (v & 4u) ofs->out_dr_alarm();
}

const char* older_event(Cursor& c, std::uint8_t v) {
    walk_state& ws = c.ws;
    if (v <= 0xF4) {
        set_interval(ws, PiOld[v - 0xF0]);
        return nullptr;
    }
    switch (v) {
        case 0xFC: ws.ofs->out_dr_ov(); return nullptr;
        case 0xFE: return timestamp(c, 5, "%s (fti 5)");
        case 0xFF: return out_of_band(c, 60, "%s (oob 5)");
        default: return shit("parse_prot: bad 0xF? code: %02X", unsigned{v});
    }
}

// The event code after the control byte 0xF5.
const char* event_code(Cursor& c, std::uint8_t vn) {
    walk_state& ws = c.ws;
    const double ver = ws.v_version;
    if (ver < fw::kV70005 && vn <= 0x0C) {
        set_interval(ws, PiNew[vn + 1]);
        return nullptr;
    }
    if (ver >= fw::kV70005 && vn <= 0x0D) {
        set_interval(ws, PiNew[vn]);
        return nullptr;
    }
    if (vn == 0xEE) return out_of_band(c, 10, "%s (oob 6)");
    if (vn == 0xEF && ver < fw::kV70005) return timestamp(c, 5, "%s (fti6)");
    if (vn == 0xED && ver >= fw::kV70005) return timestamp(c, 6, "%s (fti6)");
    // Calibration set codes: every code with all bits of 0xEA set.
    if ((vn & 0xEA) == 0xEA && ver > fw::kSecondTable) {
        const auto cds = static_cast<std::uint8_t>(vn - 0xEA);
        ws.ofs->out_cds_changed(cds);
        switch_calibration(ws, cds);
        return nullptr;
    }
    if (ver < fw::kV69 && vn >= 0xF0 && vn <= 0xFE) return nullptr;  // ignored
    return shit("parse_prot: unknown event code: %02x", unsigned{vn});
}

const char* newer_event(Cursor& c, std::uint8_t v) {
    walk_state& ws = c.ws;
    const double ver = ws.v_version;
    if (v == 0xFA && ver < fw::kV70005) {
        ws.ofs->out_dr_ov();
        return nullptr;
    }
    if (v > 0xF8) {
        flag_event(ws.ofs, v);
        return nullptr;
    }
    if (const char* m = c.check(1)) return shit(kNoVn, m, unsigned{v});
    const std::uint8_t vn = c.take_byte();
    if (v == 0xF8 && ver >= fw::kV69) {
        // Diagnostic block: the length byte counts itself, 0 stands for 256.
        const auto n = static_cast<std::uint16_t>(static_cast<std::uint8_t>(vn - 1));
        if (const char* m = c.check(n)) return shit("%s (diag)", m);
        c.pp += n;
        c.consumed(n);
        return nullptr;
    }
    if (v != 0xF5) return shit("parse_prot: bad 0xF? code: %02X", unsigned{v});
    return event_code(c, vn);
}

// Whole count words on the running interval (no out-of-band length
// pending), from pp on while two bytes are left and the next byte is no
// control byte; returns the position after the last. The walk's time, bytes
// left and carried pulses are kept in locals and stored once at the end:
// neither the formatters nor the rate of a record read them.
const std::uint8_t* count_words(walk_state& ws, const std::uint8_t* pp) {
    std::uint16_t valid = ws.v_valid;
    auto ts = static_cast<std::uint64_t>(ws.ts);
    std::uint64_t carried = ws.carried;
    const std::uint32_t d = ws.pi;
    const of_s* const ofs = ws.ofs;
    do {
        // Bits 15 to 11 are the exponent, bits 10 to 0 the mantissa.
        const unsigned w = (unsigned{pp[0]} << 8) | pp[1];
        pp += 2;
        valid = static_cast<std::uint16_t>(valid - 2);
        const std::uint64_t pulses = (std::uint64_t{w & 0x7FFu} << (w >> 11)) + carried;
        carried = 0;
        ts += d;
        ofs->out_pulses(static_cast<std::int64_t>(ts), pulses, d);
        convert_record(ws, pulses, d);
    } while (valid >= 2 && pp[0] < 0xF0);
    ws.v_valid = valid;
    ws.ts = static_cast<std::int64_t>(ts);
    ws.carried = 0;
    return pp;
}

}  // namespace

std::uint8_t bcd2bin(std::uint8_t bcd) { return static_cast<std::uint8_t>(bcd - 6 * (bcd >> 4)); }

std::uint16_t npe16(const std::uint8_t** p) {
    const std::uint8_t* b = *p;
    *p += 2;
    return static_cast<std::uint16_t>(b[0] + 256 * b[1]);
}

const char* check_v_valid(double v_version, const std::uint8_t* pp, std::uint16_t v_valid, std::uint16_t needed) {
    if (v_valid >= needed) return nullptr;
    if (v_version >= fw::kV69) return kPrematureEop;
    // Older firmware tells a protocol that ends early from an event that
    // runs past the end of the device's memory.
    const std::size_t end = static_cast<std::size_t>(pp - memory_image()) + needed;
    const std::size_t memory_end = v_version < fw::kDumpline6 ? 0x700 : 0xFF00;
    return end <= memory_end ? kPrematureEop : kEodm;
}

void process_time(const of_s* ofs, std::uint8_t n, const std::uint8_t** ppp, std::int64_t* t) {
    const std::uint8_t* p = *ppp;
    std::tm tm{};
    if (n == 6) tm.tm_sec = bcd2bin(*p++);
    tm.tm_min = bcd2bin(*p++);
    tm.tm_hour = bcd2bin(*p++);
    tm.tm_mday = bcd2bin(*p++);
    const int month = bcd2bin(*p++);
    tm.tm_mon = month - 1;
    const std::uint8_t y = *p++;
    // Two-digit years: below 70 are 2000 + y, from 70 on 1900 + y.
    tm.tm_year = bcd2bin(y) + (y < 0x70 ? 100 : 0);
    *ppp += n;

    if (tm.tm_sec > 59 || tm.tm_min > 59 || tm.tm_hour > 23) {
        ofs->out_bad_data(BD_TIME, 1);
        tm.tm_hour = 1;
        tm.tm_min = 23;
        tm.tm_sec = 44;
    }
    if (tm.tm_mday == 0 || tm.tm_mday > 31 || month == 0 || month > 12) {
        ofs->out_bad_data(BD_DATE, 1);
        tm.tm_mday = 26;
        tm.tm_mon = 3;
        tm.tm_year = 86;
    }
    *t = mkgmtime(&tm);
    ofs->out_ts(*t);
}

const char* decode_events(walk_state& ws) {
    Cursor c{ws, memory_image()};
    const bool older = ws.v_version < fw::kNewerEvents;
    while (ws.v_valid != 0) {
        // Nearly every event is a whole count word on the running interval:
        // a run of them straight from their bytes. Every other event, and a
        // count word that ends the bytes, comes before an interval or
        // follows an out-of-band one, goes through the cursor's steps below.
        if (c.pp[0] < 0xF0 && ws.v_valid >= 2 && ws.pi != 0 && ws.pending_oob == -1) [[likely]] {
            c.pp = count_words(ws, c.pp);
            continue;
        }
        const std::uint8_t v = c.take_byte();
        const char* m = v < 0xF0 ? count_word(c, v) : older ? older_event(c, v) : newer_event(c, v);
        if (m != nullptr) return m;
    }
    return nullptr;
}

}  // namespace mvprot
