// The largest reports: a full protocol memory of the densest events fits the
// output buffer whole, in both layouts, and no event gives more report text
// per protocol byte than the flag byte 0xFF of the newer codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "UnmanagedWrap/output/output.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Firmware 7.10 with one calibration item per table: the rate is R.
std::string newest_dump(const Bytes& protocol) {
    return dump_710(protocol, {.calibration = {"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", "FFFFFFFF000001000100",
                                               "B8 00 01 01 00", "FFFFFFFF000001000100"}})
        .text();
}

TEST(WorstCaseReport, FullMemoryOfFlagEventsFitsWhole) {
    const std::string dump = newest_dump(Bytes(65535, 0xFF));
    struct Layout {
        std::int32_t type;
        const char* last_line;
        std::size_t per_byte;  // the three event lines of one 0xFF byte
    };
    const Layout layouts[] = {
        {1, "\t\t      dH/dt alarm fired\r\n", 26 + 23 + 27},
        {3, "\t\t      dH/dt alarm fired\r\n", 26 + 23 + 27},
        {0, ";;;;;dH/dt alarm fired\r\n", 23 + 20 + 24},
    };
    for (const Layout& l : layouts) {
        const Report r = run_report(dump, l.type);
        ASSERT_EQ(r.status, 0) << "type " << l.type;
        ASSERT_EQ(r.pieces.size(), 1u) << "type " << l.type;
        const std::string& text = r.text;
        EXPECT_LE(text.size(), kWorstReportChars) << "type " << l.type;
        EXPECT_LT(text.size(), kOutBufSize) << "type " << l.type;
        // Every event line is there, and the report ends with the last one.
        ASSERT_GE(text.size(), std::strlen(l.last_line));
        EXPECT_EQ(text.substr(text.size() - std::strlen(l.last_line)), l.last_line) << "type " << l.type;
        EXPECT_EQ(count_of(text, "dH/dt overflowed\r\n"), 65535u) << "type " << l.type;
        EXPECT_EQ(count_of(text, "H alarm fired\r\n"), 65535u) << "type " << l.type;
        EXPECT_EQ(count_of(text, "dH/dt alarm fired\r\n"), 65535u) << "type " << l.type;
        // The events take exactly their share; the header lines the rest.
        const std::size_t events_start =
            l.type == 0 ? text.find(";;;;;dH/dt overflowed") : text.find("\t\t      dH/dt");
        ASSERT_NE(events_start, std::string::npos);
        EXPECT_EQ(text.size() - events_start, l.per_byte * 65535u) << "type " << l.type;
        EXPECT_LT(events_start, 8192u) << "type " << l.type;
    }
}

// Each pattern is repeated as often as it fits into the largest listing of
// its firmware; the report must stay within 76 characters per valid byte
// plus 8 KiB of header lines, the bound the output buffer is sized for.
TEST(WorstCaseReport, NoEventGivesMoreTextPerByteThanTheFlagByte) {
    struct Pattern {
        const char* name;
        const char* fw;  // "5.50": dumpline5 (at most 0x6FF bytes); else firmware 6.50 or 7.10
        Bytes prefix;    // once, in front
        Bytes repeated;
    };
    const Pattern patterns[] = {
        {"newer flag byte FF", "7.10", {}, {0xFF}},
        {"older interval byte F0 (7 days)", "5.50", {}, {0xF0}},
        {"older overflow byte FC", "5.50", {}, {0xFC}},
        {"older out-of-band FF FF FF", "5.50", older_interval(0xF0), {0xFF, 0xFF, 0xFF}},
        {"older timestamp with invalid time and date", "5.50", {}, older_timestamp(1999, 0, 0, 99, 99)},
        {"largest count words, 60 s intervals (older)", "5.50", older_interval(0xF4), count(2047, 29)},
        {"newer interval codes, 7 days", "7.10", {}, interval(0x01)},
        {"newer protocol stop", "7.10", {}, protocol_stop()},
        {"calibration set changes to 21", "7.10", {}, cds(21)},
        {"6-byte timestamps with invalid time and date", "7.10", {}, timestamp6(1999, 0, 0, 99, 99, 99)},
        {"out-of-band intervals of 655350 s", "7.10", {}, oob(655350)},
        {"largest count words, 10 s intervals", "7.10", interval(0x0D), count(2047, 29)},
        // The largest rate that an item can still convert: R just below 2^32
        // with gain 0xFFFF over denom 1 gives a 15-digit dose rate.
        {"count words of 670564352 pulses in 10 s, huge rates", "6.50", interval(0x0C), count(1279, 19)},
        {"records alternating with zero-length intervals", "7.10", interval(0x0D), oob(0) + count(2047, 29) + count(0)},
    };
    for (const Pattern& p : patterns) {
        const bool listing5 = std::string(p.fw) == "5.50";
        const std::size_t room = listing5 ? 0x6FF : 0xFFFF;
        Bytes protocol = p.prefix;
        while (protocol.size() + p.repeated.size() <= room)
            protocol.insert(protocol.end(), p.repeated.begin(), p.repeated.end());
        std::string dump;
        if (listing5) {
            dump = Dump().version("Version 5.50").listing5(protocol).text();
        } else if (std::string(p.fw) == "6.50") {
            dump = Dump()
                       .version(version_line("6.50Lb03", protocol.size()))
                       .calibration({"B0 01 0001", "FFFFFFFF00000100FFFF"})
                       .listing6(protocol)
                       .text();
        } else {
            dump = newest_dump(protocol);
        }
        for (const std::int32_t type : {1, 0}) {
            const Report r = run_report(dump, type);
            EXPECT_EQ(r.status, 0) << p.name << ", type " << type << "\n"
                                   << r.text.substr(r.text.size() > 200 ? r.text.size() - 200 : 0);
            EXPECT_LE(r.text.size(), 76u * protocol.size() + 8192u) << p.name << ", type " << type;
        }
    }
}

}  // namespace
}  // namespace mvprot::test
