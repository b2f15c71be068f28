// Calendar date of a day number (days since 1970-01-01) in the proleptic
// Gregorian calendar, as gmtime breaks it down, for any 64-bit time.
#pragma once

#include <cstdint>

namespace mvprot {

struct CivilDate {
    std::int64_t year;
    unsigned month;  // 1 to 12
    unsigned day;    // 1 to 31
};

// Days are counted in eras of 400 years (146,097 days) from 1 March 0000, so
// that the leap day is the last day of its year.
constexpr CivilDate civil_from_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<std::uint32_t>(z - era * 146097);                    // 0 .. 146096
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 .. 399
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0 .. 365, from 1 March
    const std::uint32_t mp = (5 * doy + 2) / 153;                                     // 0 .. 11, March first
    const std::uint32_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint32_t month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Day number (days since 1970-01-01) of a date of the proleptic Gregorian
// calendar, month 1 to 12; the inverse of civil_from_days.
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<std::uint32_t>(year - era * 400);                            // 0 .. 399
    const std::uint32_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // 0 .. 365
    const std::uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                          // 0 .. 146096
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);
static_assert(days_from_civil(-1, 12, 31) == -719529);

// Day number and second of the day of a time, rounding the day down.
constexpr void split_days(std::int64_t ts, std::int64_t* days, std::uint32_t* second_of_day) {
    std::int64_t d = ts / 86400;
    std::int64_t s = ts % 86400;
    if (s < 0) {
        s += 86400;
        --d;
    }
    *days = d;
    *second_of_day = static_cast<std::uint32_t>(s);
}

}  // namespace mvprot
