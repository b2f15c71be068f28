#include <cstdlib>
#include <cstring>

#include "util.h"

namespace mvprot {

float strtof(const char* str, char** endptr) {
    // Through double first: the firmware version is the double result of the
    // decimal text rounded once to single precision. A host that set a locale
    // with a decimal comma would otherwise read "7.10" as 7.
    return static_cast<float>(::strtod_l(str, endptr, c_locale()));
}

namespace {

// Value of each character as a hexadecimal digit, or -1. A table, not
// comparisons: listing digits and letters alternate at random, and a branch
// per character would be mispredicted half the time.
struct HexDigits {
    signed char value[256];
    constexpr HexDigits() : value{} {
        for (int c = 0; c < 256; ++c) value[c] = -1;
        for (int d = 0; d < 10; ++d) value['0' + d] = static_cast<signed char>(d);
        for (int d = 0; d < 6; ++d) {
            value['a' + d] = static_cast<signed char>(10 + d);
            value['A' + d] = static_cast<signed char>(10 + d);
        }
    }
};
constexpr HexDigits kHex;

int hex_digit(char c) { return kHex.value[static_cast<unsigned char>(c)]; }

// One pair of characters as strtoul in base 16 reads it. Two hexadecimal
// digits, by far the most common pair of a listing, are read directly; any
// other pair (" a", "+a", "-1", a digit and a terminator, ...) goes through
// strtoul itself, so its value is the C library's.
std::uint32_t hex_pair(char c1, char c2) {
    const int hi = hex_digit(c1);
    const int lo = hex_digit(c2);
    if ((hi | lo) >= 0) return static_cast<std::uint32_t>(hi * 16 + lo);
    const char pair[3] = {c1, c2, '\0'};
    return static_cast<std::uint32_t>(std::strtoul(pair, nullptr, 16));
}

}  // namespace

std::uint32_t hconv(const char* s, std::uint16_t l) {
    std::size_t len = l;
    if (len == 0) len = std::strlen(s);
    if (len % 2 != 0) return 0;
    std::uint32_t value = 0;
    while (len != 0) {
        value = hex_pair(s[len - 2], s[len - 1]) | (value << 8);
        len -= 2;
    }
    return value;
}

}  // namespace mvprot
