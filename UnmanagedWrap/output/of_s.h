// The contract between the dump decoder and the report output: the decoder
// reports everything it finds by calling one slot of an of_s table and never
// writes report text itself.
//
// Text arguments are zero-terminated 8-bit texts, valid during the call only
// (they point into the line table or a local buffer of the decoder). Times
// are 64-bit seconds since 1970-01-01 00:00:00, the device's clock reading
// taken as UTC.
//
// Ordering: slot 0 comes first in every walk; every out_pulses call is
// followed directly by exactly one out_dr call, which completes its row.
#pragma once

#include <cstdint>

namespace mvprot {

// Kinds of out-of-range values that do not stop decoding ("data error" lines).
enum BD_E : std::int32_t {
    BD_SN = 1,        // serial number below 6240 or above 150000; s = 0
    BD_TIME = 2,      // timestamp: seconds/minutes above 59 or hours above 23; s = 1
    BD_DATE = 3,      // timestamp: day 0 or above 31, month 0 or above 12; s = 1
    BD_TUBE = 4,      // unknown tube letter in the firmware version; s = 0
    BD_DEV_TYPE = 5,  // unknown device type letter; s = 0
    BD_FF_TEXT = 6,   // flags field of one character only; s = 0
    BD_FF_BYTE1 = 7,  // first flag byte (0x026) none of 5A, FF, A5; s = 0
    BD_FF_BYTE2 = 8,  // second flag byte (0x027) none of 5A, FF, A5; s = 0
};

struct of_s {
    void (*out_sw_version)(const char* v);                 // 0: the decoder's own identification line
    void (*out_bad_data)(BD_E c, std::uint8_t s);          // 1: a value out of its valid range
    void (*out_dump_info)(const char* i);                  // 2: the dump's version line, whole
    void (*out_dev_fw_version)(const char* v);             // 3: firmware version text
    void (*out_dev_fw_tube)(const char* t);                // 4: tube named by the firmware version, or "N/A"
    void (*out_dev_type)(const char* t);                   // 5: device type, or "N/A"
    void (*out_dev_ff)(const char* f);                     // 6: device flags, or "N/A"
    void (*out_dev_sn)(const char* sn);                    // 7: serial number text
    void (*out_dump_date)(const char* d);                  // 8: date of the dump as written, or "N/A"
    void (*out_dump_time)(const char* t);                  // 9: time of the dump as written, or "N/A"
    void (*out_dev_hw_info)(const char* v);                // 10: CPU and hardware information, or "N/A"
    void (*out_dev_statc)(const char* v);                  // 11: status section text, or "N/A"
    void (*out_dev_cal_tube)(const char* t);               // 12: tube named by the calibration data
    void (*out_valid_bytes)(std::uint16_t v);              // 13: valid bytes of the protocol memory
    void (*out_dr_ov)();                                   // 14: event: dose rate overflowed
    void (*out_d_alarm)();                                 // 15: event: dose alarm fired
    void (*out_dr_alarm)();                                // 16: event: dose-rate alarm fired
    void (*out_oob_pi)(std::int64_t ts, std::uint32_t d);  // 17: next interval starts at ts, lasts d s
    void (*out_new_pi)(std::uint32_t d);                   // 18: protocol interval now d s; 0 = stopped
    void (*out_ts)(std::int64_t ts);                       // 19: the device set a new timestamp
    void (*out_cds_changed)(std::uint8_t cds);             // 20: active calibration data set is now cds
    // 21: the counting interval ending at ts: p pulses in d s
    void (*out_pulses)(std::int64_t ts, std::uint64_t p, std::uint32_t d);
    void (*out_dr)(float dr);  // 22: dose rate of that interval, uSv/h; < 0: none
};

}  // namespace mvprot
