// The contract of the printf-free writers: each stays within the reach it
// states (its text and its blocks of padding), and the test build stops a
// writer that would store beyond its span.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "UnmanagedWrap/output/ts_text.h"
#include "UnmanagedWrap/util/decimal.h"
#include "UnmanagedWrap/util/text_writer.h"

namespace mvprot {
namespace {

// A span of exactly `reach` bytes inside a larger buffer of canaries: what
// the writer stores must lie inside the span, and its text must be the
// expected one.
template <class Write>
void expect_within(std::size_t reach, const std::string& expected, Write write, const std::string& what) {
    std::vector<char> buf(reach + 64, '#');
    TextWriter w(buf.data() + 32, reach);
    write(w);
    EXPECT_EQ(std::string(buf.data() + 32, w.size()), expected) << what;
    for (std::size_t k = 0; k < 32; ++k) ASSERT_EQ(buf[k], '#') << what << ": stored before its span";
    for (std::size_t k = 32 + reach; k < buf.size(); ++k) ASSERT_EQ(buf[k], '#') << what << ": stored beyond its reach";
}

TEST(WriterReach, NumbersStayWithinTheReachTheyState) {
    for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{42}, std::uint64_t{9999999},
                            std::uint64_t{10000000}, std::uint64_t{123456789012}, std::uint64_t{UINT64_MAX}}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(v));
        const std::size_t digits = std::strlen(expected);
        expect_within(
            digits, expected, [&](TextWriter& w) { dec::put_u64(w, v); }, "%llu of " + std::string(expected));
        std::snprintf(expected, sizeof expected, "%7llu", static_cast<unsigned long long>(v));
        // Padded: the block of 8 blanks; wider numbers: their digits.
        expect_within(
            digits < 7 ? 8 : digits, expected, [&](TextWriter& w) { dec::put_u64_width(w, v, 7); },
            "%7llu of " + std::to_string(v));
    }
    for (float f : {0.0f, 0.084f, 1596.4406738f, 8388607.0f, 1e-30f, -2.5f, 1e20f, FLT_MAX}) {
        for (int width : {0, 11}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%*.6f", width, static_cast<double>(f));
            const std::size_t length = std::strlen(expected);
            // Padded: the block of 16 blanks; the general path of rare
            // values may touch the longest text of any float.
            const bool fast = f >= 0x1p-44f && f < 0x1p23f;
            const std::size_t reach = !fast ? dec::kFixed6MaxChars : length < 16 && width > 0 ? 16 : length;
            expect_within(
                reach, expected, [&](TextWriter& w) { EXPECT_TRUE(dec::put_fixed6(w, f, width)); },
                "%" + std::to_string(width) + ".6f of " + expected);
        }
    }
}

TEST(WriterReach, TimestampTextsStayWithinTheirReach) {
    OutputSink& s = sink();
    s.stamp_layout = kNoStamp;
    const std::int64_t ts = 1609459800;  // 01.01.2021 00:10:00
    expect_within(
        kTscFastReach, "01.01.2021  00:10:00 ", [&](TextWriter& w) { put_tsc(s, w, ts, false); }, "text layout");
    expect_within(
        kTscFastReach, "01.01.2021;00:10:00;", [&](TextWriter& w) { put_tsc(s, w, ts, true); }, "CSV layout");
    expect_within(
        kTscMaxChars, "(ts conversion failed!!);;", [&](TextWriter& w) { put_tsc(s, w, INT64_MAX, true); },
        "failure text");
}

#ifndef NDEBUG
TEST(WriterReachDeathTest, TheTestBuildStopsAStoreBeyondTheSpan) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char buf[16];
    // "     42" fits into 7 bytes, but the padding is stored as a block of 8.
    EXPECT_DEATH(
        {
            TextWriter w(buf, 7);
            dec::put_u64_width(w, 42, 7);
        },
        "beyond its span");
    EXPECT_DEATH(
        {
            TextWriter w(buf, 3);
            w.put("four");
        },
        "beyond its span");
    EXPECT_DEATH(
        {
            TextWriter w(buf, 10);
            dec::put_fixed6(w, 0.5f, 11);
        },
        "beyond its span");
}
#endif

}  // namespace
}  // namespace mvprot
