// The library's own number reading, formatting and UTC conversions, which
// replace the C runtime's so that every platform decodes and writes a dump
// alike: tables of the edge cases, and, where the C library is glibc, large
// generated comparisons with strtod, strtoul, vsnprintf, gmtime_r and timegm
// as the reports were made with them.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "UnmanagedWrap/util/util.h"

namespace mvprot {
namespace {

#if defined(__GLIBC__)
constexpr bool kGlibc = true;
#else
constexpr bool kGlibc = false;
#endif
// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself.
#define SKIP_WITHOUT_GLIBC() \
    if (!kGlibc) GTEST_SKIP() << "compares with glibc's conversions, which this platform's C runtime does not have"

// Compares floats by pattern, which tells -0.0 from 0.0 where == does not.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// ------------------------------------------------------------- strtof

struct ReadCase {
    const char* text;
    float value;
    std::ptrdiff_t end;  // characters read
};

TEST(FirmwareNumber, EdgeCasesOfTheVersionField) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row gives the value and where reading stops. An unfinished tail is handed back: "1e+"
    // is 1 with one character read, "nan(" stops before the bracket, and "0x" is the zero alone. A
    // text with no number in it, such as "+-1", reads nothing. "0X7A.8p1" is 122.5 times 2, so
    // 245.
    const ReadCase cases[] = {
        {"7.10Cb03", 7.1f, 4},
        {"+nan", nan, 4},
        {"-nan", -nan, 4},
        {"NaN(123)x", nan, 8},
        {"nan(", nan, 3},
        {"nan(1 2)", nan, 3},
        {"nan()", nan, 5},
        {"nan(_a_)", nan, 8},
        {"inf", inf, 3},
        {"-Infinity1", -inf, 9},
        {"infinit", inf, 3},
        {"in", 0.0f, 0},
        {"0x7a", 122.0f, 4},
        {"0X7A.8p1", 245.0f, 8},
        {"0x", 0.0f, 1},
        {"0xg", 0.0f, 1},
        {"0x.8", 0.5f, 4},
        {"0x.", 0.0f, 1},
        {"0x1p", 1.0f, 3},
        {"0x1p-3", 0.125f, 6},
        {"1e", 1.0f, 1},
        {"1e+", 1.0f, 1},
        {"1e+2", 100.0f, 4},
        {"2.", 2.0f, 2},
        {".5", 0.5f, 2},
        {".", 0.0f, 0},
        {"-", 0.0f, 0},
        {"+-1", 0.0f, 0},
        {" \t\n\v\f\r7.1", 7.1f, 9},
        {"-0", -0.0f, 2},
        {"1e-400", 0.0f, 6},
        {"-1e-400", -0.0f, 7},
        {"1e400", inf, 5},
        {"1e99999999999999999999", inf, 22},
        // Just below the midpoint of the largest float and 2^128, but nearer
        // to that midpoint, a double, than to any other double: rounded to
        // it first, the tie goes to the even neighbour, which is infinity.
        {"3.4028235677973366e38", inf, 21},
        {"3.4028235677973e38", 3.40282347e38f, 18},
        // A decimal just above the midpoint of two floats, within half an
        // ulp of the double that is the midpoint: rounded to that double
        // first, the tie then goes to the even float, 1.0.
        {"1.0000000596046447753906250000000001", 1.0f, 36},
        {"1.000000059604645", 1.0000001192092896f, 17},
    };
    for (const ReadCase& c : cases) {
        char* end = nullptr;
        const float f = mvprot::strtof(c.text, &end);
        if (std::isnan(c.value)) {
            // A NaN equals nothing, itself included, so the row checks its kind and its sign; the
            // payload has a test of its own.
            EXPECT_TRUE(std::isnan(f)) << c.text;
            EXPECT_EQ(std::signbit(f), std::signbit(c.value)) << c.text;
        } else {
            EXPECT_EQ(bits(f), bits(c.value)) << c.text << " gives " << f;
        }
        EXPECT_EQ(end - c.text, c.end) << c.text;
    }
}

TEST(FirmwareNumber, NanPayloadFillsTheBitsBelowTheQuietBit) {
    // Through double: the payload's 51 bits, of which the float keeps the top 22.
    const float f = mvprot::strtof("nan(0x7ffffffffffff)", nullptr);
    EXPECT_EQ(bits(f), 0x7FFFFFFFu);
    // The low 29 bits of the payload fall away on the way to float: 0x20000000 is bit 29 and
    // becomes the float's lowest bit, while 0x1fffffff lies wholly below it and leaves the plain
    // quiet NaN.
    EXPECT_EQ(bits(mvprot::strtof("nan(0x20000000)", nullptr)), 0x7FC00001u);
    EXPECT_EQ(bits(mvprot::strtof("nan(0x1fffffff)", nullptr)), 0x7FC00000u);
}

// Text that strtod reads in some way: signs, digits, points, exponents,
// hexadecimal digits, the letters of "inf", "infinity" and "nan", blanks.
std::string random_number_text(std::mt19937_64& rng) {
    // The digits stand in the list four times over, so that they outweigh the other characters and
    // many texts hold a number of some length.
    static const char kAlphabet[] = "0123456789012345678901234567890123456789...eeEE++--xXpPabcdefABinfINtyNA()_ \t";
    std::string s;
    // Lengths run from 0 to 23, so the empty text is among them.
    const std::size_t n = rng() % 24;
    for (std::size_t i = 0; i < n; ++i) s += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    // Often a plausible start.
    switch (rng() % 6) {
        case 0: s = "0x" + s; break;
        case 1: s = std::to_string(rng() % 100000) + "." + s; break;
        case 2: s = (rng() % 2 ? "+" : "-") + s; break;
        case 3: s = (rng() % 2 ? "nan(" : "inf") + s; break;
        default: break;
    }
    return s;
}

// Decimal texts near the float rounding boundaries: the exact midpoint of
// two neighbouring floats (a double), a little above and below it, and long
// expansions of random doubles.
std::vector<std::string> boundary_texts(std::mt19937_64& rng) {
    std::vector<std::string> out;
    // Large enough for the longest text printed into it: up to 799 decimals with an exponent, or
    // up to 399 decimals after at most nine digits.
    char buf[1200];
    for (int i = 0; i < 20000; ++i) {
        // Patterns below 0x7F800000, which is infinity, are zero and the positive finite floats,
        // subnormal ones included.
        const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x7F800000u));
        // The midpoint of two neighbouring finite floats needs just one bit more than a float has,
        // so a double holds it without rounding.
        const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        std::snprintf(buf, sizeof buf, "%.60e", mid);
        const std::string exact = buf;
        out.push_back(exact);
        // Just above and below the midpoint, by far less than the double's ulp.
        std::string above = exact, below = exact;
        const std::size_t e = exact.find('e');
        // The digits go in before the exponent, behind the 60 decimals printed, so the value grows
        // by an amount no double can show.
        above.insert(e, "00000000000000000001");
        out.push_back(above);
        // One double nearer to zero than the midpoint, so that rounding to float has no tie to
        // settle.
        std::snprintf(buf, sizeof buf, "%.40e", std::nextafter(mid, 0.0));
        out.push_back(buf);
        // The same midpoint in hexadecimal, which states the double exactly and takes the reader
        // through its other number base.
        std::snprintf(buf, sizeof buf, "%a", mid);
        out.push_back(buf);
        (void)below;
    }
    for (int i = 0; i < 2000; ++i) {
        // The mask clears the sign and the lowest exponent bit. The exponent can then never be all
        // ones, so neither infinity nor NaN comes up.
        const double d = std::bit_cast<double>(rng() & 0x7FEFFFFFFFFFFFFFull);
        std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(rng() % 800), d);
        out.push_back(buf);
        // The factor brings even the largest double down to about 1.8e8, which keeps the text
        // without an exponent short before its point.
        std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rng() % 400), d * 1e-300);
        out.push_back(buf);
        std::string digits(rng() % 900 + 1, '0');
        for (char& ch : digits) ch = static_cast<char>('0' + rng() % 10);
        // Up to 900 digits against an exponent down to -699 reach from overflow, through ordinary
        // values, to results that vanish to zero.
        out.push_back(digits + "e-" + std::to_string(rng() % 700));
        // The same digits read as hexadecimal: far more bits than a double keeps, so the dropped
        // ones must still count in the rounding.
        out.push_back("0x" + digits + "p-" + std::to_string(rng() % 4000));
    }
    return out;
}

TEST(FirmwareNumber, EqualsGlibcStrtodRoundedToFloatOnGeneratedTexts) {
    SKIP_WITHOUT_GLIBC();
    // A fixed seed gives the same texts on each run, so a reported difference can be repeated. One
    // more or one fewer draw changes all the texts after it.
    std::mt19937_64 rng(20261224);
    std::vector<std::string> texts = boundary_texts(rng);
    for (int i = 0; i < 1000000; ++i) texts.push_back(random_number_text(rng));
    std::size_t differ = 0;
    for (const std::string& t : texts) {
        char* mine_end = nullptr;
        char* libc_end = nullptr;
        const float mine = mvprot::strtof(t.c_str(), &mine_end);
        // The expected value is rounded twice, to double and then to float. The C library's strtof
        // rounds once and would disagree on texts close to a midpoint, such as the
        // 1.00000005960464477539... row of the table above.
        const auto libc = static_cast<float>(std::strtod(t.c_str(), &libc_end));
        if (bits(mine) != bits(libc) || mine_end != libc_end) {
            // The first ten differences are printed in full; the rest are only counted, so a broad
            // failure stays readable.
            if (++differ <= 10)
                ADD_FAILURE() << "\"" << t << "\": " << mine << " read " << (mine_end - t.c_str()) << ", strtod "
                              << libc << " read " << (libc_end - t.c_str());
        }
    }
    EXPECT_EQ(differ, 0u) << "of " << texts.size() << " texts";
}

// ------------------------------------------------------------- strtoul

TEST(UnsignedNumber, SixtyFourBitsOnEveryPlatform) {
    struct Case {
        const char* text;
        int base;
        std::uint64_t value;
        std::ptrdiff_t end;
    };
    // A minus sign wraps modulo 2^64, so "-a" is 2^64 - 10, which is UINT64_MAX - 9. A value too
    // large gives UINT64_MAX with or without the sign, and its digits are still read to the end.
    // Base 0 goes by the prefix: "017" is octal, 15. In base 36 "zz" is 35 * 36 + 35, or 1295.
    // With no digit found the end stays at the start, even after blanks and a sign.
    const Case cases[] = {
        {"27F", 16, 0x27F, 3},
        {"0x27F", 16, 0x27F, 5},
        {"0x", 16, 0, 1},
        {"0xz", 0, 0, 1},
        {"0x1f", 0, 0x1F, 4},
        {"017", 0, 017, 3},
        {"19", 8, 1, 1},
        {" \t-1", 16, UINT64_MAX, 4},
        {"-a", 16, UINT64_MAX - 9, 2},
        {"+12345", 10, 12345, 6},
        {"100000007", 16, 0x100000007ull, 9},  // beyond 32 bits: the low 16 are 7
        {"ffffffffffffffff", 16, UINT64_MAX, 16},
        {"10000000000000000", 16, UINT64_MAX, 17},
        {"-10000000000000000", 16, UINT64_MAX, 18},
        {"18446744073709551616", 10, UINT64_MAX, 20},
        {"zz", 36, 36 * 36 - 1, 2},
        {"", 10, 0, 0},
        {"  +", 10, 0, 0},
        {"abc", 10, 0, 0},
    };
    for (const Case& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(mvprot::strtoul(c.text, &end, c.base), c.value) << c.text << " base " << c.base;
        EXPECT_EQ(end - c.text, c.end) << c.text << " base " << c.base;
    }
}

TEST(UnsignedNumber, EqualsGlibcStrtoulOnGeneratedTexts) {
    SKIP_WITHOUT_GLIBC();
    // The comparison below needs both results equally wide. With a narrower unsigned long the C
    // library would stop at a smaller maximum, so such a build fails here.
    static_assert(sizeof(unsigned long) == 8 || !kGlibc, "glibc's unsigned long of 64 bits");
#if defined(__GLIBC__)
    std::mt19937_64 rng(11);
    static const char kAlphabet[] = "0123456789abcdefxXzZ+- \t";
    const int bases[] = {0, 8, 10, 16, 36};
    for (int i = 0; i < 300000; ++i) {
        std::string t;
        const std::size_t n = rng() % 24;
        for (std::size_t k = 0; k < n; ++k) t += kAlphabet[rng() % (sizeof kAlphabet - 1)];
        // The prefix means something different per base: it is skipped in base 16 and selects it
        // in base 0, base 10 stops at the x, and in base 36 the x is a digit of value 33.
        if (rng() % 3 == 0) t = "0x" + t;
        for (int base : bases) {
            char* mine_end = nullptr;
            char* libc_end = nullptr;
            const std::uint64_t mine = mvprot::strtoul(t.c_str(), &mine_end, base);
            const unsigned long libc = std::strtoul(t.c_str(), &libc_end, base);
            // Stops at the first difference, unlike the counted comparison of floats above.
            ASSERT_EQ(mine, libc) << "\"" << t << "\" base " << base;
            ASSERT_EQ(mine_end, libc_end) << "\"" << t << "\" base " << base;
        }
    }
#endif
}

// ------------------------------------------------------------ formatting

std::string format(const char* fmt, ...) MVPROT_PRINTF_FORMAT(1, 2);
// Turns the call into a string for the tests below. The longest text they ask for has 1102
// characters, so the buffer does not cut it, and a refused format shows up as "(error)" instead of
// as partial text.
std::string format(const char* fmt, ...) {
    char buf[2048];
    std::va_list ap;
    va_start(ap, fmt);
    const int n = mvprot::c99_vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return n < 0 ? "(error)" : std::string(buf);
}

TEST(Formatting, TheCRulesWithoutTheCRuntime) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(format("%s (%.2f)", "2.0a", 2.01), "2.0a (2.01)");
    // 2.5 without decimals gives 2, as a tie goes to the even digit. Zero padding goes between the
    // sign and the digits, and negative zero keeps its sign.
    EXPECT_EQ(format("%f|%11.6f|%-8.3f|%.0f|%08.2f|%-9f|", 0.5, 38.2491, 1.0, 2.5, -3.14159, -0.0),
              "0.500000|  38.249100|1.000   |2|-0003.14|-0.000000|");
    // Infinity and NaN are padded with blanks even under the zero flag: "%06f" of -nan is two
    // blanks and "-nan".
    EXPECT_EQ(format("%f|%11.6f|%-6f|%06f", inf, -inf, nan, -nan), "inf|       -inf|nan   |  -nan");
    // The exact binary value counts, not the decimal one typed: the double for 2.0005 lies a
    // little above the half, so it rounds up to 2.001.
    EXPECT_EQ(format("%.3f|%.20f", 2.0005, 0.1), "2.001|0.10000000000000000555");
    const std::string many = format("%.1100f", 1.0);
    EXPECT_EQ(many, "1." + std::string(1100, '0')) << "zeros beyond the exact digits";
    // Precision sets the least number of digits and is filled with zeros before the width is
    // filled with blanks, so "%8.3x" of 0x1F is five blanks and "01f". Precision 0 with the value
    // 0 prints nothing.
    EXPECT_EQ(format("%u|%5u|%-5u|%05u|%.3u|%.0u|%x|%02x|%02X|%X|%8.3x", 7u, 7u, 7u, 7u, 7u, 0u, 255u, 5u, 0xABu,
                     UINT_MAX, 0x1Fu),
              "7|    7|7    |00007|007||ff|05|AB|FFFFFFFF|     01f");
    // INT_MIN has no positive counterpart in int, so its digits cannot come from negating it as an
    // int.
    EXPECT_EQ(format("%d|%d|%05d|%-5d|%.3d|%5.3d|%.0d", -3, INT_MIN, -42, 42, 7, -7, 0),
              "-3|-2147483648|-0042|42   |007| -007|");
    // For text the precision is an upper limit: "%5.1s" takes one character and pads it to five.
    EXPECT_EQ(format("%s|%.2s|%5.1s|%-4s|%%", "text", "text", "text", "ab"), "text|te|    t|ab  |%");
}

// What the library does not format is refused, not guessed: the text stops
// before the conversion and the result is -1, into a buffer or counted.
TEST(Formatting, ConversionsTheLibraryDoesNotUseAreFormattingErrors) {
    // The rows cover conversion letters, length modifiers, flags, a width or precision taken from
    // an argument, numbered arguments and a lone percent sign at the end.
    const struct {
        const char* format;
        const char* before;  // the text written up to the refused conversion
    } cases[] = {
        {"a%eb", "a"}, {"%g", ""},   {"%a", ""},  {"%i", ""},        {"%o", ""},   {"%F", ""},
        {"%c", ""},    {"%p", ""},   {"%n", ""},  {"x=%ld", "x="},   {"%lld", ""}, {"%hhd", ""},
        {"%zu", ""},   {"%Lf", ""},  {"%+d", ""}, {"% d", ""},       {"%#x", ""},  {"%*d", ""},
        {"%.*f", ""},  {"%1$d", ""}, {"%ls", ""}, {"end %", "end "},
    };
    for (const auto& c : cases) {
        char buf[32];
        // With the buffer full of marks, the comparison below passes only if the failing call
        // itself ended the text with a zero byte.
        std::memset(buf, '#', sizeof buf);
        // The arguments are never read: the refused conversion stops the call.
        EXPECT_EQ(mvprot::c99_snprintf(buf, sizeof buf, c.format, 1, 2), -1) << c.format;
        EXPECT_STREQ(buf, c.before) << c.format;
        EXPECT_EQ(mvprot::c99_snprintf(nullptr, 0, c.format, 1, 2), -1) << c.format;
    }
}

TEST(Formatting, CutTextKeepsTheLengthOfTheWhole) {
    char buf[12];
    // The whole text is 14 characters, a blank and "(2.01)", 21 in all; the 12 bytes keep the
    // first 11 and the terminator.
    EXPECT_EQ(mvprot::c99_snprintf(buf, sizeof buf, "%s (%.2f)", "12345678901234", 2.01), 21);
    EXPECT_STREQ(buf, "12345678901");
    EXPECT_EQ(mvprot::c99_snprintf(nullptr, 0, "%f", 1.0), 8);
    // One byte has room for the terminator alone, yet the result still counts three digits.
    EXPECT_EQ(mvprot::c99_snprintf(buf, 1, "%d", 123), 3);
    EXPECT_STREQ(buf, "");
}

#if defined(__GLIBC__)
// A random conversion with random flags, width and precision, and its
// argument: the format and the two texts, the library's and vsnprintf's.
struct Formatted {
    std::string fmt, mine, libc;
    // What the two calls returned: the length of the whole text, which can exceed what the buffer
    // kept.
    int mine_n, libc_n;
};

Formatted random_conversion(std::mt19937_64& rng, std::size_t size) {
    // The angle brackets enclose the conversion, so that padding at either end shows in a failure
    // message.
    std::string f = "<%";
    static const char kFlags[] = "-0";
    for (int k = static_cast<int>(rng() % 3); k > 0; --k) f += kFlags[rng() % 2];
    if (rng() % 2) f += std::to_string(rng() % 30);
    // Precisions mostly stay below 20; one draw in eight allows up to 399, beyond the exact digits
    // of many doubles.
    if (rng() % 2) f += "." + std::to_string(rng() % (rng() % 8 == 0 ? 400 : 20));
    static const char kConversions[] = "duxXsf";
    const char c = kConversions[rng() % (sizeof kConversions - 1)];
    // One byte more than the calls are told about, so that there is valid storage to point to even
    // when size is 0.
    std::vector<char> mine(size + 1), libc(size + 1);
    Formatted r;
    // The value keeps its own type through the generic parameter. That matters because both calls
    // take variable arguments: int has to meet "d", unsigned "u" and "x", double "f" and a char
    // pointer "s".
    const auto run = [&](auto value, const std::string& format) {
        r.fmt = format;
        r.mine_n = mvprot::c99_snprintf(mine.data(), size, format.c_str(), value);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        r.libc_n = std::snprintf(libc.data(), size, format.c_str(), value);
#pragma GCC diagnostic pop
        // With size 0 neither call writes even a terminator, so the text counts as empty and only
        // the lengths are compared.
        r.mine.assign(mine.data(), size != 0 ? std::strlen(mine.data()) : 0);
        r.libc.assign(libc.data(), size != 0 ? std::strlen(libc.data()) : 0);
    };
    const std::uint64_t raw = rng();
    switch (c) {
        case 'd': run(static_cast<int>(static_cast<std::uint32_t>(raw >> (rng() % 32))), f + c + ">"); break;
        case 's': run(rng() % 8 == 0 ? "" : "some text", f + c + ">"); break;
        case 'u':
        case 'x':
        case 'X': run(static_cast<unsigned>(raw >> (rng() % 32)), f + c + ">"); break;
        default: {
            double v = 0;
            switch (rng() % 6) {
                // Any 64-bit pattern: subnormals, huge values, infinities and NaNs of both signs.
                case 0: v = std::bit_cast<double>(raw); break;
                case 1: v = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw))); break;
                case 2: v = static_cast<double>(raw % 100000) / 1000; break;
                // Powers of two from 2^-1074, the smallest subnormal double, to 2^1025, which has
                // already overflowed to infinity.
                case 3: v = (raw % 2 ? 1 : -1) * std::ldexp(1.0, static_cast<int>(raw % 2100) - 1074); break;
                // Eighths from -60 to 64.875 are exact in binary and so produce true ties: 0.125
                // with two decimals has to give 0.12.
                case 4: v = static_cast<double>(raw % 1000) / 8 - 60; break;
                default: v = std::numeric_limits<double>::infinity() * (raw % 2 ? 1 : -1); break;
            }
            run(v, f + c + ">");
            break;
        }
    }
    return r;
}

TEST(Formatting, EqualsGlibcVsnprintfOnGeneratedConversions) {
    std::mt19937_64 rng(7);
    std::size_t differ = 0;
    for (int i = 0; i < 400000; ++i) {
        // One run in five gets a buffer of 0 to 11 bytes, to compare how the text is cut. The 2048
        // bytes of the others hold the longest conversion, some 309 digits and 399 decimals.
        const std::size_t size = rng() % 5 == 0 ? rng() % 12 : 2048;
        const Formatted r = random_conversion(rng, size);
        // The lengths are compared as well, since two texts cut to the same few bytes can hide a
        // different whole.
        if (r.mine != r.libc || r.mine_n != r.libc_n) {
            if (++differ <= 10)
                ADD_FAILURE() << r.fmt << " size " << size << ": \"" << r.mine << "\" (" << r.mine_n << ") vs \""
                              << r.libc << "\" (" << r.libc_n << ")";
        }
    }
    EXPECT_EQ(differ, 0u);
}

#endif

#if !defined(__GLIBC__)
// Keeps the test's name in the results of other platforms, where it is reported as skipped instead
// of being absent.
TEST(Formatting, EqualsGlibcVsnprintfOnGeneratedConversions) { SKIP_WITHOUT_GLIBC(); }
#endif

// --------------------------------------------------------- UTC conversions

TEST(UtcConversions, EqualGlibcGmtimeAndTimegmOverThe64BitRange) {
    SKIP_WITHOUT_GLIBC();
#if defined(__GLIBC__)
    std::mt19937_64 rng(3);
    // The last times whose year fits into an int, and random ones of every size.
    std::vector<std::int64_t> times = {
        0, -1, 67767976233532799, 67767976233532800, -67768040609740800, -67768040609740801, INT64_MAX, INT64_MIN};
    for (int i = 0; i < 300000; ++i) {
        // A shift of 0 to 63 keeps the sign and spreads the sizes, from full 64-bit values down to
        // 0 or -1.
        const int shift = static_cast<int>(rng() % 64);
        times.push_back(static_cast<std::int64_t>(rng()) >> shift);
    }
    for (const std::int64_t t : times) {
        std::tm mine{}, libc{};
        const time_t tt = t;
        const bool ok = mvprot::gmtime(&t, &mine) != nullptr;
        // Both must refuse the same times, those whose year does not fit into an int.
        ASSERT_EQ(ok, ::gmtime_r(&tt, &libc) != nullptr) << t;
        if (!ok) continue;
        // Compares the fields up to and including tm_isdst. The structure of glibc goes on with
        // its zone fields, which are left out here.
        ASSERT_EQ(std::memcmp(&mine, &libc, offsetof(std::tm, tm_isdst) + sizeof(int)), 0) << t;
        std::tm back = mine;
        // The way back has to return the very second it started from; it works on a copy, as the
        // conversion may rewrite its argument.
        ASSERT_EQ(mvprot::mkgmtime(&back), t) << t;
    }
    // Broken-down times with fields out of their ranges, small and extreme.
    for (int i = 0; i < 300000; ++i) {
        const auto field = [&](int range) {
            // One field in fifty is any int at all, to reach overflow while carrying; the others
            // lie between -range and range.
            return rng() % 50 == 0 ? static_cast<int>(rng()) : static_cast<int>(rng() % (2 * range + 1)) - range;
        };
        std::tm in{};
        in.tm_sec = field(100);
        in.tm_min = field(100);
        in.tm_hour = field(50);
        in.tm_mday = field(40);
        in.tm_mon = field(30);
        // Years count from 1900, so this covers -1100 to 4900, before months out of range carry
        // into them.
        in.tm_year = field(3000);
        // Each function normalizes its argument in place, so each gets a copy of the same input.
        std::tm mine = in, libc = in;
        const std::int64_t m = mvprot::mkgmtime(&mine);
        const std::int64_t l = ::timegm(&libc);
        ASSERT_EQ(m, l) << in.tm_year << "-" << in.tm_mon << "-" << in.tm_mday << " " << in.tm_hour << ":" << in.tm_min
                        << ":" << in.tm_sec;
        // The normalized fields must agree too, not only the returned time: a day 0, say, has to
        // become the last day of the month before in both.
        ASSERT_EQ(std::memcmp(&mine, &libc, offsetof(std::tm, tm_isdst) + sizeof(int)), 0);
    }
#endif
}

TEST(UtcConversions, YearsTheCRuntimesOfOtherPlatformsRefuse) {
    // Before 1970 and after 3000: converted all the same.
    struct Case {
        std::int64_t t;
        // Counted as in std::tm: years from 1900, so year 1 is -1899, months and days of the year
        // from 0, and weekdays from Sunday as 0.
        int year, mon, mday, hour, wday, yday;
    };
    // The expected fields are written out, so this test needs no C library to compare with and
    // runs on every platform. The third time is one second before year 0 begins, hence hour 23 and
    // day 364 of a year with 365 days.
    const Case cases[] = {
        {-2208988800, 0, 0, 1, 0, 1, 0},            // 1900-01-01, a Monday
        {-62135596800, -1899, 0, 1, 0, 1, 0},       // year 1
        {-62167219201, -1901, 11, 31, 23, 5, 364},  // 31 December of year -1
        {32503680000, 1100, 0, 1, 0, 3, 0},         // 3000-01-01, a Wednesday
        {253402300800, 8100, 0, 1, 0, 6, 0},        // 10000-01-01
    };
    for (const Case& c : cases) {
        std::tm tm{};
        // Stops here on a refusal, as the fields would then say nothing.
        ASSERT_NE(mvprot::gmtime(&c.t, &tm), nullptr) << c.t;
        EXPECT_EQ(tm.tm_year, c.year) << c.t;
        EXPECT_EQ(tm.tm_mon, c.mon) << c.t;
        EXPECT_EQ(tm.tm_mday, c.mday) << c.t;
        EXPECT_EQ(tm.tm_hour, c.hour) << c.t;
        EXPECT_EQ(tm.tm_wday, c.wday) << c.t;
        EXPECT_EQ(tm.tm_yday, c.yday) << c.t;
        // The fields just checked must lead back to the same second.
        EXPECT_EQ(mvprot::mkgmtime(&tm), c.t);
    }
}

}  // namespace
}  // namespace mvprot
