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

std::uint32_t hex_pair_by_strtoul(char c1, char c2) {
    // Any pair other than two digits (" a", "+a", "-1", a digit and a
    // terminator, ...) converts the way the C library reads it.
    const char pair[3] = {c1, c2, '\0'};
    return static_cast<std::uint32_t>(std::strtoul(pair, nullptr, 16));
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
