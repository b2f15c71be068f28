#include "hex_pairs.h"

#include <bit>
#include <cstring>

#include "util.h"

#ifdef MVPROT_HEX_PAIRS_SSE2
#include <emmintrin.h>
#endif

namespace mvprot {

namespace {

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The eight characters at s as a word, the first character in the lowest
// byte, on either byte order.
std::uint64_t load_le64(const char* s) {
    std::uint64_t x = 0;
    std::memcpy(&x, s, 8);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int k = 0; k < 8; ++k) r |= ((x >> (8 * k)) & 0xFF) << (8 * (7 - k));
        x = r;
    }
    return x;
}

// The high bit of each byte of x (all below 0x80) set where the byte lies
// in [lo, hi]: adding 0x80 - lo sets it from lo on, adding 0x7F - hi from
// hi + 1 on, and no sum carries into the next byte.
constexpr std::uint64_t bytes_in_range(std::uint64_t x, unsigned lo, unsigned hi) {
    const std::uint64_t from_lo = x + kEachByte * (0x80u - lo);
    const std::uint64_t above_hi = x + kEachByte * (0x7Fu - hi);
    return from_lo & ~above_hi & kHighBits;
}

// Four pairs: the eight characters of x as four bytes, the first pair in
// the lowest byte; false unless all eight are hexadecimal digits.
bool four_pairs(std::uint64_t x, std::uint32_t* bytes) {
    if ((x & kHighBits) != 0) return false;
    const std::uint64_t digit = bytes_in_range(x, '0', '9');
    const std::uint64_t letter = bytes_in_range(x | kEachByte * 0x20u, 'a', 'f');
    if ((digit | letter) != kHighBits) return false;
    // '0'..'9' and 'a'..'f' / 'A'..'F' keep their value, less 9 for the
    // letters, in their low four bits.
    const std::uint64_t nibbles = (x & kEachByte * 0x0Fu) + (letter >> 7) * 9;
    // Each 16-bit lane: the first character's nibble high, the second's low.
    constexpr std::uint64_t kLaneLow = 0x000F000F000F000Full;
    std::uint64_t v = ((nibbles & kLaneLow) << 4) | ((nibbles >> 8) & kLaneLow);
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    v = (v | (v >> 16)) & 0x00000000FFFFFFFFull;
    *bytes = static_cast<std::uint32_t>(v);
    return true;
}

// The four bytes of v at out, the lowest first, on either byte order.
void store_le32(std::uint8_t* out, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, 4);
    } else {
        for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

}  // namespace

bool hex_pairs_swar(const char* s, std::size_t pairs, std::uint8_t* out) {
    for (std::size_t k = 0; k < pairs; k += 4) {
        std::uint32_t bytes = 0;
        if (!four_pairs(load_le64(s + 2 * k), &bytes)) return false;
        store_le32(out + k, bytes);
    }
    return true;
}

#ifdef MVPROT_HEX_PAIRS_SSE2
namespace {

// Eight pairs: the sixteen characters at s as eight values in the low
// bytes of the 16-bit lanes; `valid` keeps the bytes that were digits.
__m128i eight_pairs(const char* s, __m128i* valid) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Unsigned c - '0' <= 9, and (c | 0x20) - 'a' <= 5: a saturating
    // subtraction of the bound leaves 0 exactly there.
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i l = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_subs_epu8(d, _mm_set1_epi8(9)), zero);
    const __m128i is_letter = _mm_cmpeq_epi8(_mm_subs_epu8(l, _mm_set1_epi8(5)), zero);
    *valid = _mm_and_si128(*valid, _mm_or_si128(is_digit, is_letter));
    const __m128i value =
        _mm_or_si128(_mm_and_si128(is_digit, d), _mm_andnot_si128(is_digit, _mm_add_epi8(l, _mm_set1_epi8(10))));
    // The first character of a pair is the low byte of its lane.
    const __m128i high = _mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), 4);
    const __m128i low = _mm_srli_epi16(value, 8);
    return _mm_or_si128(high, low);
}

}  // namespace

bool hex_pairs_sse2(const char* s, std::size_t pairs, std::uint8_t* out) {
    __m128i valid = _mm_set1_epi8(-1);
    std::size_t k = 0;
    for (; k + 16 <= pairs; k += 16) {
        const __m128i a = eight_pairs(s + 2 * k, &valid);
        const __m128i b = eight_pairs(s + 2 * k + 16, &valid);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
    }
    if (k < pairs) {  // eight more
        const __m128i a = eight_pairs(s + 2 * k, &valid);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, _mm_setzero_si128()));
    }
    return _mm_movemask_epi8(valid) == 0xFFFF;
}
#endif

void read_hex_pairs(const char* s, std::size_t pairs, std::uint8_t* out) {
#ifdef MVPROT_HEX_PAIRS_SSE2
    if (hex_pairs_sse2(s, pairs, out)) return;
#else
    if (hex_pairs_swar(s, pairs, out)) return;
#endif
    // A pair that is not two digits: every pair as strtoul reads it.
    for (std::size_t k = 0; k < pairs; ++k) out[k] = static_cast<std::uint8_t>(hconv_pair(s + 2 * k));
}

}  // namespace mvprot
