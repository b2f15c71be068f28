#include "decimal.h"

#include <bit>

namespace mvprot::dec {

namespace {

// The digits of m x 2^e (m below 2^24, e from 0 to 104: below 2^128, at
// most 39 digits), ending before end; returns their start. The value is held
// in 32-bit limbs and divided by 10^9 in turn, nine digits at a time: no
// 128-bit integer type is needed, which not every compiler has.
char* put_whole_before(char* end, std::uint32_t m, int e) {
    std::uint32_t limb[5] = {};  // least significant first
    const std::uint64_t shifted = std::uint64_t{m} << (e % 32);
    limb[e / 32] = static_cast<std::uint32_t>(shifted);
    limb[e / 32 + 1] = static_cast<std::uint32_t>(shifted >> 32);
    std::size_t used = 5;
    while (used > 1 && limb[used - 1] == 0) --used;
    for (;;) {
        std::uint64_t rest = 0;
        for (std::size_t i = used; i-- > 0;) {
            rest = (rest << 32) | limb[i];
            limb[i] = static_cast<std::uint32_t>(rest / 1000000000u);
            rest %= 1000000000u;
        }
        while (used > 1 && limb[used - 1] == 0) --used;
        if (used == 1 && limb[0] == 0) {
            // The leading group: its digits without leading zeros.
            put_digits_before(end, rest);
            return end - count_digits(rest);
        }
        char* const group = end - 9;
        std::memset(group, '0', 9);
        put_digits_before(end, rest);
        end = group;
    }
}

}  // namespace

char* put_fixed6_general_at(char* p, float value, int width) {
    TextWriter w(p, kFixed6MaxChars);
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const unsigned biased = (bits >> 23) & 0xFFu;
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    if (biased == 0xFF) return nullptr;

    // value = m x 2^e exactly, m below 2^24.
    const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000u;
    const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;

    if (e >= 0) {
        // A whole number, below 2^128: its digits and ".000000".
        char text[kFixed6MaxChars];
        char* const end = text + sizeof text;
        std::memcpy(end - 7, ".000000", 7);
        char* start = put_whole_before(end - 7, m, e);
        if (negative) *--start = '-';
        const int length = static_cast<int>(end - start);
        pad_to_width(w, length, width);
        w.put(start, static_cast<std::size_t>(length));
        return w.pos();
    }

    // From s = 45 on the exact value is below half a millionth: 0.000000.
    const auto s = static_cast<unsigned>(-e);
    put_millionths(w, s < 45 ? round_millionths(m, s) : 0, negative, width);
    return w.pos();
}

}  // namespace mvprot::dec
