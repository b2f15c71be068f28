// Dose rates of pulse records: the scaled rate, the built-in table method of
// old firmware, the calibration-item method with dead time and adjust value,
// and the switch between the two calibration tables. Every rate is compared
// bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/walk.h"
#include "UnmanagedWrap/util/util.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

double firmware(const char* text) { return static_cast<double>(mvprot::strtof(text, nullptr)); }

std::string show(float f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g (0x%08X)", static_cast<double>(f), std::bit_cast<std::uint32_t>(f));
    return buf;
}

// Equal to the bit: the same single-precision value, not merely close.
#define EXPECT_SAME_FLOAT(got, want) EXPECT_EQ(show(got), show(want))

walk_state table_state(const char* fw, const nscds_s* table) {
    walk_state ws;
    init_walk(ws, recording_table(), 0);
    ws.v_version = firmware(fw);
    ws.conv = table;
    return ws;
}

void set_table(walk_state& ws, int t, std::initializer_list<cdi_s> items) {
    ws.cal[t].count = 0;
    for (const cdi_s& i : items) ws.cal[t].items[ws.cal[t].count++] = i;
}

walk_state cdi_state(const char* fw, std::uint16_t rate_scale, int adjust, std::initializer_list<cdi_s> items) {
    walk_state ws;
    init_walk(ws, recording_table(), 0);
    ws.v_version = firmware(fw);
    ws.rate_scale = rate_scale;
    ws.adjust = static_cast<std::int8_t>(adjust);
    set_table(ws, 0, items);
    return ws;
}

// The calibration items of the worked examples: the CDI line
// "00000100200300FF4600" with flag bit 1, and a last item for every rate.
constexpr cdi_s kItem0 = {65536, 70, 65280, 800, 1};
constexpr cdi_s kItem1 = {0xFFFFFFFF, 90, 61440, 4, 0};
// gain 1 over denom 1 without dead time: the dose rate is R itself.
constexpr cdi_s kShowsR = {0xFFFFFFFF, 1, 1, 0, 0};

// ---------------------------------------------------------------------------
// Scaled rate

TEST(ScaledRate, RoundsToNearestHalvesUpward) {
    const struct {
        const char* name;
        std::uint16_t rate_scale;
        std::uint64_t n;
        std::uint32_t t;
        float r;
    } cases[] = {
        {"7 in 10 s is 44.8, gives 45", 64, 7, 10, 45.0f},
        {"1 in 128 s is 0.5, rounds up to 1", 64, 1, 128, 1.0f},
        {"1 in 129 s is below 0.5, gives 0", 64, 1, 129, 0.0f},
        {"one pulse per second is 64", 64, 600, 600, 64.0f},
        {"the same record with rate scale 512", 512, 600, 600, 512.0f},
        {"7 in 10 s with rate scale 512 is 358.4, gives 358", 512, 7, 10, 358.0f},
        {"no pulses", 512, 0, 60, 0.0f},
        {"pulses beyond 32 bits are counted whole", 64, 0x100000000ull, 128, 2147483648.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const walk_state ws = cdi_state("7.10", c.rate_scale, 0, {kShowsR});
        EXPECT_SAME_FLOAT(dose_rate(ws, c.n, c.t), c.r);
    }
}

// ---------------------------------------------------------------------------
// Table method

TEST(TableMethod, WorkedExamples) {
    const struct {
        const char* name;
        const char* fw;
        const nscds_s* table;
        std::uint64_t n;
        std::uint32_t t;
        float dr;
    } cases[] = {
        // R 64, segment 0, x 64: (0 x 64 + 4442) x 64 / 655360.
        {"6.01 one pulse per second", "6.01", nscds_def, 600, 600, 0.4337890625f},
        // R 640, segment 2, x 225: (225 + 5340) x 640 / 655360.
        {"6.01 ten pulses per second", "6.01", nscds_def, 6000, 600, 5.4345703125f},
        // R 3200, segment 3, x 1782, slope 1/3 in single precision.
        {"6.01 fifty pulses per second", "6.01", nscds_def, 30000, 600, 33.9697265625f},
        // R 320, segment 0, x 320: (4 x 320 + 4311) x 320 / 655360.
        {"5.36 five pulses per second", "5.36", nscds_538, 3000, 600, 2.72998046875f},
        // R 160, segment 1, x 140: (6 x 140 + 4298) x 160 / 655360.
        {"5.30 two and a half pulses per second", "5.30", nscds_534, 150, 60, 1.25439453125f},
        // One-segment tables: base x R / 655360.
        {"2.235 one pulse per second", "2.235", nscds_224, 600, 600, 0.556249976f},
        {"4.00 one pulse per second", "4.00", nscds_410, 600, 600, 0.5234375f},
        {"5.20 one pulse per second", "5.20", nscds_530, 600, 600, 0.625292957f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SAME_FLOAT(dose_rate(table_state(c.fw, c.table), c.n, c.t), c.dr);
    }
}

// Rates of the table method for given scaled rates R: with T = 64 and rate
// scale 64 (firmware 6.01), R equals N.
struct TableRateCase {
    const char* name;
    const nscds_s* table;
    std::uint64_t r;
    float dr;
};

void expect_table_rates(std::initializer_list<TableRateCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SAME_FLOAT(dose_rate(table_state("6.01", c.table), c.r, 64), c.dr);
    }
}

// A rate equal to a segment's upper belongs to the next segment, with x 0.
TEST(TableMethod, RateEqualToUpperTakesTheNextSegment) {
    expect_table_rates({
        {"nscds_def 414: segment 1, x 296, factor 5330", nscds_def, 414, 3.367034912109375f},
        {"nscds_def 415: segment 2, x 0, factor 5340", nscds_def, 415, 3.381500244140625f},
        {"nscds_def 4814: segment 3, x 3396", nscds_def, 4814, 55.05513f},
        {"nscds_def 4815: segment 4, x 0, factor 7541", nscds_def, 4815, 55.40453338623047f},
        {"nscds_534 19: segment 0, factor 46 x 19 + 3377", nscds_534, 19, 0.12324371188879013f},
        {"nscds_534 20: segment 1, x 0, factor 4298", nscds_534, 20, 0.13116455078125f},
        {"nscds_538 4909: segment 2, x 3524", nscds_538, 4909, 57.31760787963867f},
        {"nscds_538 4910: last segment, x 0, factor 7645", nscds_538, 4910, 57.27684020996094f},
        {"no pulses give 0", nscds_def, 0, 0.0f},
    });
}

// R and x enter the product rounded to single precision; x is taken from
// the low 32 bits of R.
TEST(TableMethod, LargeRatesRoundRateAndOffsetToSinglePrecision) {
    expect_table_rates({
        // 5696 x 16777216 / 655360; with R unrounded it would be 145817.609375.
        {"R 2^24 + 1 counts as 2^24", nscds_224, 16777217, 145817.59375f},
        // x 16777217 counts as 2^24; unrounded 43155112.
        {"x 2^24 + 1 counts as 2^24", nscds_def, 16777217 + 4815, 43155108.0f},
        // The last segment, x = 5000 - 4815 = 185, R 2^32 + 5000.
        {"R beyond 32 bits: x from its low 32 bits", nscds_def, 0x100000000ull + 5000, 49542000.0f},
    });
}

// ---------------------------------------------------------------------------
// Calibration-item method

TEST(CdiMethod, WorkedExamples) {
    const struct {
        const char* name;
        const char* fw;
        std::uint16_t rate_scale;
        int adjust;
        std::uint64_t n;
        std::uint32_t t;
        float dr;
    } cases[] = {
        // R 1024, item 0, divisor 65268, q 71974: 71974 / 65536.
        {"7.10 1200 in 600 s", "7.10", 512, 0, 1200, 600, 1.098236083984375f},
        // x 67/64 and x 59/64: 4822258 / 2^22 and 4246466 / 2^22, exact in single precision.
        {"adjust +3", "7.10", 512, 3, 1200, 600, 1.14971590042114257812f},
        {"adjust -5", "7.10", 512, -5, 1200, 600, 1.01243638992309570312f},
        // R 853333, item 1, divisor 48107, q 104624333.
        {"7.10 100000 in 60 s", "7.10", 512, 0, 100000, 60, 1596.440673828125f},
        {"7.10 no pulses", "7.10", 512, 0, 0, 600, 0.0f},
        // R 128, divisor 65279, q 8995.
        {"6.85 with rate scale 64", "6.85", 64, 0, 1200, 600, 0.1372528076171875f},
        // Factor 1 - 127/64: a negative rate, reported as computed.
        {"adjust -127 gives a negative rate", "7.10", 512, -127, 1200, 600, -1.08107614517211914062f},
        {"adjust +127", "7.10", 512, 127, 1200, 600, 3.27754831314086914062f},
        // R equal to item 0's upper uses item 0: divisor 64480, q 4662650.
        {"rate equal to upper uses that item", "7.10", 512, 0, 65536, 512, 71.146392822265625f},
        // One above: item 1, divisor 61440 - 1024, q 6398188.
        {"rate one above upper uses the next item", "7.10", 512, 0, 65537, 512, 97.62860107421875f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const walk_state ws = cdi_state(c.fw, c.rate_scale, c.adjust, {kItem0, kItem1});
        EXPECT_SAME_FLOAT(dose_rate(ws, c.n, c.t), c.dr);
    }
}

TEST(CdiMethod, NoRateWhereNoItemOrNoDivisor) {
    const struct {
        const char* name;
        std::vector<cdi_s> items;
        std::uint64_t n;
        std::uint32_t t;
        float dr;
    } cases[] = {
        {"rate above every upper", {kItem0}, 100000, 60, -1.0f},
        {"empty table", {}, 1200, 600, -1.0f},
        {"empty table, no pulses", {}, 0, 600, -1.0f},
        {"rate above 32 bits passes the last upper", {kShowsR}, 0x800000ull, 1, -1.0f},  // R = 2^32
        {"divisor 0", {{0xFFFFFFFF, 70, 0, 0, 0}}, 1200, 600, -1.0f},
        {"divisor 0, no pulses", {{0xFFFFFFFF, 70, 0, 0, 0}}, 0, 600, -1.0f},
        {"interval 0", {kItem0}, 1200, 0, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        walk_state ws = cdi_state("7.10", 512, 0, {});
        for (const cdi_s& i : c.items) ws.cal[0].items[ws.cal[0].count++] = i;
        EXPECT_SAME_FLOAT(dose_rate(ws, c.n, c.t), c.dr);
    }
}

// The dead-time term floor(dtime x R / 2^s) must stay below denom: at or
// above it the tube is saturated and the record gets no rate. With T 512
// and rate scale 512, R equals N.
TEST(CdiMethod, SaturatedDeadTimeGivesNoRate) {
    const struct {
        const char* name;
        cdi_s item;
        std::uint64_t r;
        float dr;
    } cases[] = {
        // dtime 256, shift 8: the term is R. Divisor 1: q = gain x 2^16 x R.
        {"coarse: term denom - 1 converts", {0xFFFFFFFF, 1, 100, 256, 0}, 99, 99.0f},
        {"coarse: term equal to denom", {0xFFFFFFFF, 1, 100, 256, 0}, 100, -1.0f},
        // Wrapped to 32 bits, this divisor would be 2^32 - 1 and the rate a tiny 101 / 65536.
        {"coarse: term one above denom", {0xFFFFFFFF, 65535, 100, 256, 0}, 101, -1.0f},
        {"coarse: term far above denom", {0xFFFFFFFF, 65535, 100, 65535, 0}, 1000000, -1.0f},
        // dtime 65535, shift 16: the term for R 65535 is 65534, for 65536 it is 65535.
        {"fine: term denom - 1 converts", {0xFFFFFFFF, 1, 65535, 65535, 1}, 65535, 65535.0f},
        {"fine: term equal to denom", {0xFFFFFFFF, 1, 65535, 65535, 1}, 65536, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const walk_state ws = cdi_state("7.10", 512, 0, {c.item});
        EXPECT_SAME_FLOAT(dose_rate(ws, c.r, 512), c.dr);
    }
}

TEST(DoseRate, FirmwareChoosesTheMethod) {
    // A state holding both a built-in table and calibration items.
    // 1200 in 600 s: R 128 with rate scale 64.
    const struct {
        const char* fw;
        float dr;
    } cases[] = {
        {"6.01", 0.8734375f},            // below 6.0115: nscds_def segment 1, (3 x 10 + 4442) x 128 / 655360
        {"6.012", 0.1372528076171875f},  // from 6.0115 on: the items
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fw);
        walk_state ws = cdi_state(c.fw, 64, 0, {kItem0, kItem1});
        ws.conv = nscds_def;
        EXPECT_SAME_FLOAT(dose_rate(ws, 1200, 600), c.dr);
    }
}

// ---------------------------------------------------------------------------
// Calibration set switch

TEST(CalibrationSwitch, NumberZeroSelectsTableZeroAnyOtherTableOne) {
    // Table 0: items 0 and 1 of the worked examples. Table 1: one item with
    // twice the gain, so that a rate shows which table converted it.
    walk_state ws = cdi_state("7.10", 512, -5, {kItem0, kItem1});
    set_table(ws, 1, {{0xFFFFFFFF, 140, 65280, 800, 1}});
    const float t0 = dose_rate(ws, 1200, 600);
    EXPECT_SAME_FLOAT(t0, 1.01243638992309570312f);

    const struct {
        std::uint8_t cds;
        std::uint8_t active;
    } steps[] = {{1, 1}, {0, 0}, {5, 1}, {5, 1}, {0, 0}, {255, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE("CDS " + std::to_string(s.cds));
        switch_calibration(ws, s.cds);
        EXPECT_EQ(ws.active, s.active);
        // q 143948 over 65536, x 59/64: twice table 0's rate.
        EXPECT_SAME_FLOAT(dose_rate(ws, 1200, 600), s.active == 0 ? t0 : 2.02487277984619140625f);
        // Nothing else of the calibration changes.
        EXPECT_EQ(int{ws.adjust}, -5);
        EXPECT_EQ(ws.rate_scale, 512);
        EXPECT_EQ(ws.cal[0].count, 2);
        EXPECT_EQ(ws.cal[1].count, 1);
    }
}

TEST(CalibrationSwitch, ItemCountSwitchesWithTheTable) {
    // Table 0 with one item, a second one left behind its count; table 1
    // with both. 100000 in 60 s needs the second item.
    walk_state ws = cdi_state("7.10", 512, 0, {kItem0, kItem1});
    ws.cal[0].count = 1;
    set_table(ws, 1, {kItem0, kItem1});
    EXPECT_SAME_FLOAT(dose_rate(ws, 100000, 60), -1.0f);
    switch_calibration(ws, 1);
    EXPECT_SAME_FLOAT(dose_rate(ws, 100000, 60), 1596.440673828125f);

    // An empty table 1: no rate until table 0 is back.
    set_table(ws, 1, {});
    EXPECT_SAME_FLOAT(dose_rate(ws, 1200, 600), -1.0f);
    EXPECT_SAME_FLOAT(dose_rate(ws, 0, 600), -1.0f);
    switch_calibration(ws, 0);
    EXPECT_SAME_FLOAT(dose_rate(ws, 1200, 600), 1.098236083984375f);
}

TEST(DoseRate, EveryRecordGetsOneOutDr) {
    walk_state ws = cdi_state("7.10", 512, 0, {kItem0});
    recorded_calls().clear();
    convert_record(ws, 1200, 600);
    convert_record(ws, 100000, 60);
    EXPECT_EQ(recorded_calls(), (std::vector<std::string>{"out_dr(1.09823608)", "out_dr(-1)"}));
}

// The rates kept by R give what the conversion gives, to the bit: on both
// tables, across calibration switches, for rates beyond the kept range, and
// in a later walk whose calibration differs (its own stamp).
TEST(KeptRates, EqualTheComputedRateAcrossTablesAndWalks) {
    constexpr cdi_s kOther = {0xFFFFFFFF, 77, 60000, 300, 1};
    const struct {
        std::uint64_t pulses;
        std::uint32_t interval;
        std::uint8_t cds;
    } records[] = {
        {300, 600, 0},
        {301, 600, 0},
        {300, 600, 1},
        {300, 600, 0},
        {5, 60, 1},
        {5, 60, 0},
        {0, 600, 0},
        {0, 600, 1},
        {300, 600, 1},
        {1, 1, 0},
        {100000, 60, 1},
        {100000, 60, 1},
        {2047ull << 29, 600, 0},
        {301, 600, 0},
        {7, 10, 1},
        {7, 10, 0},
        // Around 512 x pulses = 2^32 on one interval: the product of the
        // last records below 2^32, then beyond it; then the shortest
        // interval with a reciprocal, twice.
        {8388606, 600, 0},
        {8388607, 600, 0},
        {8388608, 600, 0},
        {8388607, 600, 1},
        {3, 2, 0},
        {4, 2, 0},
        {3, 1, 0},
    };
    // Walk after walk: a new adjust value, then only table 1 changed, then
    // the same calibration again (its rates found kept).
    const struct {
        int adjust;
        std::uint16_t gain1;
    } walks[] = {{0, 77}, {12, 77}, {-40, 77}, {-40, 78}, {-40, 78}};
    for (const auto& walk : walks) {
        SCOPED_TRACE(std::to_string(walk.adjust) + ", gain " + std::to_string(walk.gain1));
        walk_state ws = cdi_state("7.10", 512, walk.adjust, {kItem0, kItem1});
        cdi_s other = kOther;
        other.gain = walk.gain1;
        set_table(ws, 1, {other});
        begin_rates(ws);
        for (int round = 0; round < 2; ++round) {  // the second round finds the rates kept
            for (const auto& r : records) {
                switch_calibration(ws, r.cds);
                recorded_calls().clear();
                convert_record(ws, r.pulses, r.interval);
                const float want = dose_rate(ws, r.pulses, r.interval);
                ASSERT_EQ(recorded_calls().size(), 1u);
                char expected[64];
                std::snprintf(expected, sizeof expected, "out_dr(%.9g)", static_cast<double>(want));
                EXPECT_EQ(recorded_calls()[0], want < 0 ? "out_dr(-1)" : std::string(expected))
                    << r.pulses << " in " << r.interval << " s, table " << int{r.cds};
            }
        }
    }
}

// The division by the record's interval through its reciprocal, against
// the division, for every interval the events can give (the tables of the
// older and newer codes, and every out-of-band length in units of 60 and
// 10 s) and for every divisor up to 2^16, at the dividends where a wrong
// quotient would show first: around the multiples of the divisor and at
// the top of the 32-bit range; beyond it the division itself is used.
TEST(IntervalReciprocal, EqualsTheDivisionForEveryIntervalThatOccurs) {
    std::vector<std::uint32_t> divisors = {604800, 259200, 86400, 43200, 7200, 3600, 1800, 600, 300, 120, 60, 30, 10};
    for (std::uint32_t k = 1; k <= 65535; ++k) {
        divisors.push_back(k * 60);
        divisors.push_back(k * 10);
        divisors.push_back(k);
    }
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    interval_reciprocal r{};
    std::size_t wrong = 0;
    for (const std::uint32_t d : divisors) {
        const std::uint64_t top = 0xFFFFFFFFull;
        const std::uint64_t last_multiple = top - top % d;
        const std::uint64_t k = next() % (top / d + 1);
        const std::uint64_t ns[] = {0,
                                    1,
                                    d - 1u,
                                    d,
                                    d + 1,
                                    k * d,
                                    k * d + d - 1u,
                                    k * d == 0 ? 0 : k * d - 1,
                                    top,
                                    top - 1,
                                    last_multiple,
                                    last_multiple - 1,
                                    next() & top,
                                    top + 1,
                                    (next() >> 1) | (top + 1)};
        for (const std::uint64_t n : ns) wrong += divide_by_interval(r, n, d) != n / d;
    }
    EXPECT_EQ(wrong, 0u);
    // Through the record's conversion: 1 s intervals and 0 pulses included.
    EXPECT_EQ(divide_by_interval(r, 12345, 1), 12345u);
    EXPECT_EQ(divide_by_interval(r, 0, 7), 0u);
}

// ---------------------------------------------------------------------------
// Whole dumps

// Firmware 7.10 with the worked-example items in table 0, the adjust value
// of the header, and the given second header and items as table 1.
std::string dump_with_tables(const std::string& adjust, std::initializer_list<std::string> table1,
                             const Bytes& protocol) {
    std::vector<std::string> block = {"MIRVALDETIX SoftCal gueltig", "B0 00 02 01 " + adjust, "00000100200300FF4600",
                                      "FFFFFFFF040000F05A00"};
    block.insert(block.end(), table1);
    return dump_710(protocol, {.hw = "MSP430", .status = "OK", .calibration = block}).text();
}

const Bytes kStart = timestamp6(2021, 1, 1, 0, 0, 0);
const Bytes k600s = interval(0x08);
const Bytes k60s = interval(0x0B);

TEST(DoseRateDump, ReportRowsCarryTheRate) {
    const Bytes protocol = kStart + k600s + count(1200) + k60s + count(1000, 7);
    const std::string dump = dump_with_tables("00", {"B0 00 00 00 00"}, protocol);

    const Report text = run_report(dump, 1);
    EXPECT_EQ(text.status, 0) << text.text;
    const auto lines = report_lines(text.text);
    ASSERT_GE(lines.size(), 3u);
    // 1200 in 600 s: R 1024, item 0. 128000 in 60 s: R 1092267, item 1,
    // divisor 61440 - 17066 = 44374, q 145185309.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"01.01.2021  00:10:00     1200 pulses in     600s, dH/dt =    1.098236 uSv/h",
                                        "                      Protocol interval now 60 sec",
                                        "01.01.2021  00:11:00   128000 pulses in      60s, dH/dt = 2215.352051 uSv/h"}))
        << text.text;
    EXPECT_EQ(text.rows, 2);

    const Report csv = run_report(dump, 0);
    EXPECT_EQ(csv.status, 0) << csv.text;
    const auto rows = report_lines(csv.text);
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), "01.01.2021;00:10:00;1200;600;1.098236;") != rows.end())
        << csv.text;
    EXPECT_EQ(rows.back(), "01.01.2021;00:11:00;128000;60;2215.352051;");
}

TEST(DoseRateDump, AdjustValueOfTheHeader) {
    const Bytes protocol = kStart + k600s + count(1200);
    const struct {
        const char* v4;
        const char* rate;
    } cases[] = {{"03", "out_dr(1.1497159)"}, {"85", "out_dr(1.01243639)"}, {"FF", "out_dr(-1.08107615)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v4);
        std::string message = "unset";
        const auto calls = decoder_calls(dump_with_tables(c.v4, {"B0 00 00 00 00"}, protocol), &message);
        EXPECT_EQ(message, "");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.rate);
    }
    // A negative rate prints as NaN and is not counted.
    const Report r = run_report(dump_with_tables("FF", {"B0 00 00 00 00"}, protocol), 1);
    EXPECT_EQ(report_lines(r.text).back(), "01.01.2021  00:10:00     1200 pulses in     600s, dH/dt = NaN");
    EXPECT_EQ(r.rows, 0);
}

TEST(DoseRateDump, CalibrationSetEventsSwitchTables) {
    // Calibration set 1 selects table 1, set 0 table 0, set 5 table 1 again.
    const Bytes record = count(1200);
    const Bytes protocol = kStart + k600s + record + cds(1) + record + cds(0) + record + cds(5) + record;
    std::string message = "unset";
    auto calls = decoder_calls(dump_with_tables("00", {"B0 00 00 00 00"}, protocol), &message);
    EXPECT_EQ(message, "");
    std::vector<std::string> tail;
    for (const auto& c : calls)
        if (c.rfind("out_dr(", 0) == 0 || c.rfind("out_cds_changed(", 0) == 0) tail.push_back(c);
    EXPECT_EQ(tail,
              (std::vector<std::string>{"out_dr(1.09823608)", "out_cds_changed(1)", "out_dr(-1)", "out_cds_changed(0)",
                                        "out_dr(1.09823608)", "out_cds_changed(5)", "out_dr(-1)"}));

    // Table 1 with one item of gain 140 (0x8C): twice table 0's rate.
    calls = decoder_calls(dump_with_tables("00", {"B0 00 01 01 00", "FFFFFFFF200300FF8C00"}, protocol), &message);
    EXPECT_EQ(message, "");
    tail.clear();
    for (const auto& c : calls)
        if (c.rfind("out_dr(", 0) == 0) tail.push_back(c);
    EXPECT_EQ(tail, (std::vector<std::string>{"out_dr(1.09823608)", "out_dr(2.19647217)", "out_dr(1.09823608)",
                                              "out_dr(2.19647217)"}));

    // In the report, table 1's empty rows are NaN and not counted.
    const Report r = run_report(dump_with_tables("00", {"B0 00 00 00 00"}, protocol), 0);
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.rows, 2);
}

TEST(DoseRateDump, SaturatedTubeGivesNaN) {
    // One item, denom 100, dtime 256 with shift 8: the term is R. 60 s with
    // rate scale 512: 11 pulses give R 94 (converts), 12 give R 102 (saturated).
    const Bytes protocol = kStart + k60s + count(11) + count(12);
    const Report r =
        run_report(dump_710(protocol, {.hw = "MSP430",
                                       .status = "OK",
                                       .calibration = {"B0 00 01 00 00", "FFFFFFFF000164000100", "B0 00 00 00 00"}})
                       .text(),
                   1);
    EXPECT_EQ(r.status, 0) << r.text;
    const auto lines = report_lines(r.text);
    ASSERT_GE(lines.size(), 2u);
    // q = 2^16 x 94 / 6: 1026730, over 65536.
    EXPECT_EQ(lines[lines.size() - 2], "01.01.2021  00:01:00       11 pulses in      60s, dH/dt =   15.666656 uSv/h");
    EXPECT_EQ(lines.back(), "01.01.2021  00:02:00       12 pulses in      60s, dH/dt = NaN");
    EXPECT_EQ(r.rows, 1);
}

}  // namespace
}  // namespace mvprot::test
