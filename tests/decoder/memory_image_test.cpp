// The "b" section: both listings of the protocol memory, their messages, the
// bytes that reach the memory image P and the valid bytes the events get.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/walk.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

using Calls = std::vector<std::string>;

// The calls of the memory image step and the events after it: everything
// after the calibration step's tube report.
Calls memory_calls(const std::string& dump, std::string* message) {
    // The message is handed through untouched, so a test can check the calls and the final message
    // of the same decoder run.
    const Calls all = decoder_calls(dump, message);
    // rfind with position 0 matches at the start of the string only, so this is a prefix test that
    // ignores the arguments of the call. The first match is dropped together with everything
    // before it.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind("out_dev_cal_tube(", 0) == 0) return Calls(all.begin() + static_cast<long>(i) + 1, all.end());
    // This placeholder keeps a run that stopped before the tube report apart from a memory step
    // that made no calls. With an empty result, rows that expect Calls{} would pass although the
    // walk never got to the "b" section.
    return {"(no out_dev_cal_tube call)"};
}

// Device memory of a dumpline5 dump: serial number 012345, flags not set,
// protocol pointer as given, everything else 0xFF.
struct Memory5 {
    std::array<std::uint8_t, 0x800> mem{};
    explicit Memory5(unsigned pointer) {
        mem.fill(0xFF);
        // The serial number is BCD with the lowest pair first, so 45 23 01 reads back as 012345.
        mem[0] = 0x45;
        mem[1] = 0x23;
        mem[2] = 0x01;
        mem[0x20] = static_cast<std::uint8_t>(pointer & 0xFF);
        mem[0x21] = static_cast<std::uint8_t>(pointer >> 8);
    }
    // The listing lines from address 0 up to (excluding) end.
    std::vector<std::string> lines(unsigned end) const {
        std::vector<std::string> out;
        // Each line takes 16 bytes, so index i of the result is the line for address 16 * i, and
        // index 16 is address 0x100. An end that is no multiple of 16 still yields its whole last
        // line. The end must not exceed 0x800, or the read would run past mem.
        for (unsigned a = 0; a < end; a += 16) out.push_back(dumpline5(static_cast<std::uint16_t>(a), mem.data() + a));
        return out;
    }
};

// A firmware 5.50 dump (no calibration block) around the given listing lines.
std::string dump5(const std::vector<std::string>& listing, bool blank_line = true) {
    Dump d;
    d.version("Version 5.50").line("b").line("MIRVALDETIX Protokoll");
    // The dumpline5 format needs this blank line between header and listing; leaving it out
    // produces the "missing blank line" fault. dump6 adds none, because its listing follows the
    // header directly.
    if (blank_line) d.line("");
    for (const auto& l : listing) d.line(l);
    return d.text();
}

// A firmware 6.50 dump whose version line announces size valid bytes
// (hexadecimal), around the given dumpline6 lines.
std::string dump6(const std::string& size, const std::vector<std::string>& listing) {
    Dump d;
    // The size is hexadecimal without a prefix, so "21" announces 33 bytes and "40" announces 64.
    // It decides how many 32-byte lines the decoder reads, whatever number of lines the listing
    // really has.
    d.version("Version 6.50Lb03 12345 " + size + " 01.01.2021 10:00:00")
        .calibration({"B0 01 0001", "FFFFFFFF000001000100"})
        .line("b")
        .line("MIRVALDETIX Protokoll");
    for (const auto& l : listing) d.line(l);
    return d.text();
}

// The vector must hold at least 32 bytes, since just the bare pointer is passed on and its length
// is lost. Tests pad short protocols to 32 for this reason.
std::string line6(const Bytes& b32) { return dumpline6(b32.data()); }
Bytes repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

std::string shit_text(const char* format, unsigned a, unsigned b) {
    char s[128];
    // The format has to consume exactly two unsigned values, as nothing checks it here. Text
    // beyond 127 characters would be cut off by snprintf.
    std::snprintf(s, sizeof s, format, a, b);
    return s;
}

// Fills P so that a test can see which bytes a walk wrote.
void poison_memory_image() { std::memset(memory_image(), 0xA5, 65536); }

// ---------------------------------------------------------------------------
// dumpline5: the header area, the protocol pointer and the valid bytes.

TEST(Dumpline5, ProtocolPointer0x100ReadsSixteenLinesAndNoEvent) {
    // The protocol starts at 0x100 and the pointer marks its end, so 0x100 means 0x100 - 0x100 = 0
    // valid bytes. The dump holds just the 16 header lines; asking for a seventeenth would give
    // "end of dump reached" instead of an empty message.
    const Memory5 m(0x100);
    std::string msg;
    EXPECT_EQ(memory_calls(dump5(m.lines(0x100)), &msg),
              (Calls{"out_dev_sn('012345')", "out_dev_ff('0')", "out_valid_bytes(0)"}));
    EXPECT_EQ(msg, "");
}

TEST(Dumpline5, ProtocolPointer0x105StoresOneLineAndDecodesFiveBytes) {
    Memory5 m(0x105);
    // Five valid bytes follow from 0x105 - 0x100. F3 sets the interval to 600 s, the two bytes 00
    // 00 form one count word of zero pulses, which gives out_pulses and out_dr, and each FC gives
    // one out_dr_ov.
    const std::uint8_t protocol[16] = {0xF3, 0x00, 0x00, 0xFC, 0xFC,
                                       // Stored but never decoded: a count word
                                       // here would need a protocol interval.
                                       0xF5, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    std::memcpy(m.mem.data() + 0x100, protocol, 16);
    // The image outlives a single walk, so without the poison a leftover from an earlier test
    // could pass for a byte written by this one.
    poison_memory_image();
    std::string msg;
    EXPECT_EQ(memory_calls(dump5(m.lines(0x110)), &msg),
              (Calls{"out_dev_sn('012345')", "out_dev_ff('0')", "out_valid_bytes(5)", "out_new_pi(600)",
                     "out_pulses(600,0,600)", "out_dr(0)", "out_dr_ov()", "out_dr_ov()"}));
    EXPECT_EQ(msg, "");
    // P holds the 16 bytes of line 0x100 and nothing of the header area.
    EXPECT_EQ(0, std::memcmp(memory_image(), protocol, 16));
    EXPECT_EQ(memory_image()[16], 0xA5);
}

TEST(Dumpline5, ProtocolPointer0x7FFReads128LinesAndDecodes0x6FFBytes) {
    Memory5 m(0x7FF);
    // Each F4 is a complete one-byte event, so the number of out_new_pi calls equals the number of
    // decoded bytes.
    for (unsigned a = 0x100; a < 0x7FF; ++a) m.mem[a] = 0xF4;  // protocol interval 60 s, 0x6FF times
    m.mem[0x7FF] = 0xF5;                                       // listed, not valid: never decoded
    const std::vector<std::string> listing = m.lines(0x800);
    ASSERT_EQ(listing.size(), 128u);
    poison_memory_image();
    std::string msg;
    const Calls calls = memory_calls(dump5(listing), &msg);
    EXPECT_EQ(msg, "");
    // Stops the test before calls[2] is read from a list that is too short.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2], "out_valid_bytes(1791)");
    // Three calls come first (serial number, flags, valid bytes), then one call for each of the
    // 0x7FF - 0x100 = 0x6FF = 1791 protocol bytes.
    EXPECT_EQ(calls.size(), 3u + 0x6FF);
    EXPECT_EQ(calls.back(), "out_new_pi(60)");
    // Address 0x7FF maps to offset 0x6FF. Whole lines are stored, so this byte reaches P although
    // it lies one past the valid ones; offset 0x700 is the first that no line covers.
    EXPECT_EQ(memory_image()[0x6FF], 0xF5);
    EXPECT_EQ(memory_image()[0x700], 0xA5);
}

TEST(Dumpline5, InvalidProtocolPointerEndsTheWalkBeforeTheFlags) {
    for (const unsigned pointer : {0x0FFu, 0x800u, 0x000u, 0xFFFFu}) {
        const Memory5 m(pointer);
        std::string msg;
        EXPECT_EQ(memory_calls(dump5(m.lines(0x100)), &msg), (Calls{"out_dev_sn('012345')"})) << pointer;
        char expected[64];
        std::snprintf(expected, sizeof expected, "parse_prot: invalid protocol pointer: 0x%x", pointer);
        EXPECT_EQ(msg, expected);
    }
}

TEST(Dumpline5, SerialNumberIsTheBcdDigitsMostSignificantPairFirst) {
    struct Row {
        const char* name;
        std::uint8_t b0, b1, b2;
        Calls calls;
    };
    // b0 is the lowest pair: 40 62 00 gives 006240. An implausible number is first reported with
    // out_bad_data(1,0) and then still passed on. In the last row the number ends at the F, so
    // 001F9A counts as 1 and is out of range.
    const Row rows[] = {
        {"bytes 45 23 01 give 012345", 0x45, 0x23, 0x01, {"out_dev_sn('012345')"}},
        {"lowest plausible 006240", 0x40, 0x62, 0x00, {"out_dev_sn('006240')"}},
        {"006239 is out of range", 0x39, 0x62, 0x00, {"out_bad_data(1,0)", "out_dev_sn('006239')"}},
        {"150001 is out of range", 0x01, 0x00, 0x15, {"out_bad_data(1,0)", "out_dev_sn('150001')"}},
        // The digits are taken as they stand in the line, not converted.
        {"non-BCD digits are passed on as text, read as 1",
         0x9A,
         0x1F,
         0x00,
         {"out_bad_data(1,0)", "out_dev_sn('001F9A')"}},
    };
    for (const Row& r : rows) {
        Memory5 m(0x100);
        m.mem[0] = r.b0;
        m.mem[1] = r.b1;
        m.mem[2] = r.b2;
        std::string msg;
        Calls expected = r.calls;
        // A bad serial number does not end the walk, so the flags and the valid bytes follow in
        // every row.
        expected.insert(expected.end(), {"out_dev_ff('0')", "out_valid_bytes(0)"});
        EXPECT_EQ(memory_calls(dump5(m.lines(0x100)), &msg), expected) << r.name;
        EXPECT_EQ(msg, "") << r.name;
    }
}

TEST(Dumpline5, FlagBytesGiveTheFlagsText) {
    struct Row {
        const char* name;
        std::uint8_t f1, f2;
        Calls calls;
    };
    // 5A means set, A5 and FF mean not set, and other values are reported as bad data, with code 7
    // for the first byte and 8 for the second, and then count as not set. The first flag
    // contributes 1 to the text and the second 2, so 5A 5A gives '3' and 5A 00 gives '1'.
    const Row rows[] = {
        {"5A A5: first set", 0x5A, 0xA5, {"out_dev_ff('1')"}},
        {"FF 5A: second set", 0xFF, 0x5A, {"out_dev_ff('2')"}},
        {"5A 5A: both set", 0x5A, 0x5A, {"out_dev_ff('3')"}},
        {"A5 FF: none set", 0xA5, 0xFF, {"out_dev_ff('0')"}},
        {"00 FF: first byte bad", 0x00, 0xFF, {"out_bad_data(7,0)", "out_dev_ff('0')"}},
        {"5A 00: second byte bad", 0x5A, 0x00, {"out_bad_data(8,0)", "out_dev_ff('1')"}},
        {"12 34: both bad, first reported first",
         0x12,
         0x34,
         {"out_bad_data(7,0)", "out_bad_data(8,0)", "out_dev_ff('0')"}},
    };
    for (const Row& r : rows) {
        Memory5 m(0x100);
        m.mem[0x26] = r.f1;
        m.mem[0x27] = r.f2;
        Calls expected{"out_dev_sn('012345')"};
        expected.insert(expected.end(), r.calls.begin(), r.calls.end());
        expected.push_back("out_valid_bytes(0)");
        std::string msg;
        EXPECT_EQ(memory_calls(dump5(m.lines(0x100)), &msg), expected) << r.name;
    }
}

TEST(Dumpline5, LinesAreReadLikeTheDeviceWritesThem) {
    // Lower-case digits, other separators and an address that strtoul
    // reads after leading blanks are all accepted.
    Memory5 m(0x102);
    m.mem[0x100] = 0xF2;
    m.mem[0x101] = 0xFC;
    std::vector<std::string> listing = m.lines(0x110);
    for (auto& l : listing)
        for (auto& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Byte n of a line has its digits at columns 5 + 3n and 6 + 3n, so columns 7, 10 and so on up
    // to 49 are the 15 separators between the 16 bytes. Index 16 is the line for 0x100, whose
    // bytes are decoded.
    for (std::size_t k = 7; k < 50; k += 3) listing[16][k] = '-';
    // The field keeps its width of four characters, so the line length stays valid and the address
    // still reads as 0x10.
    listing[1].replace(0, 4, "  10");
    std::string msg;
    EXPECT_EQ(memory_calls(dump5(listing), &msg), (Calls{"out_dev_sn('012345')", "out_dev_ff('0')",
                                                         "out_valid_bytes(2)", "out_new_pi(3600)", "out_dr_ov()"}));
    EXPECT_EQ(msg, "");
}

TEST(Dumpline5, Faults) {
    // Pointer 0x110 needs 0x110 / 16 = 17 lines, 16 of header area and one of protocol, which is
    // exactly what the good listing holds.
    const Memory5 m(0x110);
    const std::vector<std::string> good = m.lines(0x110);
    struct Row {
        const char* name;
        std::string dump;
        Calls calls;
        std::string message;
    };
    auto with = [&](std::size_t index, const std::string& line) {
        std::vector<std::string> l = good;
        l[index] = line;
        return dump5(l);
    };
    auto cut = [&](std::size_t n) {
        return dump5(std::vector<std::string>(good.begin(), good.begin() + static_cast<long>(n)));
    };
    // A valid line has 52 characters, so these three are one short, one long, and one long with a
    // wrong address as well. The last shows which of two faults is reported.
    const std::string line51 = good[1].substr(0, 51);
    const std::string line53 = good[1] + "0";
    const std::string wrong_address_53 = "0000" + good[1].substr(4) + " ";
    const Row rows[] = {
        {"no blank line after the header", dump5(good, false), {}, "parse_prot: missing blank line"},
        {"51-character line",
         with(1, line51),
         {"out_dev_sn('012345')"},
         "parse_prot: dumpline5: improper len: " + line51},
        {"53-character line",
         with(1, line53),
         {"out_dev_sn('012345')"},
         "parse_prot: dumpline5: improper len: " + line53},
        {"length is tested before the address",
         with(1, wrong_address_53),
         {"out_dev_sn('012345')"},
         "parse_prot: dumpline5: improper len: " + wrong_address_53},
        {"second line carries address 0000 again",
         with(1, "0000" + good[1].substr(4)),
         {"out_dev_sn('012345')"},
         "parse_prot: inconsistent address at 0x10"},
        {"first line carries address 0001",
         with(0, "0001" + good[0].substr(4)),
         {},
         "parse_prot: inconsistent address at 0x0"},
        {"line after 0x020 missing its address",
         with(3, "    " + good[3].substr(4)),
         {"out_dev_sn('012345')", "out_dev_ff('0')"},
         "parse_prot: inconsistent address at 0x30"},
        {"dump ends after the header line",
         Dump().version("Version 5.50").line("b").line("MIRVALDETIX Protokoll").text(),
         {},
         "end of dump reached"},
        {"dump ends after the blank line", cut(0), {}, "end of dump reached"},
        {"dump ends inside the header area", cut(2), {"out_dev_sn('012345')"}, "end of dump reached"},
        {"dump ends before the last protocol line",
         cut(16),
         {"out_dev_sn('012345')", "out_dev_ff('0')"},
         "end of dump reached"},
    };
    for (const Row& r : rows) {
        std::string msg;
        EXPECT_EQ(memory_calls(r.dump, &msg), r.calls) << r.name;
        EXPECT_EQ(msg, r.message) << r.name;
    }
}

TEST(MemorySection, HeaderLineMustBeExact) {
    // The comparison covers the whole line: a trailing blank, a leading blank, a different case
    // and an empty line are all refused.
    for (const char* header : {"MIRVALDETIX Protokoll ", " MIRVALDETIX Protokoll", "MIRVALDETIX protokoll", ""}) {
        std::string msg;
        const std::string dump = Dump().version("Version 5.50").line("b").line(header).line("").text();
        EXPECT_EQ(memory_calls(dump, &msg), Calls{}) << '"' << header << '"';
        EXPECT_EQ(msg, "parse_prot: bad header") << '"' << header << '"';
    }
    std::string msg;
    // An unrecognised section line is skipped rather than reported, so the search for "b" runs on
    // to the end of the dump.
    EXPECT_EQ(memory_calls(Dump().version("Version 5.50").line("b ").text(), &msg), Calls{});
    EXPECT_EQ(msg, "end of dump reached") << "a line \"b \" is no section line";
}

// ---------------------------------------------------------------------------
// dumpline6: size from the version line, checksums, and the bytes of P.

TEST(Dumpline6, Size0x21ReadsTwoLinesAndDecodes33Bytes) {
    // Byte 32 is the last valid one; bytes 33 to 63 are count words that
    // would end the walk if they were decoded, and the third line is never
    // read (it is too short to be a listing line).
    const Bytes first = Bytes{0xF5, 0xF3} + repeat(0xF9, 30);
    const Bytes second = Bytes{0xFC} + repeat(0x00, 31);
    poison_memory_image();
    std::string msg;
    // 0x21 is 33 bytes, which at 32 per line needs two lines. The short third line would cause an
    // "improper len" message if it were read.
    const Calls calls = memory_calls(dump6("21", {line6(first), line6(second), "not a listing line"}), &msg);
    EXPECT_EQ(msg, "");
    Calls expected{"out_valid_bytes(33)"};
    // F5 and F3 together make one event without a call, the 30 bytes F9 give one out_dr_ov each,
    // and the FC at offset 32 gives the closing out_dr_alarm.
    for (int i = 0; i < 30; ++i) expected.push_back("out_dr_ov()");
    expected.push_back("out_dr_alarm()");
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(0, std::memcmp(memory_image(), first.data(), 32));
    EXPECT_EQ(0, std::memcmp(memory_image() + 32, second.data(), 32));
    EXPECT_EQ(memory_image()[64], 0xA5);
}

TEST(Dumpline6, LargestSizeFillsTheWholeImageAndReadsNothingPastIt) {
    // Size 0xFFFF: 2048 lines, 65,536 bytes in P. The last valid byte starts
    // a two-byte event; its second byte would lie past the valid bytes.
    Bytes protocol = repeat(0xF9, 65536);
    // With 0xFFFF valid bytes the last valid offset is 0xFFFE. The 0B after it is stored in P but
    // must not be used to complete the F5.
    protocol[0xFFFE] = 0xF5;
    protocol[0xFFFF] = 0x0B;
    Dump d;
    d.version("Version 6.95Lb03 HW 12345 FFFF 01.01.2021 10:00:00")
        .calibration({"B0 00 01 01", "FFFFFFFF000001000100"})
        .listing6(protocol);
    std::string msg;
    const Calls calls = memory_calls(d.text(), &msg);
    EXPECT_EQ(msg, "parse_prot: premature eop (no vn, v = F5)");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "out_valid_bytes(65535)");
    // One call reports the size, then each F9 at offsets 0 to 0xFFFD gives one call. The events
    // before the incomplete one are still delivered, although the walk ends with a message.
    EXPECT_EQ(calls.size(), 1u + 0xFFFE);
    EXPECT_EQ(memory_image()[0xFFFF], 0x0B);
}

TEST(Dumpline6, Faults) {
    const Bytes bytes = Bytes{0xF5, 0xF3} + repeat(0xF9, 30);
    const std::string good = line6(bytes);
    // 32 bytes that sum to 0x13C.
    Bytes sum13c = repeat(0x09, 32);
    // 32 times 0x09 is 0x120, and the extra 0x1C makes 0x13C. The checksum is the low byte of the
    // sum, 3C, so a sum above 0xFF shows that the carry is dropped.
    sum13c[0] = 0x1C + 0x09;
    // The first 64 characters are the data digits; the last two of the 66 are the checksum being
    // replaced.
    const std::string bad_sum = line6(sum13c).substr(0, 64) + "3D";
    unsigned sum = 0;
    for (const auto b : bytes) sum += b;
    char wrong[3];
    // The mask keeps the output at two digits. The sum here is 0x1F16, and without the mask the
    // three-byte buffer would keep "1F" instead of "17".
    std::snprintf(wrong, sizeof wrong, "%02X", (sum + 1) & 0xFFu);
    const std::string off_by_one = good.substr(0, 64) + wrong;
    struct Row {
        const char* name;
        std::string dump;
        Calls calls;
        std::string message;
    };
    // The message names the computed checksum first and the listed one second, in lower case. No
    // row expects a call, not even when the first line was good, because the valid bytes are
    // reported after all lines have been read. Size 41 is 65 bytes and so needs a third line.
    const Row rows[] = {
        {"checksum 3D of a line summing to 0x13C", dump6("20", {bad_sum}), {}, "parse_prot: checksum error: 3c vs. 3d"},
        {"second line's checksum off by one",
         dump6("40", {good, off_by_one}),
         {},
         shit_text("parse_prot: checksum error: %02x vs. %02x", sum & 0xFFu, (sum + 1) & 0xFFu)},
        {"65-character line",
         dump6("20", {good.substr(0, 65)}),
         {},
         "parse_prot: dumpline6: improper len: " + good.substr(0, 65)},
        {"67-character line", dump6("20", {good + "0"}), {}, "parse_prot: dumpline6: improper len: " + good + "0"},
        {"dump ends before the last line the size needs", dump6("41", {good, good}), {}, "end of dump reached"},
        {"no section b",
         Dump()
             .version("Version 6.50Lb03 12345 20 01.01.2021 10:00:00")
             .calibration({"B0 01 0001", "FFFFFFFF000001000100"})
             .text(),
         {},
         "end of dump reached"},
    };
    for (const Row& r : rows) {
        std::string msg;
        EXPECT_EQ(memory_calls(r.dump, &msg), r.calls) << r.name;
        EXPECT_EQ(msg, r.message) << r.name;
    }
}

TEST(Dumpline6, LowerCaseDigitsAreAccepted) {
    std::string l = line6(Bytes{0xFA, 0xFE} + repeat(0xFB, 30));
    for (auto& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string msg;
    // Size 7 limits decoding to FA, FE and five of the FB bytes; the other 25 bytes of the line
    // are stored but make no calls.
    EXPECT_EQ(memory_calls(dump6("7", {l}), &msg),
              (Calls{"out_valid_bytes(7)", "out_dr_ov()", "out_d_alarm()", "out_dr_alarm()", "out_dr_ov()",
                     "out_d_alarm()", "out_dr_ov()", "out_d_alarm()", "out_dr_ov()", "out_d_alarm()", "out_dr_ov()",
                     "out_d_alarm()", "out_dr_ov()", "out_d_alarm()"}));
    EXPECT_EQ(msg, "");
}

TEST(Dumpline6, FirmwareWithoutSizeFieldReadsNoListingLine) {
    // 6.01 lists its memory as dumpline6 but its version line has no size.
    const std::string dump =
        Dump().version("Version 6.01").line("b").line("MIRVALDETIX Protokoll").line("no listing line").text();
    std::string msg;
    EXPECT_EQ(memory_calls(dump, &msg), (Calls{"out_valid_bytes(0)"}));
    EXPECT_EQ(msg, "");
}

TEST(MemoryImage, AnEarlierWalksBytesAreNeverDecoded) {
    // A long dump leaves its bytes in P; a short one after it decodes only
    // its own.
    Dump big;
    big.version("Version 6.50Lb03 12345 100 01.01.2021 10:00:00")
        .calibration({"B0 01 0001", "FFFFFFFF000001000100"})
        .listing6(repeat(0x00, 0x100));
    // This run serves to fill P with 0x100 zero bytes, so its calls are ignored.
    decoder_calls(big.text());
    std::string msg;
    // The interval and the count take two bytes each and the three flags one each, which makes the
    // 7 valid bytes; 25 zeros pad the line to 32. Offsets 32 to 255 of P still hold the zeros of
    // the first dump, and reading on into them would add calls or a message.
    EXPECT_EQ(memory_calls(dump6("7", {line6(interval(0x05) + count(2) + flags(kRateOverflow) + flags(kRateOverflow) +
                                             flags(kRateOverflow) + repeat(0x00, 25))}),
                           &msg),
              (Calls{"out_valid_bytes(7)", "out_new_pi(3600)", "out_pulses(3600,2,3600)", "out_dr(0)", "out_dr_ov()",
                     "out_dr_ov()", "out_dr_ov()"}));
    EXPECT_EQ(msg, "");
}

}  // namespace
}  // namespace mvprot::test
