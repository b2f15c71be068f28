// The texts that exports and listings share: ISO 8601 times, clock offsets,
// the shortest decimals of rates, and dump text as UTF-8.
#include <charconv>
#include <cstring>

#include "UnmanagedWrap/util/civil_date.h"
#include "history/digits.h"
#include "history/history.h"

namespace mvprot::history {

namespace {

// Reads exactly n decimal digits at position at. Text that is too short or has another character
// gives false and leaves *value alone.
bool digits(std::string_view s, std::size_t at, std::size_t n, int* value) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March here, so that a leap day is the last day of its year; January and
    // February count to the year before.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first: year -1 belongs to era
    // -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01, era 4 gives 584388 and doe is 135080, which sum to 719468 and leave 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month must be 1 to 12, as it indexes the table.
unsigned days_in_month(int year, int month) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// Takes a sign with HH, HHMM or HH:MM, up to 23:59. "-0530" gives -(5 * 3600 + 30 * 60) = -19800.
// *seconds is set only on success.
bool parse_clock_offset(std::string_view text, std::int32_t* seconds) {
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return false;
    int hours = 0, minutes = 0;
    if (!digits(text, 1, 2, &hours)) return false;
    if (text.size() == 6 && text[3] == ':') {
        if (!digits(text, 4, 2, &minutes)) return false;
    } else if (text.size() == 5) {
        if (!digits(text, 3, 2, &minutes)) return false;
    } else if (text.size() != 3) {
        return false;
    }
    if (hours > 23 || minutes > 59) return false;
    const std::int32_t s = hours * 3600 + minutes * 60;
    *seconds = text[0] == '-' ? -s : s;
    return true;
}

std::string clock_offset_text(std::int32_t seconds) {
    const char sign = seconds < 0 ? '-' : '+';
    const std::int32_t a = seconds < 0 ? -seconds : seconds;
    char buf[8] = {sign};
    // put_2digits returns the place after its digits; the + 1 leaves a gap for the colon. -19800
    // becomes "-05:30"; seconds beyond a whole minute are dropped.
    put_2digits(put_2digits(buf + 1, static_cast<unsigned>(a / 3600)) + 1, static_cast<unsigned>(a / 60 % 60));
    buf[3] = ':';
    return std::string(buf, 6);
}

bool parse_time_argument(std::string_view text, TimeArgument* out) {
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The order matters: the size is tested before text[4] and text[7] are read.
    if (!digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, &month) ||
        text[7] != '-' || !digits(text, 8, 2, &day))
        return false;
    // The month is checked before days_in_month uses it as an index.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > days_in_month(year, month)) return false;
    const bool date_only = text.size() == 10;
    if (!date_only) {
        if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return false;
        if (!digits(text, 11, 2, &hour) || text.size() < 16 || text[13] != ':' || !digits(text, 14, 2, &minute))
            return false;
        if (text.size() == 19) {
            if (text[16] != ':' || !digits(text, 17, 2, &second)) return false;
        } else if (text.size() != 16) {
            return false;
        }
        if (hour > 23 || minute > 59 || second > 59) return false;
    }
    out->t = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
             minute * 60 + second;
    // A bare date gets the time 00:00:00; this flag tells it from a midnight written out.
    out->date_only = date_only;
    return true;
}

// Writes no terminating zero and returns the end of the text; iso_time_text needs that end to
// build its string.
char* put_iso_time(char* p, std::int64_t t) {
    std::int64_t days = 0;
    std::uint32_t sod = 0;
    split_days(t, &days, &sod);
    const CivilDate d = civil_from_days(days);
    if (d.year >= 0 && d.year <= 9999) {
        const auto y = static_cast<unsigned>(d.year);
        p = put_2digits(p, y / 100);
        p = put_2digits(p, y % 100);
    } else {
        // ISO 8601's expanded years: a sign and at least five digits.
        *p++ = d.year < 0 ? '-' : '+';
        // Adding 1 before negating keeps the smallest year from overflowing. Year -5 gives 4 + 1 =
        // 5, padded to "-00005".
        const std::uint64_t y = d.year < 0 ? static_cast<std::uint64_t>(-(d.year + 1)) + 1 : d.year;
        for (int n = dec::count_digits(y); n < 5; ++n) *p++ = '0';
        p = put_u64(p, y);
    }
    *p++ = '-';
    p = put_2digits(p, d.month);
    *p++ = '-';
    p = put_2digits(p, d.day);
    *p++ = 'T';
    p = put_2digits(p, sod / 3600);
    *p++ = ':';
    p = put_2digits(p, sod / 60 % 60);
    *p++ = ':';
    p = put_2digits(p, sod % 60);
    *p++ = 'Z';
    return p;
}

std::string iso_time_text(std::int64_t t) {
    char buf[kMaxIsoTimeChars];
    return std::string(buf, put_iso_time(buf, t));
}

// Floats have their own overload because the shortest text depends on the type: 0.1f gives "0.1",
// but widened to double it would give 0.10000000149011612.
char* put_shortest(char* p, float v) {
    // Fixed notation is the shortest text that reads back as v among the
    // texts without an exponent; a dose rate never needs more than 47.
    const auto r = std::to_chars(p, p + kMaxNumberChars, v, std::chars_format::fixed);
    // An error means the fixed text did not fit the buffer; the plain form below may use an
    // exponent.
    if (r.ec == std::errc()) return r.ptr;
    return std::to_chars(p, p + kMaxNumberChars, v).ptr;
}

char* put_shortest(char* p, double v) {
    const auto r = std::to_chars(p, p + kMaxNumberChars, v, std::chars_format::fixed);
    if (r.ec == std::errc()) return r.ptr;
    // Beyond 10^40 or below 10^-40 only the exponent form is short enough.
    return std::to_chars(p, p + kMaxNumberChars, v).ptr;
}

std::string text_1252_to_utf8(std::string_view text) {
    // Code points of the bytes 80 to 9F in Windows-1252; the five it leaves
    // undefined keep their own value.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // char may be signed, so without the cast bytes from 80 up could turn negative and miss
        // the table.
        const auto b = static_cast<unsigned char>(ch);
        // Bytes A0 to FF have the same code points in Windows-1252 and Unicode, so only 80 to 9F
        // need the table.
        const std::uint32_t cp = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes are enough for the whole table: 0x80 maps to 0x20AC and is written as E2
            // 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace mvprot::history
