// The calibration step of the walk: the built-in conversion tables and their
// selection by firmware version for devices without a calibration block, and
// the "c" block in its header layouts A to F with its CDI lines, end markers,
// second table and every message.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/walk.h"
#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/util/util.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

// The firmware version as the version line delivers it: the text rounded to
// single precision, then widened.
double firmware(const char* text) { return static_cast<double>(mvprot::strtof(text, nullptr)); }

// The calibration step alone, on a dump text of the given lines, with the
// walk's cursor at line 0.
struct Parsed {
    std::string message;             // "" when the step succeeded
    std::vector<std::string> calls;  // callbacks made during the step
    walk_state ws;
    // The lines as given. Each becomes one line of the dump text, so ws.cursor indexes this vector
    // as it does the decoder's line table; an element must not hold a line end itself.
    std::vector<std::string> lines;

    // The line the cursor stands on afterwards, or "(end)".
    std::string next_line() const { return ws.cursor < lines.size() ? lines[ws.cursor] : "(end)"; }
};

// Runs the decoder's own split and initialisation, then enters read_calibration directly instead
// of walking the sections before it. A failure is a returned text, success a null pointer, which
// becomes "" here.
Parsed parse(const char* fw, const std::vector<std::string>& lines) {
    Parsed p;
    p.lines = lines;
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    std::uint16_t n = 0;
    // Fills the decoder's line table, which outlives the call: a row keeps the tail of a longer
    // line from an earlier parse. ShortCdiLineReadsNulPastItsEnd builds on that.
    EXPECT_EQ(split_into_lines(text.c_str(), &n), kRunOk);
    init_walk(p.ws, recording_table(), n);
    // The version step does not run here, so its result is put in by hand, after init_walk has set
    // up the state and before the step that chooses a layout by it.
    p.ws.v_version = firmware(fw);
    // The recorder is shared by all runs; without this, calls would begin with those of the parse
    // before.
    recorded_calls().clear();
    const char* m = read_calibration(p.ws);
    p.message = m != nullptr ? m : "";
    p.calls = recorded_calls();
    return p;
}

// One calibration item as a test expects it. The order is that of the decoder's item, not of the
// text: a CDI line gives upper, dtime, denom, gain, and dt_fine comes from the header's flag mask.
struct Item {
    std::uint32_t upper;
    std::uint16_t gain, denom, dtime;
    std::uint8_t dt_fine;
};

// Tables are compared as text, so a mismatch prints the values of both. The count is printed as it
// stands but at most eight items are read, so a wrong count shows up without a read beyond the
// eighth item.
std::string describe(const cal_table& t) {
    std::string s = "count " + std::to_string(t.count) + ":";
    for (int i = 0; i < t.count && i < 8; ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " {upper %u gain %u denom %u dtime %u fine %u}", t.items[i].upper,
                      unsigned{t.items[i].gain}, unsigned{t.items[i].denom}, unsigned{t.items[i].dtime},
                      unsigned{t.items[i].dt_fine});
        s += buf;
    }
    return s;
}

// Puts the expected items through the same describe, so both sides share one format and can differ
// by their values alone.
std::string describe_items(const std::vector<Item>& items) {
    cal_table t{};
    t.count = static_cast<std::uint8_t>(items.size());
    for (std::size_t i = 0; i < items.size() && i < 8; ++i)
        t.items[i] = {items[i].upper, items[i].gain, items[i].denom, items[i].dtime, items[i].dt_fine};
    return describe(t);
}

// ---------------------------------------------------------------------------
// Built-in tables

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

struct Segment {
    std::uint32_t upper;
    std::uint32_t slope_bits;  // the single-precision slope, bit for bit
    std::uint16_t base;
};

// A segment applies up to its upper value, and the last one, with upper 0, to everything above.
// The nonzero slopes not listed below are exact: 0x42380000 is 46, 0x40C00000 is 6, 0x40800000 is
// 4, 0x40400000 is 3, 0x3F800000 is 1 and 0x3E800000 is 0.25.
TEST(BuiltinTables, SegmentsHoldTheFirmwareValuesBitForBit) {
    // Slopes given as fractions are the nearest single-precision values:
    // 0.8 = 0x3F4CCCCD, 1/7 = 0x3E124925, 1/21 = 0x3D430C31,
    // 1/22 = 0x3D3A2E8C, 1/3 = 0x3EAAAAAB, 0.1 = 0x3DCCCCCD.
    const struct {
        const char* name;
        const nscds_s* table;
        std::vector<Segment> segments;
    } cases[] = {
        {"nscds_224", nscds_224, {{0, 0x00000000, 5696}}},
        {"nscds_410", nscds_410, {{0, 0x00000000, 5360}}},
        {"nscds_530", nscds_530, {{0, 0x00000000, 6403}}},
        {"nscds_534",
         nscds_534,
         {{20, 0x42380000, 3377},
          {200, 0x40C00000, 4298},
          {2000, 0x3F4CCCCD, 5345},
          {20000, 0x3E124925, 6830},
          {0, 0x3D430C31, 9457}}},
        {"nscds_538",
         nscds_538,
         {{396, 0x40800000, 4311}, {1385, 0x3F800000, 5797}, {4910, 0x3E800000, 6771}, {0, 0x3D3A2E8C, 7645}}},
        {"nscds_def",
         nscds_def,
         {{118, 0x00000000, 4442},
          {415, 0x40400000, 4442},
          {1418, 0x3F800000, 5340},
          {4815, 0x3EAAAAAB, 6363},
          {0, 0x3DCCCCCD, 7541}}},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            SCOPED_TRACE(std::string(c.name) + " segment " + std::to_string(i));
            EXPECT_EQ(c.table[i].upper, c.segments[i].upper);
            EXPECT_EQ(bits(c.table[i].slope), c.segments[i].slope_bits);
            EXPECT_EQ(c.table[i].base, c.segments[i].base);
        }
        // Only the last segment has upper 0, so the segment walk stops there.
        for (std::size_t i = 0; i + 1 < c.segments.size(); ++i) EXPECT_NE(c.table[i].upper, 0u) << c.name;
    }
}

// The version is rounded to single precision before it is compared, so the bounds must be singles
// too. 5.295 rounds up to 0x40A970A4, slightly above the decimal value: against a double bound of
// 5.295 that firmware would exceed its own row and take nscds_534.
TEST(BuiltinTables, SelectorBoundsAreSinglePrecision) {
    const struct {
        std::uint32_t fw_max_bits;  // nearest single to the bound
        // Set for the one row whose tube is reported as ZP 1401; the others report LND 712.
        std::uint8_t zp1401;
        const nscds_s* segs;
    } rows[6] = {
        {0x400F0A3D, 0, nscds_224},  // 2.235
        {0x40830A3D, 0, nscds_410},  // 4.095
        {0x40A970A4, 0, nscds_530},  // 5.295
        {0x40AAB852, 0, nscds_534},  // 5.335
        {0x40AC0000, 1, nscds_538},  // 5.375
        {0x40DFF7CF, 0, nscds_def},  // 6.999
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("NSCD row " + std::to_string(i));
        EXPECT_EQ(bits(NSCD[i].fw_max), rows[i].fw_max_bits);
        EXPECT_EQ(NSCD[i].zp1401, rows[i].zp1401);
        EXPECT_EQ(NSCD[i].segs, rows[i].segs);
    }
}

// The first five bounds are tried at the bound and just above it: a version equal to the bound
// still belongs to the row, so 2.235 takes nscds_224 and 2.236 takes nscds_410. The bound 6.999 of
// the last row is not reached, since from 6.012 on a calibration block is expected instead.
TEST(BuiltinTables, OldFirmwareSelectsItsRowWithoutReadingALine) {
    const struct {
        const char* fw;
        const nscds_s* table;
        const char* tube;
    } cases[] = {
        {"1.99", nscds_224, "LND 712"},  // the version of dumps without a version section
        {"2.10", nscds_224, "LND 712"},  {"2.235", nscds_224, "LND 712"},  // equal to the bound in single precision
        {"2.236", nscds_410, "LND 712"}, {"4.095", nscds_410, "LND 712"}, {"4.096", nscds_530, "LND 712"},
        {"5.295", nscds_530, "LND 712"}, {"5.30", nscds_534, "LND 712"},  {"5.335", nscds_534, "LND 712"},
        {"5.34", nscds_538, "ZP 1401"},  {"5.36", nscds_538, "ZP 1401"},  {"5.375", nscds_538, "ZP 1401"},
        {"5.376", nscds_def, "LND 712"}, {"5.99", nscds_def, "LND 712"},  {"6.01", nscds_def, "LND 712"},
        {"6.011", nscds_def, "LND 712"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("firmware ") + c.fw);
        // A "c" block in the dump is not looked at by this firmware.
        const Parsed p = parse(c.fw, {"c", "B8 00 01 01 00", "00000100200300FF4600"});
        EXPECT_EQ(p.message, "");
        EXPECT_EQ(p.ws.conv, c.table);
        EXPECT_EQ(p.calls, std::vector<std::string>{"out_dev_cal_tube('" + std::string(c.tube) + "')"});
        // Cursor 0 and an empty cal[0] show that the "c" block was neither consumed nor parsed.
        EXPECT_EQ(p.ws.cursor, 0);
        EXPECT_EQ(p.ws.cal[0].count, 0);
        EXPECT_EQ(p.ws.rate_scale, 64);
    }
}

TEST(BuiltinTables, FirstFirmwareWithABlockLooksForTheSection) {
    const Parsed p = parse("6.012", {"s", "OK"});
    // The failure is the proof: the lines hold no "c", so just a firmware that searches for the
    // section can run out of them. 6.011 in the test above succeeds without looking.
    EXPECT_EQ(p.message, "end of dump reached");
    EXPECT_EQ(p.ws.conv, nullptr);
    EXPECT_TRUE(p.calls.empty());
}

// ---------------------------------------------------------------------------
// Calibration blocks that parse

// CDI lines of eight-digit layout and the items they hold.
const char kCdiA[] = "00000100200300FF4600";  // upper 65536, dtime 800, denom 65280, gain 70
// Every number is written low byte first, two digits a byte. Here FFFFFFFF is upper, 0400 is dtime
// 0x0004, 00F0 is denom 0xF000, 61440, and 5A00 is gain 0x005A, 90.
const char kCdiB[] = "FFFFFFFF040000F05A00";  // upper 0xFFFFFFFF, dtime 4, denom 61440, gain 90
// 10270000 is 0x00002710, 10000, which a reader taking the high byte first would see as
// 0x10270000.
const char kCdiC[] = "10270000080000800100";  // upper 10000, dtime 8, denom 32768, gain 1
// An upper of 0 ends the table in layout A, but layout C and the second table of 7.10 take this
// line as an ordinary item of zeros.
const char kCdiZero[] = "00000000000000000000";
// The fine flag is an argument because it depends on the item's position in the table and the
// header's mask, so one CDI line can give either value.
Item item_a(std::uint8_t fine) { return {65536, 70, 65280, 800, fine}; }
Item item_b(std::uint8_t fine) { return {0xFFFFFFFF, 90, 61440, 4, fine}; }
Item item_c(std::uint8_t fine) { return {10000, 1, 32768, 8, fine}; }
// Layout A lines: upper of two bytes.
const char kCdi4[] = "9001200300FF4600";     // upper 400, dtime 800, denom 65280, gain 70
// Same field order with a two-byte upper, 16 digits in place of 20: upper 0000, then dtime 0000,
// denom 00FF, 65280, and gain 5000, 80.
const char kCdi4End[] = "0000000000FF5000";  // upper 0: the last item
Item item_4(std::uint8_t fine) { return {400, 70, 65280, 800, fine}; }
// The 0 of the text is stored as 0xFFFFFFFF, so a search by upper value ends at this item for any
// rate.
Item item_4end(std::uint8_t fine) { return {0xFFFFFFFF, 80, 65280, 0, fine}; }

// A block that must parse and what it leaves in the walk state. A value the layout does not carry
// is expected as 0, for example adjust in layouts A to E and tube_code in A to C.
struct BlockCase {
    const char* name;
    const char* fw;
    // Ends with a line beyond the block, to show that nothing after it is consumed.
    std::vector<std::string> lines;
    const char* tube;
    std::vector<Item> table0;
    std::vector<Item> table1;
    std::uint16_t rate_scale;
    int adjust;
    std::uint32_t cal_word;
    // The first header byte in layouts D to F, kept also when it names no known tube, as B1 does.
    std::uint8_t tube_code;
    const char* next;  // the line the cursor stands on afterwards
};

// Bit i of the flag mask is the fine flag of item i. Layout A's V1 05FF has the mask 05, binary
// 101, so items 0 and 2 carry 1 and items 1 and 3 carry 0. Layout B's C0 sets bits 6 and 7, beyond
// its two items, so both carry 0. In that layout an upper of FFFFFFFF is replaced by the
// calibration word: 3412 reads as 0x1234. On 7.10 a second header fills table 1, while tube and
// adjust stay those of the first.
const BlockCase kBlocks[] = {
    {"layout A: an upper of 0 ends the table and covers every rate",
     "6.015",
     {"c", "00 FF00", kCdi4, kCdi4End, "NEXT"},
     "unknown",
     {item_4(1), item_4end(1)},
     {},
     64,
     0,
     0,
     0,
     "NEXT"},
    {"layout A: the flag mask is the high byte of V1, V0 is not the count",
     "6.015",
     {"c", "01 05FF", kCdi4, kCdi4, kCdi4, kCdi4End, "NEXT"},
     "unknown",
     {item_4(1), item_4(0), item_4(1), item_4end(0)},
     {},
     64,
     0,
     0,
     0,
     "NEXT"},
    {"layout A: eight items without a marker",
     "6.015",
     {"c", "00 0000", kCdi4, kCdi4, kCdi4, kCdi4, kCdi4, kCdi4, kCdi4, kCdi4, "0000"},
     "unknown",
     {item_4(0), item_4(0), item_4(0), item_4(0), item_4(0), item_4(0), item_4(0), item_4(0)},
     {},
     64,
     0,
     0,
     0,
     "0000"},
    {"layout B: an upper of FFFFFFFF ends the table with the calibration word",
     "6.03",
     {"c", "08 C0 FFFF", kCdiA, kCdiB, "NEXT"},
     "unknown",
     {item_a(0), {65535, 90, 61440, 4, 0}},
     {},
     64,
     0,
     65535,
     0,
     "NEXT"},
    {"layout B: the calibration word is read low byte first",
     "6.03",
     {"c", "02 03 3412", kCdiA, kCdiB, "NEXT"},
     "unknown",
     {item_a(1), {0x1234, 90, 61440, 4, 1}},
     {},
     64,
     0,
     0x1234,
     0,
     "NEXT"},
    {"layout B: a calibration word of odd length reads 0",
     "6.03",
     {"c", "02 00 FFF", kCdiB, "NEXT"},
     "unknown",
     {{0, 90, 61440, 4, 0}},
     {},
     64,
     0,
     0,
     0,
     "NEXT"},
    {"layout B: the item count limits the lines read",
     "6.03",
     {"c", "01 01 FFFF", kCdiA, "NEXT"},
     "unknown",
     {item_a(1)},
     {},
     64,
     0,
     65535,
     0,
     "NEXT"},
    {"layout C: three items with flags 1 0 1, no end markers",
     "6.07",
     {"c", "03 05", kCdiA, kCdiB, kCdiZero, "NEXT"},
     "unknown",
     {item_a(1), item_b(0), {0, 0, 0, 0, 1}},
     {},
     64,
     0,
     0,
     0,
     "NEXT"},
    {"layout D: tube N205, count from V1, mask from V2",
     "6.5",
     {"c", "62 02 0003", kCdiA, kCdiC, "NEXT"},
     "N205",
     {item_a(1), item_c(1)},
     {},
     64,
     0,
     0,
     0x62,
     "NEXT"},
    {"layout D: a four-digit mask keeps its low byte",
     "6.5",
     {"c", "B0 01 0102", kCdiA, "NEXT"},
     "LND 712",
     {item_a(0)},
     {},
     64,
     0,
     0,
     0xB0,
     "NEXT"},
    {"layout E: tube LND 712, rate scale 512, no adjust value",
     "6.95",
     {"c", "B0 00 03 07", kCdiA, kCdiB, kCdiC, "NEXT"},
     "LND 712",
     {item_a(1), item_b(1), item_c(1)},
     {},
     512,
     0,
     0,
     0xB0,
     "NEXT"},
    {"layout F: marker line, tube ZP 1401, adjust -5",
     "7.05",
     {"c", "MIRVALDETIX SoftCal gueltig", "B8 00 02 01 85", kCdiA, kCdiB, "NEXT"},
     "ZP 1401",
     {item_a(1), item_b(0)},
     {},
     512,
     -5,
     0,
     0xB8,
     "NEXT"},
    {"layout F: blanks and tabs around and between the fields",
     "7.05",
     {"c", "  B8 \t 00\t\t02  01   85 \t", kCdiA, kCdiB, "NEXT"},
     "ZP 1401",
     {item_a(1), item_b(0)},
     {},
     512,
     -5,
     0,
     0xB8,
     "NEXT"},
    {"layout F: item count 0 reads no CDI line",
     "7.05",
     {"c", "B8 00 00 00 05", "NEXT"},
     "ZP 1401",
     {},
     {},
     512,
     5,
     0,
     0xB8,
     "NEXT"},
    {"layout F: an unknown tube code is no fault",
     "7.05",
     {"c", "B1 00 01 00 00", kCdiC, "NEXT"},
     "unknown",
     {item_c(0)},
     {},
     512,
     0,
     0,
     0xB1,
     "NEXT"},
    {"layout F: header fields are read up to their first non-hex character",
     "7.05",
     {"c", "B8 00 1Z 03 00", kCdiC, "NEXT"},
     "ZP 1401",
     {item_c(1)},
     {},
     512,
     0,
     0,
     0xB8,
     "NEXT"},
    {"lines between the status section and c are skipped",
     "7.05",
     {"s", "OK", "c1", " c", "c", "B8 00 01 00 00", kCdiC, "NEXT"},
     "ZP 1401",
     {item_c(0)},
     {},
     512,
     0,
     0,
     0xB8,
     "NEXT"},
    {"text after the last field of a CDI line is ignored",
     "7.05",
     {"c", "B8 00 01 00 00", std::string(kCdiC) + "FFFF tail", "NEXT"},
     "ZP 1401",
     {item_c(0)},
     {},
     512,
     0,
     0,
     0xB8,
     "NEXT"},
    {"marker below 6.9: the third field is not looked at",
     "6.5",
     {"c", "MIRVALDETIX SoftCal ungueltig", "62 01 0000", kCdiA, "NEXT"},
     "N205",
     {item_a(0)},
     {},
     64,
     0,
     0,
     0x62,
     "NEXT"},
    {"marker below 6.9 without a third field",
     "6.5",
     {"c", "MIRVALDETIX\tSoftCal", "62 01 0000", kCdiA, "NEXT"},
     "N205",
     {item_a(0)},
     {},
     64,
     0,
     0,
     0x62,
     "NEXT"},
    {"marker: fields after the third are ignored",
     "6.95",
     {"c", "MIRVALDETIX  SoftCal\tgueltig ungueltig 1 2 3", "B8 00 01 00", kCdiA, "NEXT"},
     "ZP 1401",
     {item_a(0)},
     {},
     512,
     0,
     0,
     0xB8,
     "NEXT"},
    {"7.10: second header and three items of table 1; tube and adjust from the first header",
     "7.10",
     {"c", "B0 00 01 01 85", kCdiA, "B8 00 03 00 00", kCdiB, kCdiC, kCdiA, "NEXT"},
     "LND 712",
     {item_a(1)},
     {item_b(0), item_c(0), item_a(0)},
     512,
     -5,
     0,
     0xB0,
     "NEXT"},
    {"7.10: the flag mask of the second header, its V4 is not the adjust value",
     "7.10",
     {"c", "B8 00 01 01 00", kCdiA, "B8 00 02 02 7F", kCdiB, kCdiC, "NEXT"},
     "ZP 1401",
     {item_a(1)},
     {item_b(0), item_c(1)},
     512,
     0,
     0,
     0xB8,
     "NEXT"},
    {"7.10: table 1 has no end markers",
     "7.10",
     {"c", "B8 00 00 00 00", "00 00 02 00 00", kCdiB, kCdiZero, "NEXT"},
     "ZP 1401",
     {},
     {item_b(0), {0, 0, 0, 0, 0}},
     512,
     0,
     0,
     0xB8,
     "NEXT"},
    {"7.10: a second table of 0 items",
     "7.10",
     {"c", "B8 00 01 00 00", kCdiA, "B8 00 00 00 00", "NEXT"},
     "ZP 1401",
     {item_a(0)},
     {},
     512,
     0,
     0,
     0xB8,
     "NEXT"},
    {"7.08 reads no second header",
     "7.08",
     {"c", "B8 00 01 00 00", kCdiA, "NEXT"},
     "ZP 1401",
     {item_a(0)},
     {},
     512,
     0,
     0,
     0xB8,
     "NEXT"},
};

TEST(CalibrationBlock, EveryLayoutParses) {
    for (const BlockCase& c : kBlocks) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.fw, c.lines);
        EXPECT_EQ(p.message, "");
        // Exactly one tube call, also on 7.10, where the second header has a tube field of its
        // own.
        EXPECT_EQ(p.calls, std::vector<std::string>{"out_dev_cal_tube('" + std::string(c.tube) + "')"});
        EXPECT_EQ(describe(p.ws.cal[0]), describe_items(c.table0));
        EXPECT_EQ(describe(p.ws.cal[1]), describe_items(c.table1));
        EXPECT_EQ(p.ws.rate_scale, c.rate_scale);
        EXPECT_EQ(int{p.ws.adjust}, c.adjust);
        EXPECT_EQ(p.ws.cal_word, c.cal_word);
        EXPECT_EQ(p.ws.tube_code, c.tube_code);
        // The first table is the active one after the step, also when a second one was read.
        EXPECT_EQ(p.ws.active, 0);
        EXPECT_EQ(p.ws.conv, nullptr);
        // Catches a block that takes a line too many or too few, which would shift every section
        // after it.
        EXPECT_EQ(p.next_line(), c.next);
    }
}

// The top bit of the low byte is the sign, the other seven the magnitude: 0x85 is 0x80 and 5, so
// -5, and 0xFF is -127. 10005 keeps 0x0005 of its 0x10005. 80, a minus zero, is absent here
// because it is a fault; kFaults has it.
TEST(CalibrationBlock, AdjustValueIsSignAndMagnitude) {
    const struct {
        const char* v4;
        int adjust;
    } cases[] = {
        {"00", 0},    {"05", 5},    {"7F", 127},  {"81", -1},
        {"85", -5},   {"FF", -127}, {"0x85", -5},  // strtoul takes the prefix
        {"10005", 5},                              // only the low 16 bits of the value count
        {"5", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v4);
        // An item count of 0 lets the block end with its header, so no CDI line is needed.
        const Parsed p = parse("7.05", {"c", std::string("B8 00 00 00 ") + c.v4});
        EXPECT_EQ(p.message, "");
        EXPECT_EQ(int{p.ws.adjust}, c.adjust);
    }
}

// A CDI line is not checked: past its end it reads as NUL characters, also
// where the line table's row still holds a longer line of an earlier run.
TEST(CalibrationBlock, ShortCdiLineReadsNulPastItsEnd) {
    const Parsed first = parse("7.05", {"c", "B8 00 01 00 00", "123456789ABCDEF0123456789ABCDEF"});
    ASSERT_EQ(first.message, "");
    // Pairs 12 34 56 78 give upper 0x78563412, 9A BC dtime 0xBC9A, DE F0 denom 0xF0DE and 12 34
    // gain 0x3412. Any of these values in a later case would come from the old line.
    EXPECT_EQ(describe(first.ws.cal[0]), describe_items({{0x78563412, 0x3412, 0xF0DE, 0xBC9A, 0}}));

    const struct {
        const char* line;
        Item item;
    } cases[] = {
        {"01", {1, 0, 0, 0, 0}},
        {"1", {1, 0, 0, 0, 0}},  // a digit before the terminator converts on its own
        {"", {0, 0, 0, 0, 0}},
        {"0000000004", {0, 0, 0, 4, 0}},
        {"00000000040000F05", {0, 5, 0xF000, 4, 0}},  // gain pairs "5" and two NULs
    };
    // "01" gives the low byte of upper and leaves NULs for the rest, which read as 0.
    // "00000000040000F05" ends inside gain: the lone 5 is its low byte, so gain is 5 and not 0x50.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("CDI line \"") + c.line + "\"");
        // Same row as the long line of the run before.
        const Parsed p = parse("7.05", {"c", "B8 00 01 00 00", c.line});
        ASSERT_EQ(p.message, "");
        EXPECT_EQ(describe(p.ws.cal[0]), describe_items({c.item}));
    }

    // Layout A, upper of two bytes: "9" alone is upper 9, not the stale 0x3412.
    ASSERT_EQ(parse("6.015", {"c", "00 0000", "123456789ABCDEF0123456789ABCDEF"}).message, "end of dump reached");
    // The run before fails on purpose. Its one item has no end marker and layout A goes on
    // reading, but by then the long line is in the row that "9" now takes.
    const Parsed a = parse("6.015", {"c", "00 0000", "9", kCdi4End});
    ASSERT_EQ(a.message, "");
    EXPECT_EQ(describe(a.ws.cal[0]), describe_items({{9, 0, 0, 0, 0}, item_4end(0)}));
}

// ---------------------------------------------------------------------------
// Calibration blocks that fail

struct FaultCase {
    const char* name;
    const char* fw;
    std::vector<std::string> lines;
    const char* message;
    // Shows how far the step came: the tube is reported once the first header has passed its
    // checks and before the CDI lines are complete.
    const char* tube;  // the tube reported before the fault, or null for none
};

// A line with two faults fixes the order of the checks. B8 00 09 01 80 has nine items and a bad
// adjust value, and the adjust message wins; with a V5 after a bad adjust value, V5 wins. The
// quoted text is the field as written: 10080 fails for its low 16 bits, 0x0080, but is quoted in
// full. Messages of the second header begin with parse_cdh1, and by then the tube has been
// reported.
const FaultCase kFaults[] = {
    // Lines running out.
    {"no c line", "7.05", {"s", "OK", "b", "MIRVALDETIX Protokoll"}, "end of dump reached", nullptr},
    {"c is the last line", "7.05", {"c"}, "end of dump reached", nullptr},
    {"marker line without header", "7.05", {"c", "MIRVALDETIX SoftCal gueltig"}, "end of dump reached", nullptr},
    {"a CDI line missing", "7.05", {"c", "B8 00 02 00 00", kCdiA}, "end of dump reached", "ZP 1401"},
    {"layout A without a marker runs out", "6.015", {"c", "00 0000", kCdi4, kCdi4}, "end of dump reached", "unknown"},
    {"second header missing", "7.10", {"c", "B8 00 01 00 00", kCdiA}, "end of dump reached", "ZP 1401"},
    {"a CDI line of table 1 missing",
     "7.10",
     {"c", "B8 00 00 00 00", "B8 00 01 00 00"},
     "end of dump reached",
     "ZP 1401"},

    // Marker line.
    {"m0 goes on without a blank",
     "7.05",
     {"c", "MIRVALDETIXSoftCal gueltig", "B8 00 00 00 00"},
     "parse_cdm: m0 corrupt",
     nullptr},
    {"m1 absent", "7.05", {"c", "MIRVALDETIX", "B8 00 00 00 00"}, "parse_cdm: m1 corrupt", nullptr},
    {"m1 in other case", "6.5", {"c", "MIRVALDETIX softcal", "B8 00 0000"}, "parse_cdm: m1 corrupt", nullptr},
    {"m2 ungueltig on 7.05",
     "7.05",
     {"c", "MIRVALDETIX SoftCal ungueltig", "B8 00 00 00 00"},
     "parse_cdm: SoftCal data invalid",
     nullptr},
    {"m2 ungueltig on 6.95",
     "6.95",
     {"c", "MIRVALDETIX SoftCal ungueltig"},
     "parse_cdm: SoftCal data invalid",
     nullptr},
    {"m2 absent", "7.05", {"c", "MIRVALDETIX SoftCal", "B8 00 00 00 00"}, "parse_cdm: m2 corrupt", nullptr},
    {"m2 in other case", "6.95", {"c", "MIRVALDETIX SoftCal Gueltig", "B8 00 00 00"}, "parse_cdm: m2 corrupt", nullptr},

    // V0 and V1, in every layout.
    {"empty header", "7.05", {"c", ""}, "parse_cdh: V0 corrupt", nullptr},
    {"header of blanks only", "6.015", {"c", " \t "}, "parse_cdh: V0 corrupt", nullptr},
    {"V0 of one character", "6.5", {"c", "8 00 0000"}, "parse_cdh: V0 corrupt", nullptr},
    {"V0 of three characters", "7.05", {"c", "B80 00 01 00 00"}, "parse_cdh: V0 corrupt", nullptr},
    {"layout A: V1 absent", "6.015", {"c", "00"}, "parse_cdh: V1/4 corrupt", nullptr},
    {"layout A: V1 of two characters", "6.015", {"c", "00 FF"}, "parse_cdh: V1/4 corrupt", nullptr},
    {"layout B: V1 of four characters", "6.03", {"c", "08 C000 FFFF"}, "parse_cdh: V1/2 corrupt", nullptr},
    {"layout C: V1 absent", "6.07", {"c", "03"}, "parse_cdh: V1/2 corrupt", nullptr},
    {"layout D: V1 of three characters", "6.5", {"c", "62 002 0003"}, "parse_cdh: V1/2 corrupt", nullptr},
    {"layout F: V1 absent", "7.05", {"c", "B8"}, "parse_cdh: V1/2 corrupt", nullptr},

    // Layout checks.
    {"layout A: V2 present",
     "6.015",
     {"c", "00 FF00 12"},
     "parse_cdh: output contains additional crap in V2: \"12\"",
     nullptr},
    {"layout B: V2 absent", "6.03", {"c", "08 C0"}, "parse_cdh: V2 corrupt", nullptr},
    {"layout B: V3 present",
     "6.03",
     {"c", "08 C0 FFFF 1"},
     "parse_cdh: output contains additional crap in V3: \"1\"",
     nullptr},
    {"layout B: item count 9", "6.03", {"c", "09 00 FFFF"}, "parse_cdh: can't deal with 9 CDIs", nullptr},
    {"layout C: V2 present",
     "6.07",
     {"c", "03 05 FF"},
     "parse_cdh: output contains additional crap in V2: \"FF\"",
     nullptr},
    {"layout C: item count FF", "6.07", {"c", "FF 05"}, "parse_cdh: can't deal with 255 CDIs", nullptr},
    {"layout D: V2 absent", "6.5", {"c", "62 02"}, "parse_cdh: V2 corrupt", nullptr},
    {"layout D: V2 of three characters", "6.5", {"c", "62 02 003"}, "parse_cdh: V2 corrupt", nullptr},
    {"layout D: V3 is checked before the length of V2",
     "6.5",
     {"c", "62 02 003 X"},
     "parse_cdh: output contains additional crap in V3: \"X\"",
     nullptr},
    {"layout D: item count 0x10", "6.5", {"c", "62 10 0000"}, "parse_cdh: can't deal with 16 CDIs", nullptr},
    {"layout E: V2 absent", "6.95", {"c", "B0 00"}, "parse_cdh: V2 corrupt", nullptr},
    {"layout E: V3 absent", "6.95", {"c", "B0 00 03"}, "parse_cdh: V3 corrupt", nullptr},
    {"layout E: V4 present",
     "6.95",
     {"c", "B0 00 03 07 12"},
     "parse_cdh: output contains additional crap in V4: \"12\"",
     nullptr},
    {"layout E: item count 9", "6.95", {"c", "B0 00 09 07"}, "parse_cdh: can't deal with 9 CDIs", nullptr},
    {"layout F: V2 absent", "7.05", {"c", "B8 00"}, "parse_cdh: V2 corrupt", nullptr},
    {"layout F: V3 absent", "7.05", {"c", "B8 00 02"}, "parse_cdh: V3 corrupt", nullptr},
    {"layout F: V4 absent", "7.05", {"c", "B8 00 02 01"}, "parse_cdh: V4 corrupt", nullptr},
    {"layout F: V5 present",
     "7.05",
     {"c", "B8 00 02 01 00 77"},
     "parse_cdh: output contains additional crap in V5: \"77\"",
     nullptr},
    {"layout F: V5 is quoted alone",
     "7.05",
     {"c", "B8 00 02 01 00 77 88"},
     "parse_cdh: output contains additional crap in V5: \"77\"",
     nullptr},
    {"layout F: V5 is checked before the adjust value",
     "7.05",
     {"c", "B8 00 02 01 80 77"},
     "parse_cdh: output contains additional crap in V5: \"77\"",
     nullptr},
    {"layout F: adjust value 80 (minus zero)",
     "7.05",
     {"c", "B8 00 02 01 80"},
     "parse_cdh: adjust value corrupt: \"80\"",
     nullptr},
    {"layout F: adjust value above one byte",
     "7.05",
     {"c", "B8 00 02 01 100"},
     "parse_cdh: adjust value corrupt: \"100\"",
     nullptr},
    {"layout F: adjust value 80 in its low 16 bits",
     "7.05",
     {"c", "B8 00 02 01 10080"},
     "parse_cdh: adjust value corrupt: \"10080\"",
     nullptr},
    {"layout F: the adjust value is checked before the item count",
     "7.05",
     {"c", "B8 00 09 01 80"},
     "parse_cdh: adjust value corrupt: \"80\"",
     nullptr},
    {"layout F: item count 9, no tube reported",
     "7.05",
     {"c", "B8 00 09 01 00"},
     "parse_cdh: can't deal with 9 CDIs",
     nullptr},

    // Second header line.
    {"second header empty", "7.10", {"c", "B8 00 00 00 00", ""}, "parse_cdh1: V0 corrupt", "ZP 1401"},
    {"second header V1 of one character",
     "7.10",
     {"c", "B8 00 00 00 00", "B8 0 03 00 00"},
     "parse_cdh1: V1 corrupt",
     "ZP 1401"},
    {"second header V2 of three characters",
     "7.10",
     {"c", "B8 00 00 00 00", "B8 00 003 00 00"},
     "parse_cdh1: V2 corrupt",
     "ZP 1401"},
    {"second header V3 absent", "7.10", {"c", "B8 00 00 00 00", "B8 00 03"}, "parse_cdh1: V3 corrupt", "ZP 1401"},
    {"second header V4 absent", "7.10", {"c", "B8 00 00 00 00", "B8 00 03 00"}, "parse_cdh1: V4 corrupt", "ZP 1401"},
    {"second header V5 present",
     "7.10",
     {"c", "B8 00 00 00 00", "B8 00 03 00 00 01"},
     "parse_cdh1: output contains additional crap in V5: \"01\"",
     "ZP 1401"},
    {"second header V5 is checked before the item count",
     "7.10",
     {"c", "B8 00 00 00 00", "B8 00 09 00 00 01"},
     "parse_cdh1: output contains additional crap in V5: \"01\"",
     "ZP 1401"},
    {"second header item count 9",
     "7.10",
     {"c", "B8 00 00 00 00", "B8 00 09 00 00"},
     "parse_cdh1: can't deal with 9 CDIs",
     "ZP 1401"},
};

TEST(CalibrationBlock, EveryFaultEndsTheWalkWithItsMessage) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.fw, c.lines);
        EXPECT_EQ(p.message, c.message);
        const std::vector<std::string> want =
            c.tube != nullptr ? std::vector<std::string>{"out_dev_cal_tube('" + std::string(c.tube) + "')"}
                              : std::vector<std::string>{};
        // A tube that is reported too early or twice fails here even when the message is right.
        EXPECT_EQ(p.calls, want);
    }
}

// "ungueltig" ends the block before its header line is taken.
TEST(CalibrationBlock, InvalidSoftCalStopsBeforeTheHeader) {
    const Parsed p = parse("7.05", {"c", "MIRVALDETIX SoftCal ungueltig", "B8 00 02 01 85"});
    EXPECT_EQ(p.message, "parse_cdm: SoftCal data invalid");
    // The cursor has passed "c" and the marker line and stands on the header, which was not
    // consumed.
    EXPECT_EQ(p.next_line(), "B8 00 02 01 85");
}

// ---------------------------------------------------------------------------
// Whole dumps

// A firmware 7.10 dump with the given calibration block and protocol bytes.
std::string dump_with_block(std::initializer_list<std::string> block, const Bytes& protocol) {
    // The list refers to an array that lives until the end of the caller's full expression. That
    // is long enough, as text() has made a string of it by then.
    return dump_710(protocol, {.hw = "MSP430", .status = "OK", .calibration = block}).text();
}

// 60-second interval, timestamp, one pulse record: 12 protocol bytes.
const Bytes kEvents = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42);

// Compares whole lines, so a tube name with anything before or after it does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

// Takes the tube through the whole library to the report: from the header code B8 in a 7.10 dump,
// and from the table row chosen by version in older ones. Without a version section the dump
// counts as 1.99 and falls below the first bound.
TEST(CalibrationDump, ReportShowsTheCalibrationTube) {
    const struct {
        const char* name;
        std::string dump;
        const char* tube_line;
    } cases[] = {
        {"7.10 with a ZP 1401 calibration",
         dump_with_block({"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", kCdiB, "B8 00 00 00 00"}, kEvents),
         "Tube in cal: ZP 1401"},
        {"6.01 takes the built-in table", Dump().version("Version 6.01").listing6({}).text(), "Tube in cal: LND 712"},
        {"5.36 takes the ZP 1401 table", Dump().version("Version 5.36").listing5({}).text(), "Tube in cal: ZP 1401"},
        {"a dump without version section is read as 1.99", Dump().listing5({}).text(), "Tube in cal: LND 712"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Report r = run_report(c.dump, 1);
        EXPECT_EQ(r.status, 0) << r.text;
        EXPECT_TRUE(has_line(report_lines(r.text), c.tube_line)) << r.text;
    }
}

// The built-in table each old firmware selects shows in its dose rates.
TEST(CalibrationDump, OldFirmwareRatesComeFromTheSelectedTable) {
    // The rates follow from the segments. 600 pulses in 600 s are 1 per second, and with nscds_224
    // the rate is 5696 / 10240 = 0.55625. 150 pulses in 60 s are 2.5 per second, which times the
    // rate scale 64 is 160. That lies in the second segment of nscds_534, 20 to 200, so the factor
    // is 4298 + 6 * (160 - 20) = 5138 and the rate 5138 * 2.5 / 10240 = 1.25439453.
    const struct {
        const char* name;
        std::string dump;
        // For 5.36, count(1500, 1) arrives as 3000 pulses in 600 s, 5 per second or 320 in units
        // of 1/64. In the first segment of nscds_538 that gives 4311 + 4 * 320 = 5591, and 5591 *
        // 5 / 10240 = 2.72998047.
        std::vector<std::string> tail;  // the last calls of the walk
    } cases[] = {
        {"2.235 takes nscds_224",
         Dump().version("Version 2.235").listing5(older_interval(0xF3) + count(600)).text(),
         {"out_pulses(600,600,600)", "out_dr(0.556249976)"}},
        {"2.24 takes nscds_410",
         Dump().version("Version 2.24").listing5(older_interval(0xF3) + count(600)).text(),
         {"out_pulses(600,600,600)", "out_dr(0.5234375)"}},
        {"1.99 of a dump without version section takes nscds_224",
         Dump().listing5(older_interval(0xF3) + count(600)).text(),
         {"out_pulses(600,600,600)", "out_dr(0.556249976)"}},
        {"5.295 takes nscds_530",
         Dump().version("Version 5.295").listing5(older_interval(0xF3) + count(600)).text(),
         {"out_pulses(600,600,600)", "out_dr(0.625292957)"}},
        {"5.36 takes nscds_538",
         Dump().version("Version 5.36").listing5(older_interval(0xF3) + count(1500, 1)).text(),
         {"out_pulses(600,3000,600)", "out_dr(2.72998047)"}},
        {"5.30 takes nscds_534",
         Dump().version("Version 5.30").listing5(older_interval(0xF4) + count(150)).text(),
         {"out_pulses(60,150,60)", "out_dr(1.25439453)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a text other than "", so the check below also proves that decoder_calls has
        // written it.
        std::string message = "unset";
        const auto calls = decoder_calls(c.dump, &message);
        EXPECT_EQ(message, "");
        ASSERT_GE(calls.size(), c.tail.size());
        // Just the end is compared, so calls made earlier in the walk may change without touching
        // this test.
        EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(c.tail.size()), calls.end()),
                  c.tail);
    }
}

// The same messages as in kFaults, seen from outside: the walk's text appears with "Error: "
// before it as the report's last line, and the status is 1.
TEST(CalibrationDump, FaultInTheBlockEndsTheReportWithItsMessage) {
    const Bytes& events = kEvents;
    const struct {
        const char* name;
        std::string dump;
        const char* error_line;
        // True where the first header was accepted before the fault, as with the second header's
        // V1 or a missing CDI line.
        bool tube_reported;
    } cases[] = {
        {"adjust value 80", dump_with_block({"B8 00 02 01 80"}, events),
         "Error: parse_cdh: adjust value corrupt: \"80\"", false},
        {"V4 absent", dump_with_block({"B8 00 02 01"}, events), "Error: parse_cdh: V4 corrupt", false},
        {"nine items", dump_with_block({"B8 00 09 01 00"}, events), "Error: parse_cdh: can't deal with 9 CDIs", false},
        {"second header V1", dump_with_block({"B8 00 01 01 00", kCdiB, "B8 0 03 00 00"}, events),
         "Error: parse_cdh1: V1 corrupt", true},
        {"invalid SoftCal data", dump_with_block({"MIRVALDETIX SoftCal ungueltig", "B8 00 01 01 00"}, events),
         "Error: parse_cdm: SoftCal data invalid", false},
        // The "b" section is searched for "c" and passed over to the end.
        {"no c section",
         Dump().version(version_line("7.10Cb03", events.size())).hw("MSP430").status("OK").listing6(events).text(),
         "Error: end of dump reached", false},
        {"a CDI line too few",
         Dump()
             .version("Version 6.95Cb03 MSP430 12345 C 01.01.2021 10:00:00")
             .calibration({"B0 00 03 07", kCdiA, kCdiB})
             .text(),
         "Error: end of dump reached", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both report types must end in the message; the tube line is looked for in type 1 alone.
        for (int type : {0, 1}) {
            const Report r = run_report(c.dump, type);
            EXPECT_EQ(r.status, 1);
            const auto lines = report_lines(r.text);
            ASSERT_FALSE(lines.empty());
            // The error is the last line, so nothing decoded after the fault may follow it.
            EXPECT_EQ(lines.back(), c.error_line) << r.text;
            if (type == 1) {
                const bool tube = has_line(lines, "Tube in cal: ZP 1401") || has_line(lines, "Tube in cal: LND 712");
                EXPECT_EQ(tube, c.tube_reported) << r.text;
            }
        }
    }
}

}  // namespace
}  // namespace mvprot::test
