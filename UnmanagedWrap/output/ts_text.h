// The timestamp text of a timed line written through a TextWriter:
// "01.01.2021;00:10:00;" (CSV) or "01.01.2021  00:10:00 " (text), the text
// that tsc returns. Rows follow each other in time, so the text of the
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

// Bytes that the fast timestamp writer touches: the whole kept text.
inline constexpr std::size_t kTscFastReach = 32;

// "hh:mm:" of every minute of a day, each in 8 bytes: stored whole, its last
// two bytes then overwritten by the seconds.
struct MinuteTexts {
    char text[24 * 60][8];
};
constexpr MinuteTexts make_minute_texts() {
    MinuteTexts t{};
    for (unsigned m = 0; m < 24 * 60; ++m) {
        char* p = t.text[m];
        p[0] = static_cast<char>('0' + m / 600);
        p[1] = static_cast<char>('0' + m / 60 % 10);
        p[2] = ':';
        p[3] = static_cast<char>('0' + m % 60 / 10);
        p[4] = static_cast<char>('0' + m % 10);
        p[5] = ':';
        p[6] = '0';
        p[7] = '0';
    }
    return t;
}
inline constexpr MinuteTexts kMinuteTexts = make_minute_texts();

// Writes the date and the separators of the day of ts into the kept text
// and keeps the day's midnight; false, leaving the kept text as none, for
// a year outside 1000 to 9999. Out of line: taken once per day of a report.
bool put_stamp_day(OutputSink& o, std::int64_t ts, bool csv);

// Writes "hh:mm:ss" of a second of the kept day into the kept text, after
// "dd.mm.yyyy;" (layout 0, CSV) or "dd.mm.yyyy  " (layout 1, text).
inline void put_stamp_time(OutputSink& o, std::uint32_t second, std::int32_t layout) {
    const std::uint32_t minute = second / 60;
    char* const t = o.stamp_text + 11 + layout;
    std::memcpy(t, kMinuteTexts.text[minute], 8);
    dec::put_2digits_at(t + 6, second - minute * 60);
}

// Times of the years 1000 to 9999 only, the years of four digits: writes 20
// (CSV) or 21 (text) characters and returns true; returns false, writing
// nothing, for every other time. Rows follow each other in time, so the
// kept text of the day is found by one subtraction nearly always and only
// "hh:mm:ss" is written into it. Reach kTscFastReach.
inline bool put_tsc_fast(OutputSink& o, TextWriter& w, std::int64_t ts, bool csv) {
    const std::int32_t layout = csv ? 0 : 1;
    // Unsigned, so that a time before the kept midnight (or far after it)
    // gives a large difference and no signed overflow.
    std::uint64_t second = static_cast<std::uint64_t>(ts) - static_cast<std::uint64_t>(o.stamp_day_start);
    if (o.stamp_layout != layout || second >= 86400) [[unlikely]] {
        if (!put_stamp_day(o, ts, csv)) return false;
        second = static_cast<std::uint64_t>(ts) - static_cast<std::uint64_t>(o.stamp_day_start);
    }
    put_stamp_time(o, static_cast<std::uint32_t>(second), layout);
    std::memcpy(w.reserve(kTscFastReach), o.stamp_text, kTscFastReach);
    w.advance(csv ? 20 : 21);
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
