// Decimal text of report numbers without the C library's formatted
// printing: the same characters that "%u", "%llu", "%7u", "%7llu", "%f" and
// "%11.6f" give in the "C" locale, written through a TextWriter. No writer
// stores a terminator; each states its reach, the bytes it may touch from
// the writer's position (the test build checks it).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "text_writer.h"

namespace mvprot::dec {

// "00", "01", ... "99": the two digits of n at 2 x n.
inline constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
static_assert(sizeof kDigitPairs == 201);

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
    const int t = ((64 - std::countl_zero(v | 1)) * 1233) >> 12;
    return t + 1 - (v < kPow10[t] ? 1 : 0);
}

// The count_digits(v) digits of v, ending just before end, two at a time;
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

// Two digits with a leading zero, for 0 to 99, at p and p + 1.
inline void put_2digits_at(char* p, unsigned v) { std::memcpy(p, kDigitPairs + 2 * v, 2); }

// "%02u" for 0 to 99. Reach 2.
inline void put_2digits(TextWriter& w, unsigned v) {
    put_2digits_at(w.reserve(2), v);
    w.advance(2);
}

// "%llu" / "%u". Reach: the digits, at most 20.
inline void put_u64(TextWriter& w, std::uint64_t v) {
    const auto n = static_cast<std::size_t>(count_digits(v));
    put_digits_before(w.reserve(n) + n, v);
    w.advance(n);
}

// "%7llu" / "%7u" and other widths up to 8: right-aligned with blanks; a
// number with more digits than the width widens the text. The padding is
// stored as one block of 8 blanks. Reach: 8, or the digits when there are
// more.
inline void put_u64_width(TextWriter& w, std::uint64_t v, int width) {
    const int n = count_digits(v);
    auto length = static_cast<std::size_t>(n);
    if (n < width) {
        std::memcpy(w.reserve(8), "        ", 8);
        length = static_cast<std::size_t>(width);
    }
    put_digits_before(w.reserve(length) + length, v);
    w.advance(length);
}

// Longest text of put_fixed6 without padding: the largest finite float has
// 39 integer digits; with sign, point and six decimals 47 characters.
inline constexpr int kFixed6MaxChars = 47;
inline constexpr int kFixed6MaxWidth = 16;

// The blanks in front of a text of the given length in a field of the given
// width (up to 16), stored as one block of 16. Reach 16 when there are any.
inline void pad_to_width(TextWriter& w, int length, int width) {
    if (length >= width) return;
    std::memcpy(w.reserve(kFixed6MaxWidth), "                ", kFixed6MaxWidth);
    w.advance(static_cast<std::size_t>(width - length));
}

// m / 2^s in millionths, rounded to the nearest, a tie to the even
// neighbour: the rounding of "%f". For s from 1 to 63 and m x 10^6 below
// 2^64 (m below 2^44).
inline std::uint64_t round_millionths(std::uint64_t m, unsigned s) {
    const std::uint64_t scaled = m * 1000000u;
    std::uint64_t millionths = scaled >> s;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
    return millionths;
}

// A number of millionths as "%*.6f" prints it, with a sign when negative
// and blanks up to the width (at most 16). Reach: 16 when padded, else the
// text, at most 28 characters (20 integer digits, sign, point, 6 decimals).
inline void put_millionths(TextWriter& w, std::uint64_t millionths, bool negative, int width) {
    const std::uint64_t whole = millionths / 1000000u;
    const auto decimals = static_cast<std::uint32_t>(millionths - whole * 1000000u);
    const int digits = count_digits(whole);
    pad_to_width(w, digits + 7 + (negative ? 1 : 0), width);
    if (negative) w.put('-');
    const std::size_t n = static_cast<std::size_t>(digits) + 7;
    char* p = w.reserve(n);
    put_digits_before(p + digits, whole);
    p += digits;
    *p++ = '.';
    const std::uint32_t high = decimals / 10000u;
    const std::uint32_t low = decimals - high * 10000u;
    put_2digits_at(p, high);
    put_2digits_at(p + 2, low / 100u);
    put_2digits_at(p + 4, low % 100u);
    w.advance(n);
}

// "%*.6f" of the single-precision value widened to double, with the given
// width up to 16 (0 for "%f"): exact decimal value rounded to six decimals,
// ties to even, as the C library prints it. Returns false, writing nothing,
// for an infinity or a NaN, whose text the caller takes from the C library.
// Reach: 16 when padded, else the text, at most kFixed6MaxChars.
//
// Every value, at p, with a reach of kFixed6MaxChars; returns the end of the
// text, or null for an infinity or a NaN. Out of line and on a plain
// pointer, so that the writer of the inline path stays in registers.
char* put_fixed6_general_at(char* p, float value, int width);

inline bool put_fixed6_general(TextWriter& w, float value, int width) {
    char* const p = w.reserve(kFixed6MaxChars);
    char* const end = put_fixed6_general_at(p, value, width);
    if (end == nullptr) return false;
    w.advance(static_cast<std::size_t>(end - p));
    return true;
}

// The common case inline: positive values from 2^-44 to below 2^23, the
// range of dose rates, whose millionths fit into 64 bits.
inline bool put_fixed6(TextWriter& w, float value, int width) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = bits >> 23;  // with the sign: negative values go the general way
    if (biased - 106u > 43u) return put_fixed6_general(w, value, width);
    // value = m / 2^s exactly, s from 1 to 44.
    const std::uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
    put_millionths(w, round_millionths(m, 150u - biased), false, width);
    return true;
}

}  // namespace mvprot::dec
