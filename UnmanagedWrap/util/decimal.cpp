#include "decimal.h"

#include <bit>

namespace mvprot::dec {

namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kTen19 = 10000000000000000000ull;

// The digits of a value below 2^128, at most 39 of them, ending before end;
// returns their start.
char* put_u128_before(char* end, u128 v) {
    if (v <= ~std::uint64_t{0}) {
        const auto low = static_cast<std::uint64_t>(v);
        const int n = count_digits(low);
        put_digits_before(end, low);
        return end - n;
    }
    // Below 2^128 < 10^39: the lowest 19 digits with leading zeros, then the rest.
    const auto low = static_cast<std::uint64_t>(v % kTen19);
    v /= kTen19;
    char* p = end - 19;
    std::memset(p, '0', 19);
    put_digits_before(end, low);
    return put_u128_before(p, v);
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
        char* start = put_u128_before(end - 7, u128{m} << e);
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
