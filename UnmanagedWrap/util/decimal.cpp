#include "decimal.h"

#include <bit>

namespace mvprot::dec {

const char kDigitPairs[200] = {
    '0', '0', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', '0', '6', '0', '7', '0', '8', '0', '9', '1', '0', '1',
    '1', '1', '2', '1', '3', '1', '4', '1', '5', '1', '6', '1', '7', '1', '8', '1', '9', '2', '0', '2', '1', '2', '2',
    '2', '3', '2', '4', '2', '5', '2', '6', '2', '7', '2', '8', '2', '9', '3', '0', '3', '1', '3', '2', '3', '3', '3',
    '4', '3', '5', '3', '6', '3', '7', '3', '8', '3', '9', '4', '0', '4', '1', '4', '2', '4', '3', '4', '4', '4', '5',
    '4', '6', '4', '7', '4', '8', '4', '9', '5', '0', '5', '1', '5', '2', '5', '3', '5', '4', '5', '5', '5', '6', '5',
    '7', '5', '8', '5', '9', '6', '0', '6', '1', '6', '2', '6', '3', '6', '4', '6', '5', '6', '6', '6', '7', '6', '8',
    '6', '9', '7', '0', '7', '1', '7', '2', '7', '3', '7', '4', '7', '5', '7', '6', '7', '7', '7', '8', '7', '9', '8',
    '0', '8', '1', '8', '2', '8', '3', '8', '4', '8', '5', '8', '6', '8', '7', '8', '8', '8', '9', '9', '0', '9', '1',
    '9', '2', '9', '3', '9', '4', '9', '5', '9', '6', '9', '7', '9', '8', '9', '9',
};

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

char* pad_to(char* p, int length, int width) {
    if (length >= width) return p;
    std::memcpy(p, "                ", 16);
    return p + (width - length);
}

}  // namespace

char* put_fixed6_general(char* p, float value, int width) {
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
        p = pad_to(p, length, width);
        std::memcpy(p, start, static_cast<std::size_t>(length));
        return p + length;
    }

    // Millionths: m x 10^6 / 2^s, below 2^44 before the shift, rounded to the
    // nearest, a tie to the even neighbour. From s = 45 on the exact value is
    // below half a millionth: 0.000000.
    const std::uint64_t scaled = std::uint64_t{m} * 1000000u;
    const unsigned s = static_cast<unsigned>(-e);
    std::uint64_t millionths = 0;
    if (s < 45) {
        millionths = scaled >> s;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
        const std::uint64_t half = std::uint64_t{1} << (s - 1);
        if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
    }
    const std::uint64_t whole = millionths / 1000000u;
    const auto decimals = static_cast<unsigned>(millionths % 1000000u);
    const int digits = count_digits(whole);
    p = pad_to(p, digits + 7 + (negative ? 1 : 0), width);
    if (negative) *p++ = '-';
    put_digits_before(p + digits, whole);
    p += digits;
    *p++ = '.';
    p = put_2digits(p, decimals / 10000u);
    p = put_2digits(p, (decimals / 100u) % 100u);
    return put_2digits(p, decimals % 100u);
}

}  // namespace mvprot::dec
