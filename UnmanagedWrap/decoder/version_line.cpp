// The version line: "Version", the version field (number, tube letter, type
// letter, flags) and, on newer firmware, hardware information, serial
// number, size, date and time.
#include <cstdlib>
#include <cstring>

#include "../util/util.h"
#include "thresholds.h"
#include "walk.h"

namespace mvprot {

namespace {

const char* tube_of_letter(char c) {
    switch (c) {
        case 'C':
        case 'c': return "ZP 1401";
        case 'L':
        case 'l': return "LND 712";
        case 'N':
        case 'n': return "N205";
        default: return nullptr;
    }
}

const char* type_of_letter(char c) {
    switch (c) {
        case 'A':
        case 'a': return "Akku";
        case 'B':
        case 'b': return "Batt";
        default: return nullptr;
    }
}

// Tube letter, type letter and flags after the number of the version field.
void report_suffix(const of_s* ofs, const char* p) {
    if (*p == '\0') {
        ofs->out_dev_fw_tube("N/A");
        ofs->out_dev_type("N/A");
        ofs->out_dev_ff("N/A");
        return;
    }
    const char* tube = tube_of_letter(*p);
    if (tube == nullptr) {
        ofs->out_bad_data(BD_TUBE, 0);
        tube = "unknown";
    }
    ofs->out_dev_fw_tube(tube);
    ++p;

    if (*p == '\0') {
        ofs->out_dev_type("N/A");
        ofs->out_dev_ff("N/A");
        return;
    }
    const char* type = type_of_letter(*p);
    if (type == nullptr) {
        ofs->out_bad_data(BD_DEV_TYPE, 0);
        type = "unknown";
    }
    ofs->out_dev_type(type);
    ++p;

    if (*p == '\0') {
        ofs->out_dev_ff("N/A");
    } else if (p[1] == '\0') {
        ofs->out_bad_data(BD_FF_TEXT, 0);
        ofs->out_dev_ff("unknown");
    } else {
        ofs->out_dev_ff(*p == '0' ? p + 1 : p);
    }
}

}  // namespace

void process_sn(const of_s* ofs, const char* sn) {
    const std::uint64_t value = mvprot::strtoul(sn, nullptr, 10);
    if (value < 6240 || value > 150000) ofs->out_bad_data(BD_SN, 0);
    ofs->out_dev_sn(sn);
}

const char* analyse_v(const of_s* ofs, char* l, double* r_ver, std::uint16_t* r_val) {
    ofs->out_dump_info(l);

    char* f[8];
    split_fields(l, f, 8);
    if (f[0] == nullptr || std::strcmp(f[0], "Version") != 0) return "parse_v: magic missing";
    if (f[1] == nullptr) return "parse_v: version missing";

    const char* field2 = f[1];
    char* after_number = nullptr;
    double version = mvprot::strtof(field2, &after_number);
    const auto number_length = static_cast<std::uint16_t>(after_number - field2);

    // Letter variant of the 2.0x firmware: "2.0a" .. "2.0s" are 2.01 .. 2.19.
    const bool letter_variant = number_length == 3 && version > 1.99 && version < 2.2 && std::strlen(field2) == 4 &&
                                field2[3] >= 'a' && field2[3] <= 's';
    if (letter_variant) version = 2.0 + (field2[3] - 96) / 100.0;
    if (r_ver != nullptr) *r_ver = version;

    if (!(number_length == 4 || number_length == 5 || letter_variant))
        return shit("parse_v: length of fw version is non-standard: %u", unsigned{number_length});
    // Written so that a version that is not a number ("+nan") is refused
    // too: it would pass every "below" test of the decoder and fail every
    // "above" one, and the sections it asks for would not agree.
    if (!(version >= fw::kOldest)) return shit("parse_v: dump too old: %s", field2);

    char fw_text[12];
    if (letter_variant)
        c99_snprintf(fw_text, sizeof fw_text, "%s (%.2f)", field2, version);
    else
        c99_snprintf(fw_text, sizeof fw_text, "%s", field2);
    ofs->out_dev_fw_version(fw_text);

    if (version < fw::kVersionFields) {
        ofs->out_dev_fw_tube("N/A");
        ofs->out_dev_type("N/A");
        ofs->out_dump_date("N/A");
        ofs->out_dump_time("N/A");
        ofs->out_dev_hw_info("N/A");
        return nullptr;
    }

    report_suffix(ofs, after_number);

    int next = 2;
    if (version < fw::kV69) {
        ofs->out_dev_hw_info("N/A");
    } else if (version < fw::kHwSection) {
        if (f[2] == nullptr) return "parse_v: HW info missing";
        ofs->out_dev_hw_info(f[2]);
        next = 3;
    }

    if (f[next] == nullptr) return "parse_v: S/N missing";
    process_sn(ofs, f[next++]);

    if (f[next] == nullptr) return "parse_v: size missing";
    const char* size = f[next++];
    const auto valid = static_cast<std::uint16_t>(mvprot::strtoul(size, nullptr, 16));
    if (valid < 7) return shit("parse_v: amount of valid bytes seems wrong: %s", size);
    if (r_val != nullptr) *r_val = valid;

    if (f[next] == nullptr) return "parse_v: date missing";
    ofs->out_dump_date(f[next++]);
    if (f[next] == nullptr) return "parse_v: time missing";
    ofs->out_dump_time(f[next++]);

    if (next < 8 && f[next] != nullptr) return shit("parse_v: output contains additional crap: \"%s\"", f[next]);
    return nullptr;
}

}  // namespace mvprot
