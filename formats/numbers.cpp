// The shortest decimals of the export formats: rates and counts per minute
// written with as few significant digits as reading them back needs, and
// without an exponent, so that every reader of CSV and JSON takes them.
#include <algorithm>
#include <charconv>
#include <string_view>

#include "mvprot/formats.h"

namespace mvprot::formats {

namespace {

// The digits d1 d2 ... dn of d1.d2...dn × 10^exponent in fixed notation:
// zeros where the digits end before the point, "0.000" before them when
// the exponent is negative.
char* lay_out(char* p, std::string_view digits, int exponent) {
    if (exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > exponent; --i) *p++ = '0';
        return std::copy(digits.begin(), digits.end(), p);
    }
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    for (std::size_t i = 0; i < whole; ++i) *p++ = i < digits.size() ? digits[i] : '0';
    if (digits.size() > whole) {
        *p++ = '.';
        p = std::copy(digits.begin() + static_cast<std::ptrdiff_t>(whole), digits.end(), p);
    }
    return p;
}

// The shortest digits that read back as v (std::to_chars picks them), laid
// out in fixed notation: "1.0737418e+09" is written 1073741800, "1e-05"
// 0.00001. Fixed notation of the value itself (to_chars with fixed) would
// write every digit of a large value's integer part, 1073741824, more
// significant digits than the float holds. Where the layout would not fit
// (doubles beyond about 10^60 or below 10^-60), the exponent form stays.
template <class F>
char* put_shortest_digits(char* p, F v) {
    char sci[kMaxNumberChars];
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const std::string_view text(sci, static_cast<std::size_t>(r.ptr - sci));
    const bool negative = text.front() == '-';
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    int exponent = 0;
    const std::string_view power = text.substr(e + 1);
    std::from_chars(power.data() + (power.front() == '+' ? 1 : 0), power.data() + power.size(), exponent);
    char digits[kMaxNumberChars];
    char* end = digits;
    for (const char c : mantissa)
        if (c != '.') *end++ = c;
    const auto n = static_cast<std::size_t>(end - digits);
    const std::size_t length =
        (negative ? 1 : 0) + (exponent >= 0 ? std::max(static_cast<std::size_t>(exponent) + 1, n) + 1
                                            : 2 + static_cast<std::size_t>(-exponent) + n);
    if (length > kMaxNumberChars) return std::copy(text.begin(), text.end(), p);
    if (negative) *p++ = '-';
    return lay_out(p, std::string_view(digits, n), exponent);
}

}  // namespace

char* put_shortest(char* p, float v) { return put_shortest_digits(p, v); }

char* put_shortest(char* p, double v) { return put_shortest_digits(p, v); }

}  // namespace mvprot::formats
