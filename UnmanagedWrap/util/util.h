// Text, number and time helpers shared by the decoder and the report
// formatters. They live in namespace mvprot so that strsep, strtof and
// gmtime do not collide with the C library's functions of the same names.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <ctime>

#include <locale.h>

namespace mvprot {

// Splits off the next field of *stringp at the first character in delim,
// writing a terminator over that separator. Returns the field's start, or
// null once the text is used up. Two separators in a row give an empty field.
char* strsep(char** stringp, const char* delim);

// The "C" locale. Dump numbers are read and messages formatted in it, with
// "." as the decimal point, whatever locale the host process has set.
locale_t c_locale();

// Reads a decimal number with strtod in the "C" locale and rounds it to
// single precision.
float strtof(const char* str, char** endptr);

// Reads hexadecimal byte pairs, least significant byte first: "3412" gives
// 0x1234. l == 0 means "up to the terminator"; an odd length gives 0. Each
// pair is converted as strtoul in base 16 would convert it.
std::uint32_t hconv(const char* s, std::uint16_t l);

// Value of each character as a hexadecimal digit, -1 for any other. A table,
// not comparisons: listing digits and letters alternate at random, and a
// branch per character would be mispredicted half the time.
inline constexpr std::array<signed char, 256> kHexDigitValue = [] {
    std::array<signed char, 256> v{};
    for (auto& x : v) x = -1;
    for (int d = 0; d < 10; ++d) v['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
        v['a' + d] = static_cast<signed char>(10 + d);
        v['A' + d] = static_cast<signed char>(10 + d);
    }
    return v;
}();
// One pair as strtoul in base 16 reads it, for pairs other than two digits.
std::uint32_t hex_pair_by_strtoul(char c1, char c2);

// hconv(s, 2), inline for the bytes of a listing line: two hexadecimal
// digits are read directly, any other pair as strtoul reads it.
inline std::uint32_t hconv_pair(const char* s) {
    const int hi = kHexDigitValue[static_cast<unsigned char>(s[0])];
    const int lo = kHexDigitValue[static_cast<unsigned char>(s[1])];
    if ((hi | lo) >= 0) return static_cast<std::uint32_t>(hi * 16 + lo);
    return hex_pair_by_strtoul(s[0], s[1]);
}

// Bounded formatting with the C99 result: the length of the whole text,
// whatever fitted; a buffer of nonzero size is always terminated. Formats in
// the "C" locale.
int c99_vsnprintf(char* outBuf, std::size_t size, const char* format, std::va_list ap);
int c99_snprintf(char* outBuf, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Formats a decoder message into this thread's 256-byte message buffer and
// returns it; the text stays valid until the next call on the same thread.
const char* shit(const char* format, ...) __attribute__((format(printf, 1, 2)));

// UTC conversions on 64-bit seconds since 1970-01-01 00:00:00. The device's
// clock reading is taken as UTC: no time zone, no daylight saving.
// gmtime writes into *out and returns it, or null when the time cannot be
// broken down. _mkgmtime normalises *tm in place (31 February becomes
// 3 March) and returns -1 for a time it cannot represent.
std::tm* gmtime(const std::int64_t* t, std::tm* out);
std::int64_t _mkgmtime(std::tm* tm);

}  // namespace mvprot
