// Text, number and time helpers shared by the decoder and the report
// formatters. They live in namespace mvprot so that strsep, strtof and
// gmtime do not collide with the C library's functions of the same names.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <ctime>

// Checks the arguments of a printf-style function against the C99 format
// (on MinGW-w64 "printf" would mean the older rules of the system's C
// runtime, without "%zu" or "%hhd").
#if defined(__MINGW32__)
#define MVPROT_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define MVPROT_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace mvprot {

// Splits off the next field of *stringp at the first character in delim,
// writing a terminator over that separator. Returns the field's start, or
// null once the text is used up. Two separators in a row give an empty field.
char* strsep(char** stringp, const char* delim);

// Numbers are read and written by the project's own code in the rules of the
// C library's "C" locale, with "." as the decimal point, whatever locale the
// host process has set and whichever C runtime it runs on.

// Reads a number as strtod does ("inf", "nan(...)", hexadecimal "0x1.8p3",
// decimal with exponent; leading white space and a sign), rounded to the
// nearest double and then to single precision. *endptr, when given, gets
// the end of the number, or str when there is none (the value is then 0).
float strtof(const char* str, char** endptr);

// Reads an unsigned number as strtoul does with a 64-bit unsigned long, on
// every platform: leading white space, a sign (a minus negates modulo 2^64),
// a "0x" prefix in base 16 (and base 0, which also takes a leading 0 as
// octal), the digits of the base (2 to 36); the largest value on overflow.
std::uint64_t strtoul(const char* str, char** endptr, int base);

// Reads hexadecimal byte pairs, least significant byte first: "3412" gives
// 0x1234. l == 0 means "up to the terminator"; an odd length gives 0. Each
// pair is converted as strtoul in base 16 would convert it.
std::uint32_t hconv(const char* s, std::uint16_t l);

// Value of each character as a hexadecimal digit, -1 for any other. A table,
// not comparisons: listing digits and letters alternate at random, and a
// branch per character would be mispredicted half the time.
inline constexpr std::array<std::int8_t, 256> kHexDigitValue = [] {
    std::array<std::int8_t, 256> v{};
    for (auto& x : v) x = -1;
    for (int d = 0; d < 10; ++d) v['0' + d] = static_cast<std::int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        v['a' + d] = static_cast<std::int8_t>(10 + d);
        v['A' + d] = static_cast<std::int8_t>(10 + d);
    }
    return v;
}();
// One pair as strtoul in base 16 reads it, for pairs other than two digits.
std::uint32_t hex_pair_by_strtoul(char c1, char c2);

// hconv(s, 2), inline for the bytes of a listing line: two hexadecimal
// digits are read directly, any other pair as strtoul reads it.
inline std::uint32_t hconv_pair(const char* s) {
    const std::int8_t hi = kHexDigitValue[static_cast<unsigned char>(s[0])];
    const std::int8_t lo = kHexDigitValue[static_cast<unsigned char>(s[1])];
    if ((hi | lo) >= 0) return static_cast<std::uint32_t>(hi * 16 + lo);
    return hex_pair_by_strtoul(s[0], s[1]);
}

// Bounded formatting with the C99 result: the length of the whole text,
// whatever fitted; a buffer of nonzero size is always terminated. Formats in
// the "C" locale: the project's own conversions, not the C runtime's
// (util/format.cpp), so the text is the same under any host locale and on
// every platform. Serves what the library formats: %d, %u, %x, %X, %s and
// %f (double) with the flags '-' and '0', a width and a precision, and
// "%%"; any other conversion gives -1.
int c99_vsnprintf(char* outBuf, std::size_t size, const char* format, std::va_list ap);
int c99_snprintf(char* outBuf, std::size_t size, const char* format, ...) MVPROT_PRINTF_FORMAT(3, 4);

// Formats a decoder message into this thread's 256-byte message buffer and
// returns it; the text stays valid until the next call on the same thread.
const char* shit(const char* format, ...) MVPROT_PRINTF_FORMAT(1, 2);

// UTC conversions on 64-bit seconds since 1970-01-01 00:00:00. The device's
// clock reading is taken as UTC: no time zone, no daylight saving.
// Both rest on the civil-date arithmetic of civil_date.h, not on the C
// runtime, whose range differs from platform to platform.
// gmtime writes into *out and returns it, or null when the year does not fit
// into the record's int. mkgmtime normalises *tm in place (31 February
// becomes 3 March) and returns -1 for a time it cannot represent, leaving
// *tm as it was.
std::tm* gmtime(const std::int64_t* t, std::tm* out);
std::int64_t mkgmtime(std::tm* tm);

}  // namespace mvprot
