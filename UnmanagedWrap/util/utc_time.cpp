// UTC conversions on the civil-date arithmetic of civil_date.h, for the
// whole 64-bit range: C runtimes differ in which years they convert (some
// refuse times before 1970 or after 3000), this code does not.
#include <climits>
#include <ctime>

#include "civil_date.h"
#include "util.h"

namespace mvprot {

namespace {

// Where the record names its zone (glibc's does), it names UTC as the C
// library's gmtime does.
template <class Tm>
void name_utc_zone(Tm& tm) {
    if constexpr (requires {
                      tm.tm_gmtoff;
                      tm.tm_zone;
                  }) {
        tm.tm_gmtoff = 0;
        tm.tm_zone = "GMT";
    }
}

}  // namespace

std::tm* gmtime(const std::int64_t* t, std::tm* out) {
    std::int64_t days = 0;
    std::uint32_t second = 0;
    split_days(*t, &days, &second);
    const CivilDate c = civil_from_days(days);
    // The record keeps the year as years since 1900 in an int.
    if (c.year - 1900 < INT_MIN || c.year - 1900 > INT_MAX) return nullptr;
    std::tm tm{};
    tm.tm_sec = static_cast<int>(second % 60);
    tm.tm_min = static_cast<int>(second / 60 % 60);
    tm.tm_hour = static_cast<int>(second / 3600);
    tm.tm_mday = static_cast<int>(c.day);
    tm.tm_mon = static_cast<int>(c.month) - 1;
    tm.tm_year = static_cast<int>(c.year - 1900);
    // 1970-01-01 was a Thursday (4).
    tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);
    tm.tm_yday = static_cast<int>(days - days_from_civil(c.year, 1, 1));
    tm.tm_isdst = 0;
    name_utc_zone(tm);
    *out = tm;
    return out;
}

std::int64_t mkgmtime(std::tm* tm) {
    // Months beyond 0 .. 11 carry into the year, every other field adds its
    // seconds: 31 February is 3 March, second 60 is the next minute. Every
    // field is an int, so the sum stays far inside 64 bits.
    std::int64_t year = std::int64_t{tm->tm_year} + 1900;
    std::int64_t month = tm->tm_mon;
    const std::int64_t carry = (month >= 0 ? month : month - 11) / 12;  // rounded down
    year += carry;
    month -= carry * 12;
    const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month) + 1, 1) + tm->tm_mday - 1;
    const std::int64_t t = days * 86400 + std::int64_t{tm->tm_hour} * 3600 + std::int64_t{tm->tm_min} * 60 + tm->tm_sec;
    std::tm normalised{};
    if (mvprot::gmtime(&t, &normalised) == nullptr) return -1;
    *tm = normalised;
    return t;
}

}  // namespace mvprot
