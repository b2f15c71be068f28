// The dump's numbers, read by the project's own code in the rules of the C
// library's "C" locale, so that every platform reads a dump alike: the
// firmware version (decimal, through double, rounded to single precision),
// serial numbers (decimal) and sizes, addresses and header fields
// (hexadecimal) as a 64-bit strtoul reads them. No host locale and no C
// runtime enters: runtimes differ in what they accept ("+nan", "inf",
// "0x7a") and in the width of unsigned long.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "util.h"

namespace mvprot {

namespace {

// White space of the "C" locale: blank, \t, \n, \v, \f, \r.
constexpr bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Value of c as a digit of any base up to 36 ("0"-"9", "a"-"z" either case),
// 36 for every other character.
constexpr int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 36;
}

// s starts with word (lower case), in either case.
bool starts_with_word(const char* s, const char* word) {
    for (; *word != '\0'; ++s, ++word) {
        const char c = (*s >= 'A' && *s <= 'Z') ? static_cast<char>(*s - 'A' + 'a') : *s;
        if (c != *word) return false;
    }
    return true;
}

// The quiet NaN that "nan(n-char-sequence)" gives: the sequence, read as an
// unsigned number in the C rules of base 0, fills the 51 payload bits below
// the quiet bit when it is a number through to its end.
double nan_with_payload(const char* chars, const char* close) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    const std::uint64_t payload = mvprot::strtoul(chars, &end, 0);
    if (end != close) return nan;
    auto bits = std::bit_cast<std::uint64_t>(nan);
    bits = (bits & ~((std::uint64_t{1} << 51) - 1)) | (payload & ((std::uint64_t{1} << 51) - 1));
    return std::bit_cast<double>(bits);
}

// Where the first nonzero digit of the number at p stands: lead is the
// count of digits before the point from that digit on, or minus the count
// of zeros after the point before it. Returns the end of the digits (the
// exponent's marker, or end).
const char* lead_of(const char* p, const char* end, char marker, long long* lead) {
    bool point = false;
    bool nonzero = false;
    for (; p < end; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        if ((*p | 0x20) == marker) break;
        if (nonzero) {
            if (!point) ++*lead;
        } else if (*p != '0') {
            nonzero = true;
            *lead = point ? *lead : 1;
        } else if (point) {
            --*lead;
        }
    }
    return p;
}

// The decimal exponent after the marker at p (0 when p is end), its
// magnitude held below 10^10.
long long exponent_after(const char* p, const char* end) {
    if (p >= end) return 0;
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long exponent = 0;
    for (; p < end && is_decimal_digit(*p); ++p)
        if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
    return negative ? -exponent : exponent;
}

// For a number that std::from_chars found beyond the range of double: true
// when it is too large (then infinity), false when too small (then zero).
// Decides by the position of the first nonzero digit and the exponent.
bool beyond_the_largest(const char* p, const char* end, bool hex) {
    long long lead = 0;
    p = lead_of(p, end, hex ? 'p' : 'e', &lead);
    return (hex ? 4 * lead : lead) + exponent_after(p, end) > 0;
}

// End of the digits at p (at least one, in the number or its fraction)
// as strtod takes them: digits of the base with at most one point, then an
// exponent ("e" for decimal, "p" for hexadecimal numbers) only when at least
// one decimal digit follows it, after an optional sign.
const char* number_end(const char* p, bool hex) {
    const auto digit = [hex](char c) {
        return hex ? kHexDigitValue[static_cast<unsigned char>(c)] >= 0 : is_decimal_digit(c);
    };
    while (digit(*p)) ++p;
    if (*p == '.') {
        ++p;
        while (digit(*p)) ++p;
    }
    if ((*p | 0x20) == (hex ? 'p' : 'e')) {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (is_decimal_digit(*q)) {
            while (is_decimal_digit(*q)) ++q;
            p = q;
        }
    }
    return p;
}

// Reads the number at p (sign already taken) as strtod does in the "C"
// locale: an infinity, a NaN, a hexadecimal or a decimal number, rounded
// once to the nearest double. Returns its end, or null when p starts none.
const char* read_double(const char* p, double* value) {
    if (starts_with_word(p, "inf")) {
        *value = std::numeric_limits<double>::infinity();
        return starts_with_word(p + 3, "inity") ? p + 8 : p + 3;
    }
    if (starts_with_word(p, "nan")) {
        *value = std::numeric_limits<double>::quiet_NaN();
        if (p[3] != '(') return p + 3;
        const char* q = p + 4;
        while (digit_value(*q) < 36 || *q == '_') ++q;
        if (*q != ')') return p + 3;
        *value = nan_with_payload(p + 4, q);
        return q + 1;
    }
    const auto hex_digit = [](char c) { return kHexDigitValue[static_cast<unsigned char>(c)] >= 0; };
    bool hex = false;
    const char* digits = p;
    if (p[0] == '0' && (p[1] | 0x20) == 'x') {
        if (hex_digit(p[2]) || (p[2] == '.' && hex_digit(p[3]))) {
            hex = true;
            digits = p + 2;
        } else {
            *value = 0.0;  // "0x" without a digit: the number is the "0"
            return p + 1;
        }
    } else if (!is_decimal_digit(p[0]) && !(p[0] == '.' && is_decimal_digit(p[1]))) {
        return nullptr;
    }
    // The extent of the number is found here, by strtod's rules, and only
    // that text is handed to from_chars for its correctly rounded value.
    const char* const end = number_end(digits, hex);
    const auto r = std::from_chars(digits, end, *value, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        *value = beyond_the_largest(digits, end, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return end;
}

}  // namespace

float strtof(const char* str, char** endptr) {
    // Through double first: the firmware version is the double result of the
    // decimal text rounded once more, to single precision.
    const char* p = str;
    while (is_c_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    double value = 0.0;
    const char* end = read_double(p, &value);
    if (end == nullptr) {
        value = 0.0;
        end = str;
    } else if (negative) {
        value = -value;
    }
    if (endptr != nullptr) *endptr = const_cast<char*>(end);
    return static_cast<float>(value);
}

std::uint64_t strtoul(const char* str, char** endptr, int base) {
    const char* p = str;
    while (is_c_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const bool prefix = p[0] == '0' && (p[1] | 0x20) == 'x';
    if (base == 0) base = prefix ? 16 : p[0] == '0' ? 8 : 10;
    const char* const before_prefix = p;
    if (base == 16 && prefix) p += 2;

    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    bool overflow = false;
    const char* const first_digit = p;
    for (int d = digit_value(*p); d < base; d = digit_value(*++p)) {
        const auto b = static_cast<std::uint64_t>(base);
        if (value > (kMax - static_cast<std::uint64_t>(d)) / b) overflow = true;
        value = value * b + static_cast<std::uint64_t>(d);
    }
    if (p == first_digit) {
        // No digit: nothing read, except the "0" of a "0x" without digits.
        if (endptr != nullptr) *endptr = const_cast<char*>(p != before_prefix ? before_prefix + 1 : str);
        return 0;
    }
    if (endptr != nullptr) *endptr = const_cast<char*>(p);
    if (overflow) return kMax;
    return negative ? std::uint64_t{0} - value : value;
}

std::uint32_t hex_pair_by_strtoul(char c1, char c2) {
    // Any pair other than two digits (" a", "+a", "-1", a digit and a
    // terminator, ...) converts as strtoul in base 16 reads it.
    const char pair[3] = {c1, c2, '\0'};
    return static_cast<std::uint32_t>(mvprot::strtoul(pair, nullptr, 16));
}

std::uint32_t hconv(const char* s, std::uint16_t l) {
    std::size_t len = l;
    if (len == 0) len = std::strlen(s);
    if (len % 2 != 0) return 0;
    std::uint32_t value = 0;
    while (len != 0) {
        value = hconv_pair(s + len - 2) | (value << 8);
        len -= 2;
    }
    return value;
}

}  // namespace mvprot
