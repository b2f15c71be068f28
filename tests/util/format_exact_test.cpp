// The report's own number and date formatting against the C library's
// formatted printing: every value the formatters print, and every report of
// the samples and of generated dumps, must come out byte for byte as
// snprintf and strftime make them (tests/support/reference_formatters.*).
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "UnmanagedWrap/output/output.h"
#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/util/civil_date.h"
#include "UnmanagedWrap/util/decimal.h"
#include "UnmanagedWrap/util/util.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/large_dump.h"
#include "support/reference_formatters.h"
#include "support/report.h"

namespace mvprot {
namespace {

using test::Bytes;
using test::Dump;
using test::operator+;

std::int32_t ignore(const char*) { return 0; }

constexpr std::int32_t kTypes[] = {kReportCsv, kReportText, kReportPreCheck};

// ------------------------------------------------------------ value sets

// Pulse counts over the whole 64-bit range: every number up to 10,000, the
// neighbours of every power of ten and of two (digit counts and the seven
// places of the text layout change there), and random numbers of every
// bit length.
std::vector<std::uint64_t> pulse_counts() {
    std::vector<std::uint64_t> v;
    for (std::uint64_t n = 0; n <= 10000; ++n) v.push_back(n);
    for (std::uint64_t p = 10; p != 0 && p <= 10000000000000000000ull; p *= 10) {
        v.push_back(p - 1);
        v.push_back(p);
        v.push_back(p + 1);
        if (p > UINT64_MAX / 10) break;
    }
    for (int k = 0; k < 64; ++k) {
        const std::uint64_t p = std::uint64_t{1} << k;
        v.push_back(p - 1);
        v.push_back(p);
        v.push_back(p + 1);
    }
    v.push_back(UINT64_MAX);
    v.push_back(UINT64_MAX - 1);
    v.push_back(2047ull << 29);  // the largest count word
    std::mt19937_64 r(7);
    for (int k = 0; k < 20000; ++k) v.push_back(r() >> (r() % 64));
    return v;
}

std::vector<std::uint32_t> intervals() {
    std::vector<std::uint32_t> v = {0,          1,          9,           10,          60,        600,
                                    3600,       86400,      604800,      655350,      3932100,   999999,
                                    1000000,    9999999,    10000000,    99999999,    100000000, 999999999,
                                    1000000000, 2147483647, 2147483648u, 4294967294u, UINT32_MAX};
    std::mt19937 r(11);
    for (int k = 0; k < 2000; ++k) v.push_back(r() >> (r() % 32));
    return v;
}

float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

// Dose rates over the whole float range: both zeros, the denormals, the
// smallest and largest normal values, every exponent, halves of a millionth
// (the rounding ties of "%f"), values next to a change of the sixth decimal,
// huge values whose "%f" prints dozens of exact digits, and random bit
// patterns.
std::vector<float> dose_rates() {
    std::vector<float> v = {0.0f,          -0.0f,
                            0.084f,        0.5f,
                            1.0f,          99999.99f,
                            1e6f,          1e7f,
                            FLT_MIN,       -FLT_MIN,
                            FLT_MAX,       -FLT_MAX,
                            FLT_TRUE_MIN,  from_bits(0x007FFFFF),
                            -1.0f,         -FLT_TRUE_MIN,
                            4294967296.0f, 18446744073709551616.0f,
                            1e20f,         1e30f};
    // Every exponent with a spread of significands.
    for (std::uint32_t e = 0; e < 255; ++e)
        for (std::uint32_t m : {0u, 1u, 2u, 0x400000u, 0x555555u, 0x7FFFFEu, 0x7FFFFFu})
            v.push_back(from_bits((e << 23) | m));
    // j / 2^7 for odd j lies exactly halfway between two millionths: a tie.
    for (int j = 1; j < 40000; j += 2) v.push_back(static_cast<float>(j) / 128.0f);
    for (int j = 1; j < 2000; j += 2) v.push_back(static_cast<float>(j) / 64.0f + 1024.0f);
    // Next to k + 0.0000005 and k / 10^6: the sixth decimal changes there.
    for (int k = 0; k < 3000; ++k) {
        const float mid = static_cast<float>(k * 0.001 + 0.0000005);
        v.push_back(mid);
        v.push_back(std::nextafter(mid, 0.0f));
        v.push_back(std::nextafter(mid, 1e9f));
        const float step = static_cast<float>(k) / 1e6f;
        v.push_back(std::nextafter(step, 0.0f));
        v.push_back(std::nextafter(step, 1e9f));
    }
    std::mt19937 r(13);
    for (int k = 0; k < 200000; ++k) {
        const float f = from_bits(r());
        if (std::isfinite(f)) v.push_back(f);
    }
    return v;
}

std::int64_t utc(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return mkgmtime(&tm);
}

// Times across centuries: the second before and after the turn of each year
// whose digit count changes (0, 999, 1000, 9999, 10000, 99999, 100000 and
// the negative years), the last years gmtime can break down and the first it
// cannot, the ends of the 64-bit range, and random times from everywhere.
std::vector<std::int64_t> odd_times() {
    std::vector<std::int64_t> v = {0,
                                   -1,
                                   1,
                                   86399,
                                   86400,
                                   -86400,
                                   -86401,
                                   INT64_MIN,
                                   INT64_MAX,
                                   INT64_MIN + 1,
                                   INT64_MAX - 1,
                                   INT64_MIN / 2,
                                   INT64_MAX / 2};
    for (std::int64_t year :
         {-100000LL, -10000LL, -9999LL, -1000LL, -999LL, -100LL, -99LL,  -10LL,   -9LL,    -1LL,     0LL,      1LL,
          9LL,       10LL,     99LL,    100LL,   999LL,  1000LL, 1582LL, 1583LL,  1600LL,  1700LL,   1800LL,   1900LL,
          1969LL,    1970LL,   2000LL,  2038LL,  2100LL, 2400LL, 9999LL, 10000LL, 99999LL, 100000LL, 1000000LL}) {
        const std::int64_t start = utc(year, 1, 1);
        for (std::int64_t d : {-86401LL, -86400LL, -3601LL, -1LL, 0LL, 1LL, 59LL, 3600LL, 86399LL, 86400LL})
            v.push_back(start + d);
    }
    // gmtime keeps the year in an int: year INT_MAX + 1900 is the last.
    const std::int64_t last_year = std::int64_t{INT_MAX} + 1900;
    const std::int64_t first_year = std::int64_t{INT_MIN} + 1900;
    for (std::int64_t ts : {utc(last_year, 12, 31, 23, 59, 59), utc(first_year, 1, 1, 0, 0, 0)})
        for (std::int64_t d : {-86400LL, -1LL, 0LL, 1LL, 86400LL}) v.push_back(ts + d);
    std::mt19937_64 r(17);
    for (int k = 0; k < 5000; ++k) v.push_back(static_cast<std::int64_t>(r()));
    for (int k = 0; k < 5000; ++k) v.push_back(static_cast<std::int64_t>(r() >> (r() % 64)) * (k % 2 ? -1 : 1));
    return v;
}

// ------------------------------------------------------------- numbers

TEST(ExactNumbers, UnsignedDecimalAsPrintfOverThe64BitRange) {
    for (std::uint64_t n : pulse_counts()) {
        char expected[32];
        char got[32];
        for (int width : {0, 7}) {
            std::snprintf(expected, sizeof expected, "%*llu", width, static_cast<unsigned long long>(n));
            TextWriter w(got, sizeof got);
            if (width == 0) {
                dec::put_u64(w, n);
            } else {
                dec::put_u64_width(w, n, width);
            }
            ASSERT_EQ(std::string_view(got, w.size()), expected) << "width " << width << " of " << n;
        }
    }
}

TEST(ExactNumbers, FixedSixDecimalsAsPrintfOverTheWholeFloatRange) {
    for (float f : dose_rates()) {
        char expected[96];
        char got[96];
        for (int width : {0, 11}) {
            std::snprintf(expected, sizeof expected, "%*.6f", width, static_cast<double>(f));
            TextWriter w(got, sizeof got);
            ASSERT_TRUE(dec::put_fixed6(w, f, width));
            ASSERT_EQ(std::string_view(got, w.size()), expected)
                << "width " << width << " of the float with bits " << std::hex << std::bit_cast<std::uint32_t>(f);
        }
    }
}

TEST(ExactNumbers, TiesAtTheSixthDecimalGoToTheEvenDigit) {
    // Checked by hand as well as against printf: 1/128 = 0.0078125 exactly.
    char got[64];
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{1.0f / 128, "0.007812"},  {3.0f / 128, "0.023438"},
                          {0.5f / 1e6f, "0.000000"}, {FLT_TRUE_MIN, "0.000000"},
                          {-0.0f, "-0.000000"},      {FLT_MAX, "340282346638528859811704183484516925440.000000"}};
    for (const Case& c : cases) {
        TextWriter w(got, sizeof got);
        EXPECT_TRUE(dec::put_fixed6(w, c.value, 0));
        char expected[64];
        std::snprintf(expected, sizeof expected, "%f", static_cast<double>(c.value));
        EXPECT_EQ(std::string_view(got, w.size()), expected);
        if (c.value != 0.5f / 1e6f) {
            EXPECT_STREQ(expected, c.text);
        }
    }
}

TEST(ExactNumbers, InfinityAndNanAreLeftToTheCLibrary) {
    char got[64];
    for (float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()}) {
        TextWriter w(got, sizeof got);
        EXPECT_FALSE(dec::put_fixed6(w, f, 11));
        EXPECT_EQ(w.size(), 0u);
    }
}

// ----------------------------------------------------------- dates

TEST(ExactDates, CivilDateAsGmtimeOnEveryDayOfTenThousandYears) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "compares with glibc's gmtime_r; this C runtime breaks down no time before 1970";
#else
    // Day numbers from 1 January 0000 to 31 December 9999, and around the
    // ends of the range gmtime serves.
    const std::int64_t first = -719528;
    const std::int64_t last = 2932896;
    std::vector<std::int64_t> days;
    for (std::int64_t d = first; d <= last; ++d) days.push_back(d);
    for (int k = 0; k < 7; ++k) {
        days.push_back(INT64_MIN / 86400 + k);
        days.push_back(INT64_MAX / 86400 - k);
        days.push_back(std::int64_t{-25000000000} + k);
        days.push_back(std::int64_t{25000000000} + k);
    }
    for (std::int64_t d : days) {
        const std::time_t t = static_cast<std::time_t>(d * 86400);
        std::tm tm{};
        if (::gmtime_r(&t, &tm) == nullptr) continue;  // beyond an int of years
        const CivilDate c = civil_from_days(d);
        ASSERT_EQ(c.year, std::int64_t{tm.tm_year} + 1900) << "day " << d;
        ASSERT_EQ(c.month, static_cast<unsigned>(tm.tm_mon + 1)) << "day " << d;
        ASSERT_EQ(c.day, static_cast<unsigned>(tm.tm_mday)) << "day " << d;
    }
#endif
}

// -------------------------------------------- lines of the formatters

// Calls formatters of the run's own table and returns what each call
// appended, checking that the write position stays on the terminator.
class Appended {
public:
    explicit Appended(std::int32_t type) {
        fill_formatters(&table_);
        reset_output(ignore, type);
        AddToOutput("");
    }
    template <class F>
    std::string_view operator()(F&& call) {
        OutputSink& o = sink();
        if (o.TmpOutIndex > kOutBufSize / 2) {  // start again at the front
            o.TmpOutIndex = 0;
            o.cTmpOutArr[0] = '\0';
        }
        const std::uint32_t before = o.TmpOutIndex;
        call(table_);
        EXPECT_EQ(o.cTmpOutArr[o.TmpOutIndex], '\0');
        return {o.cTmpOutArr + before, o.TmpOutIndex - before};
    }

private:
    of_s table_{};
};

TEST(ExactLines, PulseRowsOverTheWholeRangeOfCountsAndIntervals) {
    const auto counts = pulse_counts();
    const auto lengths = intervals();
    const std::int64_t ts = utc(2021, 1, 1, 0, 10, 0);
    for (std::int32_t type : kTypes) {
        const bool csv = type == kReportCsv;
        Appended out(type);
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const std::uint64_t p = counts[k];
            const std::uint32_t d = lengths[k % lengths.size()];
            const std::int64_t when = ts + static_cast<std::int64_t>(k) * 601;
            ASSERT_EQ(out([&](const of_s& t) { t.out_pulses(when, p, d); }), test::ref::pulses(csv, when, p, d))
                << "type " << type << ", " << p << " pulses in " << d << " s";
        }
        for (std::uint32_t d : lengths)
            ASSERT_EQ(out([&](const of_s& t) { t.out_pulses(ts, 42, d); }), test::ref::pulses(csv, ts, 42, d))
                << "type " << type << ", interval " << d;
    }
}

TEST(ExactLines, DoseRatesOverTheWholeFloatRangeAndTheRowCounter) {
    std::vector<float> rates = dose_rates();
    for (float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), -1.0f, -1e-30f,
                    -FLT_TRUE_MIN})
        rates.push_back(f);
    for (std::int32_t type : kTypes) {
        const bool csv = type == kReportCsv;
        Appended out(type);
        std::int32_t rows = 0;
        for (float f : rates) {
            ASSERT_EQ(out([&](const of_s& t) { t.out_dr(f); }), test::ref::dr(csv, f))
                << "type " << type << ", float with bits " << std::hex << std::bit_cast<std::uint32_t>(f);
            if (f >= 0) ++rows;  // rates of zero or more; a NaN is not counted
        }
        EXPECT_EQ(sink().ncheckedRowCount, rows) << "type " << type;
    }
}

TEST(ExactLines, TimedLinesAcrossCenturiesAndBeyondWhatGmtimeBreaksDown) {
    for (std::int32_t type : kTypes) {
        const bool csv = type == kReportCsv;
        Appended out(type);
        for (std::int64_t ts : odd_times()) {
            ASSERT_EQ(out([&](const of_s& t) { t.out_ts(ts); }), test::ref::ts_line(csv, ts))
                << "type " << type << ", time " << ts;
            ASSERT_EQ(out([&](const of_s& t) { t.out_pulses(ts, 7, 600); }), test::ref::pulses(csv, ts, 7, 600))
                << "type " << type << ", time " << ts;
            for (std::uint32_t d : {0u, 600u, 86400u, UINT32_MAX})
                ASSERT_EQ(out([&](const of_s& t) { t.out_oob_pi(ts, d); }), test::ref::oob_pi(csv, ts, d))
                    << "type " << type << ", time " << ts << " + " << d;
        }
    }
}

TEST(ExactLines, DayByDayAcrossCenturiesAndEverySecondAtATurnOfTheYear) {
    // Day by day from 1950 to 2150, as rows run, with the time of day
    // varying; every 97th day of the years 1000 to 9999; every second across
    // a turn of the year; then back and forth between two days, so that a
    // date kept from the previous line is never reused wrongly.
    std::vector<std::int64_t> times;
    std::mt19937 r(19);
    for (std::int64_t ts = utc(1950, 1, 1); ts < utc(2150, 1, 1); ts += 86400)
        times.push_back(ts + static_cast<std::int64_t>(r() % 86400));
    for (std::int64_t ts = utc(1000, 1, 1); ts < utc(10000, 1, 1); ts += 97 * 86400)
        times.push_back(ts + static_cast<std::int64_t>(r() % 86400));
    for (std::int64_t ts = utc(2020, 12, 31, 22); ts < utc(2021, 1, 1, 2); ++ts) times.push_back(ts);
    for (int k = 0; k < 1000; ++k) times.push_back(k % 2 ? utc(2021, 1, 1, 23, 59, 59) : utc(2021, 1, 2));
    for (int k = 0; k < 1000; ++k) times.push_back(utc(1999, 12, 31, 23, 59, 59) + (k % 3) * 86400);
    for (std::int32_t type : kTypes) {
        const bool csv = type == kReportCsv;
        Appended out(type);
        for (std::int64_t ts : times)
            ASSERT_EQ(out([&](const of_s& t) { t.out_pulses(ts, 1, 1); }), test::ref::pulses(csv, ts, 1, 1))
                << "type " << type << ", time " << ts;
    }
}

TEST(ExactLines, RowsCarryTheirTimestampAcrossEveryRollOver) {
    // Rows one interval apart, as a protocol gives them, written through the
    // text kept from the previous row (only the time of day rewritten), across
    // the end of every month of a leap year, a common year, 1900 and 2100
    // (no leap day), 2000 (one), 1969 into 1970, 999 into 1000 and 9999 into
    // 10000 (the kept text gives way to the general route and comes back),
    // at intervals from a second to a month, then back in time.
    std::vector<std::int64_t> turns;
    for (std::int64_t year : {1900LL, 1999LL, 2000LL, 2024LL, 2100LL})
        for (int month = 1; month <= 12; ++month) turns.push_back(utc(year, month, 1));
    for (std::int64_t year : {1000LL, 1970LL, 2001LL, 10000LL}) turns.push_back(utc(year, 1, 1));
    const std::int64_t lengths[] = {1, 59, 60, 61, 599, 600, 3599, 3600, 3601, 86399, 86400, 86401, 2678400};
    for (std::int32_t type : kTypes) {
        const bool csv = type == kReportCsv;
        Appended out(type);
        std::int32_t rows = 0;
        for (std::int64_t turn : turns) {
            for (std::int64_t d : lengths) {
                const auto interval = static_cast<std::uint32_t>(d);
                for (int k = -40; k < 40; ++k) {
                    const std::int64_t when = turn + k * d;
                    const std::uint64_t p = 100 + static_cast<std::uint64_t>(k & 3);
                    const float rate = static_cast<float>(p) / 1000.0f;
                    std::string got(out([&](const of_s& t) { t.out_pulses(when, p, interval); }));
                    got += out([&](const of_s& t) { t.out_dr(rate); });
                    ++rows;
                    ASSERT_EQ(got, test::ref::pulses(csv, when, p, interval) + test::ref::dr(csv, rate))
                        << "type " << type << ", time " << when << " (" << k << " x " << d << " s from " << turn << ")";
                }
            }
            // Backwards: a timestamp event may set the clock earlier.
            for (std::int64_t back : {1LL, 86400LL, 86401LL, 400LL * 86400})
                ASSERT_EQ(out([&](const of_s& t) { t.out_pulses(turn - back, 100, 600); }),
                          test::ref::pulses(csv, turn - back, 100, 600))
                    << "type " << type << ", time " << turn - back;
        }
        EXPECT_EQ(sink().ncheckedRowCount, rows) << "type " << type;
    }
}

TEST(ExactLines, KeptRowTextsAtTheEndOfTheOutputBuffer) {
    // Within the last 128 bytes of the output buffer a row goes through the
    // line buffer and the guarded append: the kept timestamp, row head and
    // rate texts must not be copied past the buffer, and the cut must be the
    // same as for a row that was not kept.
    const std::int64_t ts = utc(2021, 3, 1, 12);
    for (std::int32_t type : kTypes) {
        const bool csv = type == kReportCsv;
        Appended out(type);
        const std::string row = test::ref::pulses(csv, ts, 289, 600) + test::ref::dr(csv, 0.285554f);
        // Keep the texts of this row first.
        std::string kept(out([&](const of_s& t) { t.out_pulses(ts, 289, 600); }));
        kept += out([&](const of_s& t) { t.out_dr(0.285554f); });
        ASSERT_EQ(kept, row);
        of_s table{};
        fill_formatters(&table);
        OutputSink& o = sink();
        for (std::uint32_t left = 1; left <= 2 * kLineBufSize; ++left) {
            const auto at = static_cast<std::uint32_t>(kOutBufSize - left);
            o.TmpOutIndex = at;
            o.cTmpOutArr[at] = '\0';
            table.out_pulses(ts, 289, 600);
            table.out_dr(0.285554f);
            // A full buffer keeps its terminator in the last byte: left - 1
            // characters of the row, the rest dropped.
            ASSERT_EQ(o.cTmpOutArr[kOutBufSize - 1], '\0') << "type " << type << ", " << left << " bytes left";
            const std::string got(o.cTmpOutArr + at);
            ASSERT_EQ(got, row.substr(0, left - 1)) << "type " << type << ", " << left << " bytes left";
        }
        o.TmpOutIndex = 0;
        o.cTmpOutArr[0] = '\0';
    }
}

TEST(ExactLines, RepeatedRowsAcrossLayoutsAndChangingRates) {
    // Rows repeat their pulses and interval, but not always with the same
    // rate (a calibration set change), and one thread runs the layouts in
    // turn: the text kept for a repeated row must be the text of this row,
    // in this layout, with this rate.
    const std::int64_t ts = utc(2021, 1, 1, 0, 10, 0);
    for (int round = 0; round < 3; ++round) {
        for (std::int32_t type : kTypes) {
            const bool csv = type == kReportCsv;
            Appended out(type);
            for (int k = 0; k < 3000; ++k) {
                const std::uint64_t p = 150 + static_cast<std::uint64_t>(k % 7);
                const std::uint32_t d = k % 3 != 0 ? 600 : 60;
                const float rate = static_cast<float>((k / 7 + round) % 4) * 0.25f + static_cast<float>(p) / 1000.0f;
                const std::int64_t when = ts + 600 * k;
                const std::string want = test::ref::pulses(csv, when, p, d) + test::ref::dr(csv, rate);
                std::string got(out([&](const of_s& t) { t.out_pulses(when, p, d); }));
                got += out([&](const of_s& t) { t.out_dr(rate); });
                ASSERT_EQ(got, want) << "type " << type << ", row " << k << ", round " << round;
            }
        }
    }
}

TEST(ExactLines, TscTextAfterASwitchOfLayout) {
    // One thread runs a CSV report, then a text report of the same day: the
    // date text kept from the first must not carry its separators over.
    const std::int64_t ts = utc(2021, 6, 15, 12, 30, 45);
    for (int round = 0; round < 3; ++round) {
        for (std::int32_t type : kTypes) {
            reset_output(ignore, type);
            EXPECT_EQ(std::string(tsc(ts)), test::ref::tsc(ts, type == kReportCsv)) << "type " << type;
            EXPECT_EQ(std::string(tsc(ts + 1)), test::ref::tsc(ts + 1, type == kReportCsv)) << "type " << type;
        }
    }
    for (std::int64_t t : odd_times()) {
        for (std::int32_t type : kTypes) {
            reset_output(ignore, type);
            ASSERT_EQ(std::string(tsc(t)), test::ref::tsc(t, type == kReportCsv)) << "type " << type << ", time " << t;
        }
    }
}

TEST(ExactLines, EventLinesWithEveryArgument) {
    for (std::int32_t type : kTypes) {
        const bool csv = type == kReportCsv;
        Appended out(type);
        for (std::uint32_t d : intervals())
            ASSERT_EQ(out([&](const of_s& t) { t.out_new_pi(d); }), test::ref::new_pi(csv, d)) << "interval " << d;
        for (unsigned c = 0; c < 256; ++c) {
            const auto cds = static_cast<std::uint8_t>(c);
            ASSERT_EQ(out([&](const of_s& t) { t.out_cds_changed(cds); }), test::ref::cds_changed(csv, cds));
            const auto kind = static_cast<BD_E>(c % 9);
            ASSERT_EQ(out([&](const of_s& t) { t.out_bad_data(kind, cds); }), test::ref::bad_data(csv, kind, cds));
        }
        for (unsigned v = 0; v <= 65535; v += 7) {
            const auto n = static_cast<std::uint16_t>(v);
            ASSERT_EQ(out([&](const of_s& t) { t.out_valid_bytes(n); }), test::ref::valid_bytes(csv, n));
        }
    }
}

TEST(ExactLines, LinesAtTheEndOfAFullBufferAreCutAsTheAppendCutsThem) {
    // Near the end of the output buffer a line goes through the line buffer
    // and the append procedure: the report text (up to its terminator), the
    // write position and the buffer's last byte must be what appending the
    // snprintf text gives, for every start position of the last 200 bytes.
    const std::int64_t ts = utc(2021, 1, 1, 0, 10, 0);
    struct Line {
        const char* name;
        std::function<void(const of_s&)> call;
        std::function<std::string(bool)> ref;
    };
    const Line lines[] = {
        {"pulses", [&](const of_s& t) { t.out_pulses(ts, 1234567, 600); },
         [&](bool csv) { return test::ref::pulses(csv, ts, 1234567, 600); }},
        {"rate", [](const of_s& t) { t.out_dr(0.084f); }, [](bool csv) { return test::ref::dr(csv, 0.084f); }},
        {"timestamp", [&](const of_s& t) { t.out_ts(ts); }, [&](bool csv) { return test::ref::ts_line(csv, ts); }},
        {"alarm", [](const of_s& t) { t.out_d_alarm(); },
         [](bool csv) { return std::string(csv ? ";;;;;H alarm fired\r\n" : "\t\t      H alarm fired\r\n"); }},
    };
    of_s table{};
    fill_formatters(&table);
    for (std::int32_t type : {kReportCsv, kReportText}) {
        for (const Line& l : lines) {
            for (std::uint32_t start = kOutBufSize - 200; start <= kOutBufSize; ++start) {
                reset_output(ignore, type);
                OutputSink& o = sink();
                o.TmpOutIndex = start;
                if (start < kOutBufSize) o.cTmpOutArr[start] = '\0';
                std::memset(o.cTmpOutArr + kOutBufSize - 200, 'x', 200 - (kOutBufSize - start));
                const std::string before(o.cTmpOutArr + kOutBufSize - 200, 200);
                const char* const tail = o.cTmpOutArr + kOutBufSize - 200;
                l.call(table);
                const std::string fast(tail);
                const std::uint32_t fast_index = o.TmpOutIndex;
                const char fast_last = o.cTmpOutArr[kOutBufSize - 1];

                std::memcpy(o.cTmpOutArr + kOutBufSize - 200, before.data(), 200);
                o.TmpOutIndex = start;
                AddToOutput(l.ref(type == kReportCsv).c_str());
                ASSERT_EQ(fast, std::string(tail)) << l.name << ", type " << type << ", from " << start;
                ASSERT_EQ(fast_index, o.TmpOutIndex) << l.name << ", type " << type << ", from " << start;
                ASSERT_EQ(fast_last, o.cTmpOutArr[kOutBufSize - 1]) << l.name << ", type " << type;
            }
        }
    }
}

// ------------------------------------------------------ whole reports

void expect_same_reports(const std::string& name, const std::string& dump) {
    for (std::int32_t type : kTypes) {
        const test::Report fast = test::run_report(dump, type);
        const test::Report ref = test::ref::report(dump, type);
        EXPECT_EQ(fast.status, ref.status) << name << ", type " << type;
        EXPECT_EQ(fast.rows, ref.rows) << name << ", type " << type;
        EXPECT_EQ(fast.interval, ref.interval) << name << ", type " << type;
        ASSERT_EQ(fast.pieces.size(), ref.pieces.size()) << name << ", type " << type;
        for (std::size_t k = 0; k < fast.pieces.size(); ++k) {
            if (fast.pieces[k] == ref.pieces[k]) continue;
            // Show the first line that differs rather than megabytes.
            const auto a = test::report_lines(fast.pieces[k]);
            const auto b = test::report_lines(ref.pieces[k]);
            std::size_t i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
            ADD_FAILURE() << name << ", type " << type << ", line " << i + 1
                          << ":\n  fast: " << (i < a.size() ? a[i] : "(none)")
                          << "\n  snprintf: " << (i < b.size() ? b[i] : "(none)");
        }
    }
}

TEST(ExactReports, EverySample) {
    const std::filesystem::path dir = std::filesystem::path(MVPROT_SOURCE_DIR) / "samples";
    const std::vector<std::filesystem::path> dumps = test::dump_files_in(dir);
    for (const auto& p : dumps) expect_same_reports(p.filename().string(), test::read_file(p.string()));
    EXPECT_GT(dumps.size(), 0u) << "no samples/*.dmp found";
}

TEST(ExactReports, GeneratedDumpline6DumpsOfManySizes) {
    expect_same_reports("largest dump", test::largest_dump6());
    expect_same_reports("typical dump", test::typical_dump6());
    std::mt19937 r(23);
    for (int k = 0; k < 40; ++k) {
        const auto size = static_cast<std::uint16_t>(7 + r() % 4000);
        expect_same_reports("dump of " + std::to_string(size) + " bytes, seed " + std::to_string(k),
                            test::generated_dump6(size, static_cast<std::uint32_t>(k)));
    }
}

TEST(ExactReports, OlderFirmwareWithEveryOlderEvent) {
    // Older event codes: intervals, 5-byte timestamps of both centuries,
    // out-of-band intervals, overflow; a bad timestamp; and a dump that stops
    // with a message.
    using test::count;
    using test::older_interval;
    using test::older_oob;
    using test::older_overflow;
    using test::older_timestamp;
    const Bytes events = older_interval(0xF3) + count(600) + older_timestamp(2009, 12, 25, 14, 30) + count(1500, 1) +
                         older_oob(300) + count(7) + older_overflow() + older_interval(0xF0) + count(2047, 29) +
                         older_timestamp(1999, 2, 31, 23, 59) + count(0) + older_timestamp(1970, 13, 0, 24, 60) +
                         count(3) + older_oob(0) + count(9) + older_interval(0xF4) + count(30);
    expect_same_reports("5.36 events", Dump().version("Version 5.36").listing5(events).text());
    expect_same_reports("2.24 events", Dump().version("Version 2.24").listing5(events).text());
    expect_same_reports("5.36 stopped", Dump().version("Version 5.36").listing5(events + Bytes{0xF7}).text());
    expect_same_reports("a long version line",
                        Dump().version("Version 5.36 " + std::string(100, 'x')).listing5(events).text());
}

}  // namespace
}  // namespace mvprot
