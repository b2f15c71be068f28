// The hexadecimal byte pairs of a listing line read in wide steps: 8 pairs
// (16 characters) at a time with SSE2 on x86-64, 4 pairs (8 characters) at
// a time in a 64-bit word elsewhere. A step that holds anything but
// hexadecimal digits is read again pair by pair with hconv_pair, which reads
// such pairs exactly as strtoul does: the wide steps are only ever a faster
// way to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvprot {

// Reads `pairs` pairs (a multiple of 8) from the 2 x pairs characters at s
// into out[0 .. pairs - 1], each as hconv(s + 2k, 2) reads it.
void read_hex_pairs(const char* s, std::size_t pairs, std::uint8_t* out);

// The wide steps alone, for the tests: each reads `pairs` pairs (a multiple
// of 8) and returns false, leaving out undefined, when any of the characters
// is not a hexadecimal digit. The SSE2 one exists on x86-64 only.
bool hex_pairs_swar(const char* s, std::size_t pairs, std::uint8_t* out);
#if defined(__SSE2__) || defined(_M_X64)
#define MVPROT_HEX_PAIRS_SSE2 1
bool hex_pairs_sse2(const char* s, std::size_t pairs, std::uint8_t* out);
#endif

}  // namespace mvprot
