// The text, number and time helpers that the decoder and the formatters
// share: field splitting, single-precision numbers, hexadecimal byte pairs,
// bounded formatting, the message formatter and the UTC conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "UnmanagedWrap/util/util.h"
#include "support/comma_locale.h"

namespace mvprot {
namespace {

// ---------------------------------------------------------------- strsep

struct StrsepCase {
    const char* name;
    std::string text;
    const char* delim;
    std::vector<std::string> fields;  // every field strsep returns before null
};

// Test names in CTest show the case name, not the bytes of the case.
void PrintTo(const StrsepCase& c, std::ostream* os) { *os << c.name; }

class Strsep : public testing::TestWithParam<StrsepCase> {};

TEST_P(Strsep, ReturnsEveryFieldThenNull) {
    const StrsepCase& c = GetParam();
    std::vector<char> buf(c.text.begin(), c.text.end());
    buf.push_back('\0');
    char* rest = buf.data();
    std::vector<std::string> got;
    while (char* field = mvprot::strsep(&rest, c.delim)) {
        got.emplace_back(field);
        ASSERT_LE(got.size(), 20u) << "strsep does not come to an end";
    }
    EXPECT_EQ(got, c.fields);
    EXPECT_EQ(rest, nullptr) << "the text pointer is null once the text is used up";
    EXPECT_EQ(mvprot::strsep(&rest, c.delim), nullptr) << "a further call keeps returning null";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Strsep,
    testing::Values(StrsepCase{"one_field_without_separator", "Version", " \t", {"Version"}},
                    StrsepCase{"two_blanks_give_an_empty_field", "a  b", " \t", {"a", "", "b"}},
                    StrsepCase{"empty_text_is_one_empty_field", "", " \t", {""}},
                    StrsepCase{"blank_and_tab_both_separate", "a\tb c", " \t", {"a", "b", "c"}},
                    StrsepCase{"trailing_separator_gives_a_last_empty_field", "a ", " \t", {"a", ""}},
                    StrsepCase{"leading_separator_gives_a_first_empty_field", "\tx", " \t", {"", "x"}},
                    StrsepCase{"characters_outside_the_set_do_not_separate", "a;b,c", " \t", {"a;b,c"}}),
    [](const testing::TestParamInfo<StrsepCase>& i) { return std::string(i.param.name); });

TEST(StrsepPointer, SeparatorIsOverwrittenAndPointerMovesPastIt) {
    char text[] = "7.10Cb03 12345";
    char* rest = text;
    char* first = mvprot::strsep(&rest, " \t");
    EXPECT_EQ(first, text);
    EXPECT_EQ(text[8], '\0');
    EXPECT_EQ(rest, text + 9);
}

TEST(StrsepPointer, NullTextGivesNull) {
    char* rest = nullptr;
    EXPECT_EQ(mvprot::strsep(&rest, " "), nullptr);
    EXPECT_EQ(rest, nullptr);
}

// ---------------------------------------------------------------- strtof

struct StrtofCase {
    const char* name;
    const char* text;
    double value;        // the single-precision result, widened exactly
    std::ptrdiff_t end;  // characters read
};

// Test names in CTest show the case name, not the bytes of the case.
void PrintTo(const StrtofCase& c, std::ostream* os) { *os << c.name; }

class Strtof : public testing::TestWithParam<StrtofCase> {};

TEST_P(Strtof, NearestSinglePrecisionValueAndEnd) {
    const StrtofCase& c = GetParam();
    char* end = nullptr;
    const float f = mvprot::strtof(c.text, &end);
    EXPECT_EQ(static_cast<double>(f), c.value);
    EXPECT_EQ(end - c.text, c.end);
    EXPECT_EQ(static_cast<double>(mvprot::strtof(c.text, nullptr)), c.value) << "end pointer is optional";
}

// The widened values are the exact binary values of the nearest floats; the
// version thresholds depend on which side of the decimal number they fall.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Strtof,
    testing::Values(StrtofCase{"firmware_5_99_falls_below_5_99", "5.99", 5.9899997711181640625, 4},
                    StrtofCase{"firmware_6_90_falls_above_6_9", "6.90", 6.900000095367431640625, 4},
                    StrtofCase{"firmware_7_08_falls_below_7_08", "7.08", 7.0799999237060546875, 4},
                    StrtofCase{"firmware_2_235_falls_below_2_235", "2.235", 2.2349998950958251953125, 5},
                    StrtofCase{"number_ends_at_the_tube_letter", "7.10Cb03", 7.099999904632568359375, 4},
                    StrtofCase{"exponent_is_read", "1e3x", 1000.0, 3},
                    StrtofCase{"leading_blanks_are_skipped", "  2.5", 2.5, 5},
                    StrtofCase{"no_number_reads_nothing", "abc", 0.0, 0},
                    StrtofCase{"empty_text_reads_nothing", "", 0.0, 0}),
    [](const testing::TestParamInfo<StrtofCase>& i) { return std::string(i.param.name); });

TEST(StrtofRounding, VersionComparisonsSeeTheRoundedValue) {
    EXPECT_LT(static_cast<double>(mvprot::strtof("5.99", nullptr)), 5.99);
    EXPECT_GE(static_cast<double>(mvprot::strtof("6.90", nullptr)), 6.9);
    EXPECT_FALSE(static_cast<double>(mvprot::strtof("7.08", nullptr)) > 7.08);
}

// ----------------------------------------------------------------- hconv

struct HconvCase {
    const char* name;
    std::string text;  // may hold a NUL inside the pairs
    std::uint16_t length;
    std::uint32_t value;
};

// Test names in CTest show the case name, not the bytes of the case.
void PrintTo(const HconvCase& c, std::ostream* os) { *os << c.name; }

class Hconv : public testing::TestWithParam<HconvCase> {};

TEST_P(Hconv, Value) {
    const HconvCase& c = GetParam();
    EXPECT_EQ(mvprot::hconv(c.text.c_str(), c.length), c.value);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Pairs, Hconv,
    testing::Values(HconvCase{"empty_text_up_to_terminator", "", 0, 0},
                    HconvCase{"odd_text_up_to_terminator", "abc", 0, 0}, HconvCase{"odd_given_length", "3412", 3, 0},
                    HconvCase{"lower_case_pair", "0a", 2, 10}, HconvCase{"ff_pair", "ff", 2, 255},
                    HconvCase{"upper_case_pair", "FF", 0, 255},
                    HconvCase{"first_pair_is_least_significant", "3412", 0, 0x1234},
                    HconvCase{"four_pairs", "78563412", 0, 0x12345678},
                    HconvCase{"fifth_pair_is_shifted_out", "0102030405", 0, 0x04030201},
                    HconvCase{"fifth_pair_with_given_length", "0102030405", 10, 0x04030201},
                    HconvCase{"given_length_stops_before_the_terminator", "3412", 2, 0x34},
                    HconvCase{"blank_then_digit_is_the_digit", " a", 2, 0x0A},
                    HconvCase{"plus_then_digit_is_the_digit", "+a", 2, 0x0A},
                    HconvCase{"digit_then_other_character_is_the_digit", "1g", 2, 0x01},
                    HconvCase{"digit_then_terminator_is_the_digit", "a\0"s, 2, 0x0A},
                    HconvCase{"terminator_first_is_zero", "\0a"s, 2, 0}, HconvCase{"no_digit_is_zero", "xy", 2, 0},
                    HconvCase{"other_character_then_digit_is_zero", "g1", 2, 0},
                    HconvCase{"hex_prefix_alone_is_zero", "0x", 2, 0}, HconvCase{"minus_zero_is_zero", "-0", 2, 0},
                    HconvCase{"minus_one_wraps_to_all_ones", "-1", 2, 0xFFFFFFFFu},
                    HconvCase{"minus_a_wraps_to_2_32_minus_10", "-a", 2, 0xFFFFFFF6u},
                    HconvCase{"high_bits_of_a_negative_last_pair_survive", "01-1", 4, 0xFFFFFF01u},
                    HconvCase{"negative_first_pair_covers_the_later_ones", "-101", 4, 0xFFFFFFFFu}),
    [](const testing::TestParamInfo<HconvCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------ c99_snprintf and shit

TEST(C99Snprintf, CutTextIsTerminatedAndResultIsTheFullLength) {
    struct Case {
        const char* name;
        std::size_t size;
        std::string text;
        std::string written;
        int result;
    };
    const std::string twenty = "abcdefghijklmnopqrst";
    const Case cases[] = {
        {"twenty characters into twelve bytes", 12, twenty, twenty.substr(0, 11), 20},
        {"eleven characters into twelve bytes", 12, twenty.substr(0, 11), twenty.substr(0, 11), 11},
        {"twelve characters into twelve bytes", 12, twenty.substr(0, 12), twenty.substr(0, 11), 12},
        {"one byte holds only the terminator", 1, twenty, "", 20},
        {"empty text", 12, "", "", 0},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        const int n = mvprot::c99_snprintf(buf, c.size, "%s", c.text.c_str());
        EXPECT_EQ(n, c.result) << c.name;
        EXPECT_EQ(std::string(buf), c.written) << c.name;
        EXPECT_EQ(buf[c.size], '#') << c.name << ": nothing written beyond the size";
    }
}

TEST(C99Snprintf, SizeZeroWritesNothingAndCountsTheText) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(mvprot::c99_snprintf(buf, 0, "%s-%u", "parse_v", 42u), 10);
    for (char ch : buf) EXPECT_EQ(ch, '#');
    EXPECT_EQ(mvprot::c99_snprintf(nullptr, 0, "%05d", 7), 5);
}

TEST(C99Snprintf, FormattingErrorGivesMinusOne) {
    // A wide character that the "C" locale cannot represent as a byte.
    const wchar_t wide[] = {static_cast<wchar_t>(0x263A), 0};
    char buf[16];
    EXPECT_EQ(mvprot::c99_snprintf(buf, sizeof buf, "%ls", wide), -1);
    EXPECT_EQ(mvprot::c99_snprintf(nullptr, 0, "%ls", wide), -1);
}

TEST(Shit, FormatsIntoItsBufferAndCutsAt255) {
    const char* m = mvprot::shit("parse_v: dump too old: %s", "1.50");
    EXPECT_STREQ(m, "parse_v: dump too old: 1.50");

    const std::string long_text(300, 'x');
    const char* cut = mvprot::shit("%s", long_text.c_str());
    EXPECT_EQ(std::string(cut), long_text.substr(0, 255));
}

TEST(Shit, NextMessageReplacesThePreviousOne) {
    const char* first = mvprot::shit("parse_prot: checksum error: %02x vs. %02x", 0x12u, 0x34u);
    const std::string first_text = first;
    const char* second = mvprot::shit("parse_prot: unknown event code: %02x", 0x99u);
    EXPECT_EQ(first_text, "parse_prot: checksum error: 12 vs. 34");
    EXPECT_EQ(first, second) << "one buffer for every message";
    EXPECT_STREQ(second, "parse_prot: unknown event code: 99");
}

// ------------------------------------------------------- UTC conversions

struct Broken {
    int year, month, day, hour, minute, second;  // month 1..12
};

std::tm make_tm(const Broken& b) {
    std::tm tm{};
    tm.tm_year = b.year - 1900;
    tm.tm_mon = b.month - 1;
    tm.tm_mday = b.day;
    tm.tm_hour = b.hour;
    tm.tm_min = b.minute;
    tm.tm_sec = b.second;
    return tm;
}

// The broken-down fields of tm against b, named by case.
void expect_fields(const std::tm& tm, const Broken& b, const char* name) {
    EXPECT_EQ(tm.tm_year + 1900, b.year) << name;
    EXPECT_EQ(tm.tm_mon + 1, b.month) << name;
    EXPECT_EQ(tm.tm_mday, b.day) << name;
    EXPECT_EQ(tm.tm_hour, b.hour) << name;
    EXPECT_EQ(tm.tm_min, b.minute) << name;
    EXPECT_EQ(tm.tm_sec, b.second) << name;
}

TEST(UtcTime, RoundTripWithoutTimeZone) {
    struct Case {
        const char* name;
        std::int64_t t;
        Broken b;
        int weekday;  // 0 Sunday
    };
    const Case cases[] = {
        {"epoch", 0, {1970, 1, 1, 0, 0, 0}, 4},
        {"a second before the epoch", -1, {1969, 12, 31, 23, 59, 59}, 3},
        {"2021-01-01 00:10:00", 1609459800, {2021, 1, 1, 0, 10, 0}, 5},
        {"leap day 2000", 951825600, {2000, 2, 29, 12, 0, 0}, 2},
        {"beyond 32-bit seconds", 4102444800, {2100, 1, 1, 0, 0, 0}, 5},
        {"last second of year 9999", 253402300799, {9999, 12, 31, 23, 59, 59}, 5},
    };
    for (const Case& c : cases) {
        std::tm tm{};
        ASSERT_EQ(mvprot::gmtime(&c.t, &tm), &tm) << c.name;
        expect_fields(tm, c.b, c.name);
        EXPECT_EQ(tm.tm_wday, c.weekday) << c.name;
        EXPECT_EQ(tm.tm_isdst, 0) << c.name;

        std::tm back = make_tm(c.b);
        EXPECT_EQ(mvprot::mkgmtime(&back), c.t) << c.name;
    }
}

TEST(UtcTime, MkgmtimeNormalisesOutOfRangeFieldsInPlace) {
    struct Case {
        const char* name;
        Broken in;
        Broken out;
    };
    const Case cases[] = {
        {"31 February 2021 is 3 March", {2021, 2, 31, 0, 0, 0}, {2021, 3, 3, 0, 0, 0}},
        {"31 February 2020 is 2 March", {2020, 2, 31, 0, 0, 0}, {2020, 3, 2, 0, 0, 0}},
        {"day 0 is the last day of the month before", {2021, 3, 0, 12, 0, 0}, {2021, 2, 28, 12, 0, 0}},
        {"month 13 is January of the next year", {2021, 13, 1, 0, 0, 0}, {2022, 1, 1, 0, 0, 0}},
        {"second 60 is the next minute", {2021, 12, 31, 23, 59, 60}, {2022, 1, 1, 0, 0, 0}},
        {"hour 24 is the next day", {2021, 1, 1, 24, 0, 0}, {2021, 1, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::tm tm = make_tm(c.in);
        const std::int64_t t = mvprot::mkgmtime(&tm);
        std::tm expected = make_tm(c.out);
        EXPECT_EQ(t, mvprot::mkgmtime(&expected)) << c.name;
        expect_fields(tm, c.out, c.name);
    }
    std::tm feb31 = make_tm({2021, 2, 31, 0, 0, 0});
    EXPECT_EQ(mvprot::mkgmtime(&feb31), 1614729600);
    EXPECT_EQ(feb31.tm_wday, 3) << "3 March 2021 is a Wednesday";
    EXPECT_EQ(feb31.tm_yday, 61);
}

TEST(UtcTime, UnrepresentableTimesFail) {
    // The year of the largest time does not fit into the broken-down record.
    const std::int64_t largest = INT64_MAX;
    std::tm tm{};
    EXPECT_EQ(mvprot::gmtime(&largest, &tm), nullptr);
    const std::int64_t smallest = INT64_MIN;
    EXPECT_EQ(mvprot::gmtime(&smallest, &tm), nullptr);

    // Months that carry the year beyond what the record holds.
    std::tm huge{};
    huge.tm_year = INT_MAX;
    huge.tm_mon = INT_MAX;
    huge.tm_mday = 1;
    EXPECT_EQ(mvprot::mkgmtime(&huge), -1);
}

// ------------------------------------------------------- host's locale

TEST(HostLocale, NumbersKeepTheirDecimalPointUnderACommaLocale) {
    if (!mvprot::test::comma_locale_available()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    auto comma = std::make_unique<mvprot::test::CommaLocale>();
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    char* end = nullptr;
    const char version[] = "7.10Cb03";
    const float read = mvprot::strtof(version, &end);
    char written[16];
    const int n = mvprot::c99_snprintf(written, sizeof written, "%s (%.2f)", "2.0a", 2.01);
    const std::string message = mvprot::shit("rate %f", 0.5);
    comma.reset();

    ASSERT_STREQ(probe, "1,5") << "the locale writes a decimal comma";
    EXPECT_EQ(static_cast<double>(read), 7.099999904632568359375);
    EXPECT_EQ(end - version, 4);
    EXPECT_STREQ(written, "2.0a (2.01)");
    EXPECT_EQ(n, 11);
    EXPECT_EQ(message, "rate 0.500000");
}

}  // namespace
}  // namespace mvprot
