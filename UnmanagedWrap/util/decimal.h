// Decimal text of report numbers without the C library's formatted
// printing: the same characters that "%u", "%llu", "%7u", "%7llu", "%f" and
// "%11.6f" give in the "C" locale, written straight into a buffer. Each
// writer returns the end of what it wrote and writes no terminator.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace mvprot::dec {

// "00", "01", ... "99".
extern const char kDigitPairs[200];

// Number of decimal digits of v (1 for 0).
inline int count_digits(std::uint64_t v) {
    // 10^t, but 0 for t = 0 so that 0 and 1 both count one digit.
    static constexpr std::uint64_t kPow10[20] = {0ull,
                                                 10ull,
                                                 100ull,
                                                 1000ull,
                                                 10000ull,
                                                 100000ull,
                                                 1000000ull,
                                                 10000000ull,
                                                 100000000ull,
                                                 1000000000ull,
                                                 10000000000ull,
                                                 100000000000ull,
                                                 1000000000000ull,
                                                 10000000000000ull,
                                                 100000000000000ull,
                                                 1000000000000000ull,
                                                 10000000000000000ull,
                                                 100000000000000000ull,
                                                 1000000000000000000ull,
                                                 10000000000000000000ull};
    // 1233 / 4096 is just above log10(2): t is the digit count or one less.
    const int t = ((64 - __builtin_clzll(v | 1)) * 1233) >> 12;
    return t + 1 - (v < kPow10[t] ? 1 : 0);
}

// Writes the digits of v so that they end just before end, two at a time;
// in 32-bit arithmetic once the rest fits, as almost every count does.
inline void put_digits_before(char* end, std::uint64_t v) {
    while (v > 0xFFFFFFFFu) {
        const std::uint64_t q = v / 100;
        const auto r = static_cast<unsigned>(v - q * 100);
        v = q;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * r, 2);
    }
    auto w = static_cast<std::uint32_t>(v);
    while (w >= 100) {
        const std::uint32_t q = w / 100;
        const std::uint32_t r = w - q * 100;
        w = q;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * r, 2);
    }
    if (w >= 10) {
        std::memcpy(end - 2, kDigitPairs + 2 * w, 2);
    } else {
        end[-1] = static_cast<char>('0' + w);
    }
}

// Two digits with a leading zero, for 0 to 99.
inline char* put_2digits(char* p, unsigned v) {
    std::memcpy(p, kDigitPairs + 2 * v, 2);
    return p + 2;
}

// "%llu" / "%u".
inline char* put_u64(char* p, std::uint64_t v) {
    const int n = count_digits(v);
    put_digits_before(p + n, v);
    return p + n;
}

// "%7llu" / "%7u" and other widths up to 8: right-aligned with blanks; a
// number with more digits than the width widens the text. The padding is
// stored as one block of 8 blanks, so the 8 bytes at p must be writable
// (they are, in the line buffers) even where the text is shorter.
inline char* put_u64_width(char* p, std::uint64_t v, int width) {
    const int n = count_digits(v);
    if (n < width) {
        std::memcpy(p, "        ", 8);
        p += width - n;
    }
    put_digits_before(p + n, v);
    return p + n;
}

// Longest text of put_fixed6 without padding: the largest finite float has
// 39 integer digits; with sign, point and six decimals 47 characters.
inline constexpr int kFixed6MaxChars = 47;

// "%*.6f" of the single-precision value widened to double, with the given
// width up to 16 (0 for "%f"): exact decimal value rounded to six decimals,
// ties to even, as the C library prints it. Returns null, writing nothing,
// for an infinity or a NaN, whose text the caller takes from the C library.
// Padding is stored as one block of 16 blanks: the 16 bytes at p must be
// writable.
char* put_fixed6_general(char* p, float value, int width);

// The common case inline: positive values from 2^-44 to below 2^23, the
// range of dose rates, whose millionths fit into 64 bits.
inline char* put_fixed6(char* p, float value, int width) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = bits >> 23;  // with the sign: negative values go the general way
    if (biased - 106u > 43u) return put_fixed6_general(p, value, width);
    // value = m / 2^s exactly, s from 1 to 44; millionths = m x 10^6 / 2^s
    // rounded to the nearest, a tie to the even neighbour.
    const std::uint64_t scaled = std::uint64_t{(bits & 0x7FFFFFu) | 0x800000u} * 1000000u;
    const std::uint32_t s = 150u - biased;
    std::uint64_t millionths = scaled >> s;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
    const std::uint64_t whole = millionths / 1000000u;
    const auto decimals = static_cast<std::uint32_t>(millionths - whole * 1000000u);
    const int digits = count_digits(whole);
    if (digits + 7 < width) {
        std::memcpy(p, "                ", 16);
        p += width - (digits + 7);
    }
    put_digits_before(p + digits, whole);
    p += digits;
    *p++ = '.';
    const std::uint32_t high = decimals / 10000u;
    const std::uint32_t low = decimals - high * 10000u;
    p = put_2digits(p, high);
    p = put_2digits(p, low / 100u);
    return put_2digits(p, low % 100u);
}

}  // namespace mvprot::dec
