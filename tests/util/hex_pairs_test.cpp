// The listing's hexadecimal pairs read in wide steps against strtoul: every
// one of the 65,536 two-character pairs, at every place of a dumpline6 line
// (32 pairs) and of the 16 pairs of a dumpline5 line, must give the byte
// that strtoul in base 16 gives for it, whatever the pairs around it hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "UnmanagedWrap/util/hex_pairs.h"
#include "UnmanagedWrap/util/util.h"

namespace mvprot {
namespace {

std::uint8_t by_strtoul(char c1, char c2) {
    const char pair[3] = {c1, c2, '\0'};
    return static_cast<std::uint8_t>(std::strtoul(pair, nullptr, 16));
}

bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A line of random hexadecimal digits in both cases.
std::string digits_line(std::mt19937& r, std::size_t pairs) {
    static const char kDigits[] = "0123456789abcdefABCDEF";
    std::string line(2 * pairs, '0');
    for (char& c : line) c = kDigits[r() % 22];
    return line;
}

using WideStep = bool (*)(const char*, std::size_t, std::uint8_t*);

void every_pair_everywhere(std::size_t pairs) {
    std::mt19937 r(31);
    struct Step {
        const char* name;
        WideStep step;
    };
    const Step steps[] = {
        {"SWAR", hex_pairs_swar},
#ifdef MVPROT_HEX_PAIRS_SSE2
        {"SSE2", hex_pairs_sse2},
#endif
    };
    for (unsigned v = 0; v < 65536; ++v) {
        const char c1 = static_cast<char>(v >> 8);
        const char c2 = static_cast<char>(v & 0xFF);
        const std::size_t at = v % pairs;
        std::string line = digits_line(r, pairs);
        line[2 * at] = c1;
        line[2 * at + 1] = c2;

        std::uint8_t got[32];
        read_hex_pairs(line.data(), pairs, got);
        for (std::size_t k = 0; k < pairs; ++k)
            ASSERT_EQ(got[k], by_strtoul(line[2 * k], line[2 * k + 1]))
                << "pair " << v << " at " << at << ", byte " << k << " of " << pairs;

        const bool digits =
            is_hex_digit(static_cast<unsigned char>(c1)) && is_hex_digit(static_cast<unsigned char>(c2));
        for (const Step& s : steps) {
            std::uint8_t wide[32];
            ASSERT_EQ(s.step(line.data(), pairs, wide), digits) << s.name << ", pair " << v;
            if (!digits) continue;
            for (std::size_t k = 0; k < pairs; ++k) ASSERT_EQ(wide[k], got[k]) << s.name << ", pair " << v;
        }
        // hconv_pair, the slow path, reads every pair alone as strtoul does.
        ASSERT_EQ(static_cast<std::uint8_t>(hconv_pair(line.data() + 2 * at)), by_strtoul(c1, c2)) << "pair " << v;
    }
}

TEST(HexPairs, EveryPairAtEveryPlaceOfADumpline6Line) { every_pair_everywhere(32); }

TEST(HexPairs, EveryPairAtEveryPlaceOfTheSixteenPairsOfADumpline5Line) { every_pair_everywhere(16); }

}  // namespace
}  // namespace mvprot
