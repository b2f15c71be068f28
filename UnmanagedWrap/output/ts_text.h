// The timestamp text of a timed line written in place: "01.01.2021;00:10:00;"
// (CSV) or "01.01.2021  00:10:00 " (text), the text that tsc returns. Rows
// follow each other in time, so the date text of the latest day is kept in
// the sink and only the time of day is written anew.
#pragma once

#include <cstdint>
#include <cstring>

#include "../util/civil_date.h"
#include "../util/decimal.h"
#include "output.h"

namespace mvprot {

// Times of the years 1000 to 9999 only, the years of four digits: writes at
// most 21 characters without terminator and returns their end; returns null,
// writing nothing, for every other time.
inline char* put_tsc_fast(OutputSink& o, char* p, std::int64_t ts, bool csv) {
    std::int64_t day = 0;
    std::uint32_t second = 0;
    split_days(ts, &day, &second);
    if (day != o.date_day) {
        const CivilDate c = civil_from_days(day);
        if (c.year < 1000 || c.year > 9999) return nullptr;
        const auto y = static_cast<unsigned>(c.year);
        char* d = o.date_text;
        dec::put_2digits(d, c.day);
        d[2] = '.';
        dec::put_2digits(d + 3, c.month);
        d[5] = '.';
        dec::put_2digits(d + 6, y / 100);
        dec::put_2digits(d + 8, y % 100);
        o.date_day = day;
    }
    std::memcpy(p, o.date_text, 10);
    p += 10;
    if (csv) {
        *p++ = ';';
    } else {
        std::memcpy(p, "  ", 2);
        p += 2;
    }
    const std::uint32_t hour = second / 3600;
    const std::uint32_t rest = second - hour * 3600;
    const std::uint32_t minute = rest / 60;
    p = dec::put_2digits(p, hour);
    *p++ = ':';
    p = dec::put_2digits(p, minute);
    *p++ = ':';
    p = dec::put_2digits(p, rest - minute * 60);
    *p++ = csv ? ';' : ' ';
    return p;
}

// Every other time, by gmtime and strftime, or the failure texts: at most
// 26 characters.
char* put_tsc_general(char* p, std::int64_t ts, bool csv);

inline char* put_tsc(OutputSink& o, char* p, std::int64_t ts, bool csv) {
    if (char* end = put_tsc_fast(o, p, ts, csv)) return end;
    return put_tsc_general(p, ts, csv);
}

}  // namespace mvprot
