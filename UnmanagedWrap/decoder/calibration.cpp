// The calibration block ("c" section): optional marker line, header line in
// one of the layouts A to F, the CDI lines of table 0 and, above 7.08, a
// second header line with the CDI lines of table 1. Firmware up to 6.0115
// carries no block: a built-in conversion table is chosen instead.
#include <cstdlib>
#include <cstring>

#include "../util/util.h"
#include "thresholds.h"
#include "walk.h"

namespace mvprot {

namespace {

enum class Layout { A, B, C, D, E, F };

Layout layout_of(double v) {
    if (v < fw::kLayoutB) return Layout::A;
    if (v < fw::kLayoutC) return Layout::B;
    if (v < fw::kLayoutD) return Layout::C;
    if (v < fw::kV69) return Layout::D;
    if (v < fw::kV70005) return Layout::E;
    return Layout::F;
}

std::uint64_t hex_value(const char* field) { return mvprot::strtoul(field, nullptr, 16); }

bool has_length(const char* field, std::size_t n) { return field != nullptr && std::strlen(field) == n; }

const char* tube_name(std::uint8_t code) {
    switch (code) {
        case 0x62: return "N205";
        case 0xB0: return "LND 712";
        case 0xB8: return "ZP 1401";
        default: return "unknown";
    }
}

const char* select_builtin_table(walk_state& ws) {
    // Every version on this path is below the last bound, 6.999.
    const nscd_s* row = &NSCD[0];
    for (const nscd_s& r : NSCD) {
        row = &r;
        if (static_cast<double>(r.fw_max) >= ws.v_version) break;
    }
    ws.conv = row->segs;
    ws.ofs->out_dev_cal_tube(row->zp1401 != 0 ? "ZP 1401" : "LND 712");
    return nullptr;
}

const char* parse_cdm(const walk_state& ws, char* line) {
    char* m[6];
    split_fields(line, m, 6);
    if (m[0] == nullptr || std::strcmp(m[0], "MIRVALDETIX") != 0) return "parse_cdm: m0 corrupt";
    if (m[1] == nullptr || std::strcmp(m[1], "SoftCal") != 0) return "parse_cdm: m1 corrupt";
    if (ws.v_version >= fw::kV69) {
        if (m[2] != nullptr && std::strcmp(m[2], "ungueltig") == 0) return "parse_cdm: SoftCal data invalid";
        if (m[2] == nullptr || std::strcmp(m[2], "gueltig") != 0) return "parse_cdm: m2 corrupt";
    }
    return nullptr;
}

// A CDI line is not checked: characters past its end read as NUL, so the
// line is copied into a zero-filled buffer before its fields are read.
cdi_s read_cdi(const char* line, bool short_upper) {
    char text[21] = {};
    std::memcpy(text, line, strnlen(line, 20));
    cdi_s item{};
    if (short_upper) {
        item.upper = hconv(text, 4);
        item.dtime = static_cast<std::uint16_t>(hconv(text + 4, 4));
        item.denom = static_cast<std::uint16_t>(hconv(text + 8, 4));
        item.gain = static_cast<std::uint16_t>(hconv(text + 12, 4));
    } else {
        item.upper = hconv(text, 8);
        item.dtime = static_cast<std::uint16_t>(hconv(text + 8, 4));
        item.denom = static_cast<std::uint16_t>(hconv(text + 12, 4));
        item.gain = static_cast<std::uint16_t>(hconv(text + 16, 4));
    }
    return item;
}

// Reads count CDI lines into table; layouts A and B end at a marker item.
const char* read_cdis(walk_state& ws, cal_table& table, std::uint8_t count, std::uint8_t mask, Layout layout) {
    table.count = 0;
    for (std::uint8_t i = 0; i < count; ++i) {
        char* line = nullptr;
        if (const char* m = next_line(ws, &line)) return m;
        cdi_s item = read_cdi(line, layout == Layout::A);
        item.dt_fine = mask & 1u;
        mask = static_cast<std::uint8_t>(mask >> 1);
        table.items[i] = item;
        table.count = static_cast<std::uint8_t>(i + 1);
        if (layout == Layout::A && item.upper == 0) {
            table.items[i].upper = 0xFFFFFFFFu;  // covers every rate
            return nullptr;
        }
        if (layout == Layout::B && item.upper == 0xFFFFFFFFu) {
            table.items[i].upper = ws.cal_word;
            return nullptr;
        }
    }
    return nullptr;
}

// How the CDI lines under a header line are read: how many, and the mask of
// the items with the fine dead time (bit 0 for the first).
struct cdi_count {
    std::uint8_t count;
    std::uint8_t mask;
};

// A field beyond the last one of the header layout is refused with its text.
const char* refuse_field(char* const v[], int k) {
    if (v[k] != nullptr) return shit("parse_cdh: output contains additional crap in V%d: \"%s\"", k, v[k]);
    return nullptr;
}

// V0 and V1, whose lengths every layout checks: count and mask in V0 and V1;
// layout A always has eight items, its mask in the high byte of a
// four-digit V1.
const char* read_v0_v1(Layout layout, char* const v[], cdi_count& cdis) {
    if (!has_length(v[0], 2)) return "parse_cdh: V0 corrupt";
    if (layout == Layout::A) {
        if (!has_length(v[1], 4)) return "parse_cdh: V1/4 corrupt";
        cdis = {8, static_cast<std::uint8_t>(hex_value(v[1]) >> 8)};
        return nullptr;
    }
    if (!has_length(v[1], 2)) return "parse_cdh: V1/2 corrupt";
    cdis = {static_cast<std::uint8_t>(hex_value(v[0])), static_cast<std::uint8_t>(hex_value(v[1]))};
    return nullptr;
}

// Layout B: V2 is the calibration word that ends the item list.
const char* read_layout_b(walk_state& ws, char* const v[]) {
    if (v[2] == nullptr) return "parse_cdh: V2 corrupt";
    if (const char* m = refuse_field(v, 3)) return m;
    ws.cal_word = hconv(v[2], 0);
    return nullptr;
}

// Layout D: tube code, count and a four-digit mask.
const char* read_layout_d(walk_state& ws, char* const v[], cdi_count& cdis) {
    if (v[2] == nullptr) return "parse_cdh: V2 corrupt";
    if (const char* m = refuse_field(v, 3)) return m;
    if (std::strlen(v[2]) != 4) return "parse_cdh: V2 corrupt";
    ws.tube_code = static_cast<std::uint8_t>(hex_value(v[0]));
    cdis = {static_cast<std::uint8_t>(hex_value(v[1])), static_cast<std::uint8_t>(hex_value(v[2]))};
    return nullptr;
}

// The adjust value of layout F: bit 7 is the sign, bits 0 to 6 the
// magnitude; 0x80 (minus zero) and values beyond one byte are refused.
const char* read_adjust(walk_state& ws, const char* field) {
    const auto a = static_cast<std::uint16_t>(hex_value(field));
    if (a == 0x80 || a > 0xFF) return shit("parse_cdh: adjust value corrupt: \"%s\"", field);
    const int magnitude = a & 0x7F;
    ws.adjust = static_cast<std::int8_t>(a > 0x7F ? -magnitude : magnitude);
    return nullptr;
}

// Layouts E and F: tube code, a second field, count, mask and (F) the
// adjust value; their rates are scaled by 512.
const char* read_layout_e_f(walk_state& ws, Layout layout, char* const v[], cdi_count& cdis) {
    if (v[2] == nullptr) return "parse_cdh: V2 corrupt";
    if (v[3] == nullptr) return "parse_cdh: V3 corrupt";
    if (layout == Layout::E) {
        if (const char* m = refuse_field(v, 4)) return m;
    } else {
        if (v[4] == nullptr) return "parse_cdh: V4 corrupt";
        if (const char* m = refuse_field(v, 5)) return m;
        if (const char* m = read_adjust(ws, v[4])) return m;
    }
    ws.tube_code = static_cast<std::uint8_t>(hex_value(v[0]));
    cdis = {static_cast<std::uint8_t>(hex_value(v[2])), static_cast<std::uint8_t>(hex_value(v[3]))};
    ws.rate_scale = 512;
    return nullptr;
}

// The fields after V1, as the layout has them.
const char* read_layout_fields(walk_state& ws, Layout layout, char* const v[], cdi_count& cdis) {
    switch (layout) {
        case Layout::A:
        case Layout::C: return refuse_field(v, 2);
        case Layout::B: return read_layout_b(ws, v);
        case Layout::D: return read_layout_d(ws, v, cdis);
        case Layout::E:
        case Layout::F: return read_layout_e_f(ws, layout, v, cdis);
    }
    return nullptr;
}

const char* parse_cdh(walk_state& ws, char* line) {
    const Layout layout = layout_of(ws.v_version);
    char* v[6];
    split_fields(line, v, 6);

    cdi_count cdis{};
    if (const char* m = read_v0_v1(layout, v, cdis)) return m;
    if (const char* m = read_layout_fields(ws, layout, v, cdis)) return m;
    if (cdis.count > 8) return shit("parse_cdh: can't deal with %d CDIs", int{cdis.count});
    ws.ofs->out_dev_cal_tube(tube_name(ws.tube_code));
    return read_cdis(ws, ws.cal[0], cdis.count, cdis.mask, layout);
}

const char* parse_cdh1(walk_state& ws) {
    char* line = nullptr;
    if (const char* m = next_line(ws, &line)) return m;
    char* v[6];
    split_fields(line, v, 6);
    for (int k = 0; k < 5; ++k)
        if (!has_length(v[k], 2)) return shit("parse_cdh1: V%d corrupt", k);
    if (v[5] != nullptr) return shit("parse_cdh1: output contains additional crap in V5: \"%s\"", v[5]);
    const auto count = static_cast<std::uint8_t>(hex_value(v[2]));
    const auto mask = static_cast<std::uint8_t>(hex_value(v[3]));
    if (count > 8) return shit("parse_cdh1: can't deal with %d CDIs", int{count});
    // Table 1 always has the eight-digit item layout and no end markers.
    return read_cdis(ws, ws.cal[1], count, mask, Layout::F);
}

}  // namespace

const char* read_calibration(walk_state& ws) {
    if (ws.v_version <= fw::kCalBlock) return select_builtin_table(ws);

    char* line = nullptr;
    if (const char* m = find_section(ws, "c")) return m;
    if (const char* m = next_line(ws, &line)) return m;
    if (std::strncmp(line, "MIRVALDETIX", 11) == 0) {
        if (const char* m = parse_cdm(ws, line)) return m;
        if (const char* m = next_line(ws, &line)) return m;
    }
    if (const char* m = parse_cdh(ws, line)) return m;
    if (ws.v_version > fw::kSecondTable) return parse_cdh1(ws);
    return nullptr;
}

}  // namespace mvprot
