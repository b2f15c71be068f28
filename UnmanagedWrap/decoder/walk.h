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

// What a dose rate depends on besides R and the active table: the method,
// the built-in table, both calibration tables and the adjust value.
struct rate_basis {
    bool by_table;
    const nscds_s* conv;
    cal_table cal[2];
    std::int8_t adjust;
};
bool same_basis(const rate_basis& a, const rate_basis& b);

// The dose rates by scaled rate R and calibration table: a rate depends on
// nothing else once the calibration is read, and a protocol gives a few
// hundred values of R, so that nearly every record finds its rate here. A
// slot holds a rate of the basis whose stamp it carries; a walk on another
// basis takes a new stamp instead of clearing the slots, a walk on the same
// (the next dump of the same counter) finds the rates kept.
inline constexpr std::uint32_t kKeptRates = 2048;
struct rate_cache {
    struct slot {
        float rate;
        std::uint32_t stamp;
    };
    std::uint32_t stamp;
    rate_basis basis;
    slot slots[2][kKeptRates];
};
rate_cache* kept_rates();  // this thread's

// Division by the record's interval as a multiplication by its reciprocal
// ceil(2^64 / d) and the high half of the 128-bit product: exact for every
// dividend and divisor below 2^32 (d >= 2), the case of every count word.
struct interval_reciprocal {
    std::uint32_t d;  // 0: none yet
    std::uint64_t m;
};

// How a walk that keeps a cut listing (analyse_keeping_cut) read a memory
// listing that ended early.
struct listing_cut {
    const char* tail;   // the text after the last line end, null for none
    bool cut;           // the listing ended early; the walk went on
    char message[256];  // the message the walk would have ended with there
};

struct walk_state {
    const of_s* ofs;
    // Null: a listing that ends early ends the walk, as in the reports.
    listing_cut* keep_cut;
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
    // The walk's rates by R (none: every rate computed) and its stamp there;
    // mutable: keeping a rate changes no result.
    rate_cache* rates;
    std::uint32_t rate_stamp;
    mutable interval_reciprocal recip;
};

// Takes this thread's kept rates for the events of a walk whose
// calibration is read: a stamp of its own.
void begin_rates(walk_state& ws);

// n / d (d >= 1) through the reciprocal of d kept in r where n and d are
// below 2^32, by a division otherwise.
inline std::uint64_t divide_by_interval(interval_reciprocal& r, std::uint64_t n, std::uint32_t d) {
    if (n > 0xFFFFFFFFu || d < 2) return n / d;
    if (r.d != d) {
        // ceil(2^64 / d) for 2 <= d < 2^32: floor((2^64 - 1) / d) + 1, as
        // 2^64 is no multiple of a d that is no power of two, and for a power
        // of two both are 2^64 / d.
        r.m = UINT64_MAX / d + 1;
        r.d = d;
    }
    // With c = ceil(2^64 / d) = (2^64 + e) / d, 0 <= e < d: c n / 2^64 =
    // n / d + e n / (d 2^64), and e n < 2^64 for n < 2^32, so the error
    // stays below 1/d and cannot carry the quotient past the next integer.
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(r.m) * n) >> 64);
}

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
// The payload check's messages: the event's bytes run out before the end
// of the device's memory, or past it (older firmware only). Every message of
// an event whose bytes ran out begins with one of them.
inline constexpr char kPrematureEop[] = "parse_prot: premature eop";
inline constexpr char kEodm[] = "parse_prot: eodm";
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
