// The shortest decimals of the export formats: rates and counts per minute
// written with as many digits as reading them back needs, and no more.
#include <charconv>

#include "formats/formats.h"

namespace mvprot::formats {

char* put_shortest(char* p, float v) {
    // Fixed notation is the shortest text that reads back as v among the
    // texts without an exponent; a dose rate never needs more than 47.
    const auto r = std::to_chars(p, p + kMaxNumberChars, v, std::chars_format::fixed);
    if (r.ec == std::errc()) return r.ptr;
    return std::to_chars(p, p + kMaxNumberChars, v).ptr;
}

char* put_shortest(char* p, double v) {
    const auto r = std::to_chars(p, p + kMaxNumberChars, v, std::chars_format::fixed);
    if (r.ec == std::errc()) return r.ptr;
    // Beyond 10^40 or below 10^-40 only the exponent form is short enough.
    return std::to_chars(p, p + kMaxNumberChars, v).ptr;
}

}  // namespace mvprot::formats
