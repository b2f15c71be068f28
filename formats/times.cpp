// Times in the export formats and on the command line: ISO 8601 UTC times,
// clock offsets and time arguments.
#include "UnmanagedWrap/util/civil_date.h"
#include "formats/digits.h"
#include "mvprot/formats.h"

namespace mvprot::formats {

namespace {

// Reads exactly n decimal digits starting at position at. A text that ends too early or any other
// character, a sign or blank included, gives false and leaves *value as it was.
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

}  // namespace

// The month is checked before it indexes kDays. Century years are leap only when divisible by 400:
// 1900 has no 29 February, 2000 has one.
bool is_calendar_date(std::int64_t year, int month, int day) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

// Takes a sign followed by HH, HHMM or HH:MM, and writes *seconds only on success: "-03:30" gives
// -(3 * 3600 + 30 * 60) = -12600.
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

// The reverse of parse_clock_offset, in the HH:MM form; seconds short of a whole minute are
// dropped.
std::string clock_offset_text(std::int32_t seconds) {
    const char sign = seconds < 0 ? '-' : '+';
    const std::int32_t a = seconds < 0 ? -seconds : seconds;
    char buf[8] = {sign};
    // The inner call fills buf[1] and buf[2] with the hours; the + 1 skips buf[3], which takes the
    // colon afterwards.
    put_2digits(put_2digits(buf + 1, static_cast<unsigned>(a / 3600)) + 1, static_cast<unsigned>(a / 60 % 60));
    buf[3] = ':';
    return std::string(buf, 6);
}

// Takes a date alone or with HH:MM or HH:MM:SS. The time is read as UTC with or without the final
// Z, and *out is written only on success.
bool parse_time_argument(std::string_view text, TimeArgument* out) {
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The order matters: the size test comes before text[4] and text[7] are read.
    if (!digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, &month) ||
        text[7] != '-' || !digits(text, 8, 2, &day))
        return false;
    if (!is_calendar_date(year, month, day)) return false;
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
    // "2021-11-03T07:00" is day 18934, so 18934 * 86400 + 7 * 3600 = 1635922800.
    out->t = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
             minute * 60 + second;
    // Tells a bare date from an explicit midnight, which give the same t.
    out->date_only = date_only;
    return true;
}

// Returns the end of the text and writes no terminating zero; p needs room for kMaxIsoTimeChars.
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
        // Adding 1 before negating keeps the most negative value from overflowing: -5 becomes 4,
        // then 5, and is written -00005.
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

}  // namespace mvprot::formats
