// The timestamp text of a timed line written through a TextWriter:
// "01.01.2021;00:10:00;" (CSV) or "01.01.2021  00:10:00 " (text), the text
// that tsc returns. Rows follow each other in time, so the date text of the
// latest day is kept in the sink and only the time of day is written anew.
#pragma once

#include <cstdint>
#include <cstring>

#include "../util/civil_date.h"
#include "../util/decimal.h"
#include "../util/text_writer.h"
#include "output.h"

namespace mvprot {

// Longest timestamp text: the failure text of the CSV layout.
inline constexpr std::size_t kTscMaxChars = 26;

// Times of the years 1000 to 9999 only, the years of four digits: writes 20
// (CSV) or 21 (text) characters and returns true; returns false, writing
// nothing, for every other time. Reach 21.
inline bool put_tsc_fast(OutputSink& o, TextWriter& w, std::int64_t ts, bool csv) {
    std::int64_t day = 0;
    std::uint32_t second = 0;
    split_days(ts, &day, &second);
    if (day != o.date_day) {
        const CivilDate c = civil_from_days(day);
        if (c.year < 1000 || c.year > 9999) return false;
        const auto y = static_cast<unsigned>(c.year);
        char* d = o.date_text;
        dec::put_2digits_at(d, c.day);
        d[2] = '.';
        dec::put_2digits_at(d + 3, c.month);
        d[5] = '.';
        dec::put_2digits_at(d + 6, y / 100);
        dec::put_2digits_at(d + 8, y % 100);
        o.date_day = day;
    }
    const std::uint32_t hour = second / 3600;
    const std::uint32_t rest = second - hour * 3600;
    const std::uint32_t minute = rest / 60;
    // "dd.mm.yyyy" then ";" or two blanks, "hh:mm:ss", then ";" or a blank.
    const std::size_t n = csv ? 20 : 21;
    char* p = w.reserve(n);
    std::memcpy(p, o.date_text, 10);
    p += 10;
    if (csv) {
        *p++ = ';';
    } else {
        std::memcpy(p, "  ", 2);
        p += 2;
    }
    dec::put_2digits_at(p, hour);
    p[2] = ':';
    dec::put_2digits_at(p + 3, minute);
    p[5] = ':';
    dec::put_2digits_at(p + 6, rest - minute * 60);
    p[8] = csv ? ';' : ' ';
    w.advance(n);
    return true;
}

// Every other time, by gmtime and strftime, or the failure texts, at p with
// a reach of kTscMaxChars; returns the end of the text. Out of line and on a
// plain pointer, so that the writer of the inline path stays in registers.
char* put_tsc_general(char* p, std::int64_t ts, bool csv);

inline void put_tsc(OutputSink& o, TextWriter& w, std::int64_t ts, bool csv) {
    if (put_tsc_fast(o, w, ts, csv)) return;
    char* const p = w.reserve(kTscMaxChars);
    w.advance(static_cast<std::size_t>(put_tsc_general(p, ts, csv) - p));
}

}  // namespace mvprot
