// State and steps of one walk of the decoder; internal to the decoder.
#pragma once

#include <cstdint>

#include "../output/of_s.h"

namespace mvprot {

// One calibration item (CDI).
struct cdi_s {
    std::uint32_t upper;   // highest scaled rate the item covers
    std::uint16_t gain;    // multiplier of the scaled rate
    std::uint16_t denom;   // base of the divisor
    std::uint16_t dtime;   // dead-time coefficient
    std::uint8_t dt_fine;  // 1: dead-time term scaled by 2^16, 0: by 2^8
};

// One segment of a built-in conversion table; upper 0 ends the table.
struct nscds_s {
    std::uint32_t upper;
    float slope;
    std::uint16_t base;
};

// One row of the selector of built-in tables, by firmware version.
struct nscd_s {
    float fw_max;
    std::uint8_t zp1401;
    const nscds_s* segs;
};

extern const nscds_s nscds_224[], nscds_410[], nscds_530[], nscds_534[], nscds_538[], nscds_def[];
extern const nscd_s NSCD[6];

struct cal_table {
    cdi_s items[8];
    std::uint8_t count;
};

struct walk_state {
    const of_s* ofs;
    std::uint16_t no_of_dls;
    std::uint16_t cursor;  // next line to read; 16 bits, like the line count
    double v_version;
    std::uint16_t v_valid;
    std::int64_t ts;           // current timestamp
    std::uint32_t pi;          // protocol interval, 0 = none or stopped
    std::int32_t pending_oob;  // -1: none; else length of the next interval
    // Pulses of counting intervals of length 0, held for the next record.
    // 64 bits: one count word alone holds up to 2047 x 2^29 pulses.
    std::uint64_t carried;
    std::uint16_t rate_scale;  // 64, or 512 for header layouts E and F
    std::int8_t adjust;        // -127 .. +127, steps of 1/64
    cal_table cal[2];
    std::uint8_t active;  // active calibration table, 0 or 1
    const nscds_s* conv;  // built-in table for firmware up to 6.0115
    std::uint8_t tube_code;
    std::uint32_t cal_word;
};

void init_walk(walk_state& ws, const of_s* ofs, std::uint16_t no_of_dls);

// Line primitives: take the next line / take lines up to and including the
// one exactly equal to name. Both end the walk with "end of dump reached"
// when the lines run out.
const char* next_line(walk_state& ws, char** line);
const char* find_section(walk_state& ws, const char* name);

// Splits a line in place at blanks and tabs, dropping empty pieces, into at
// most max fields; the slots after the last field found hold null.
void split_fields(char* line, char** fields, int max);

// Version line.
const char* analyse_v(const of_s* ofs, char* l, double* r_ver, std::uint16_t* r_val);
void process_sn(const of_s* ofs, const char* sn);

// Calibration block, or the built-in table for old firmware.
const char* read_calibration(walk_state& ws);

// Memory image: the "b" listing into P; fixes v_valid.
const char* read_memory_image(walk_state& ws);
std::uint8_t* memory_image();  // P, 65,536 bytes, this thread's

// Protocol events.
const char* decode_events(walk_state& ws);
const char* check_v_valid(double v_version, const std::uint8_t* pp, std::uint16_t v_valid, std::uint16_t needed);
void process_time(const of_s* ofs, std::uint8_t n, const std::uint8_t** ppp, std::int64_t* t);
std::uint16_t npe16(const std::uint8_t** p);
std::uint8_t bcd2bin(std::uint8_t bcd);

// Dose rate of one pulse record; -1.0 when none can be computed.
float dose_rate(const walk_state& ws, std::uint64_t pulses, std::uint32_t interval);
// Reports the dose rate of the record just given to out_pulses.
void convert_record(const walk_state& ws, std::uint64_t pulses, std::uint32_t interval);
// A calibration set change: 0 selects table 0, any other number table 1.
void switch_calibration(walk_state& ws, std::uint8_t cds);

}  // namespace mvprot
