// Writes the seed dumps of the fuzz corpus, built with the tests' dump
// builder: one decodable dump per firmware generation (version line,
// calibration layout, listing layout, event set), with the events each
// generation knows, and a few dumps that stop at each kind of fault.
//
//   make_seeds DIR   writes seed-*.dmp into DIR
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "support/dump_builder.h"

namespace {

using namespace mvprot::test;

// Events of the newest codes (7.0005 on): 60-second protocol, a 6-byte
// timestamp, count words small and large, an out-of-band interval and one
// of length 0, flag events, a diagnostic block, a stop and restart.
Bytes newest_events() {
    // Each timestamp is followed by a count, so a data row lies beyond the impossible dates too:
    // 31 February 2010, and month 0, day 0, hour 24, minute 60 in 2069. The two counts after
    // oob(0) give one row for the zero-length interval and one for what follows it. The
    // interval(0x08) after protocol_stop() starts the protocol again, so counts are decoded on
    // both sides of the stop.
    return interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42) + count(2047, 29) + count(0) + count(1, 1) +
           oob(60) + count(300) + oob(0) + count(7) + count(3) +
           Bytes{0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF} /* every flag event */ + diagnostic({0x12, 0x34}) +
           protocol_stop() + interval(0x08) + count(600) + timestamp6(2010, 2, 31, 23, 59, 59) + count(5) +
           timestamp6(2069, 0, 0, 24, 60, 0) + count(9) + interval(0x0D) + count(1000, 3);
}

// Calibration set changes (above 7.08).
Bytes set_changes() { return cds(1) + count(50) + cds(5) + count(2000, 4) + cds(0) + count(50); }

// Newer codes below 7.0005: event code k is interval k + 1, 5-byte
// timestamps, 0xFA is the overflow mark.
Bytes newer_events() {
    // By the k + 1 rule 0x0A selects interval 11 and 0x00 interval 1, the lowest. 29 February 1999
    // is a day that did not exist, as 1999 was no leap year; the count behind it keeps a row after
    // the odd date.
    return interval(0x0A) + timestamp5(2009, 12, 25, 14, 30) + count(42) + count(2047, 20) + oob(60) + count(30) +
           Bytes{0xFA, 0xF9, 0xFF} /* overflow, overflow, all three marks */ + interval(0x00) + count(17) +
           timestamp5(1999, 2, 29, 12, 0) + count(1);
}

// The older event codes (below 5.99).
Bytes older_events() {
    // The out-of-band length 300 does not fit in one byte, and length 0 is the other extreme. The
    // last timestamp, 1 January 1970 0:00, is the start of Unix time, where a converted time can
    // come out as zero.
    return older_interval(0xF2) + older_timestamp(2005, 6, 1, 8, 0) + count(5) + count(300, 2) + older_oob(300) +
           count(20) + older_oob(0) + count(7) + count(3) + older_overflow() + older_interval(0xF4) + count(2047, 29) +
           older_interval(0xF0) + count(1) + older_timestamp(1970, 1, 1, 0, 0) + count(2);
}

// One file of the corpus. Names must differ, because main() builds the path from the name alone
// and a second seed of the same name would overwrite the first.
struct Seed {
    std::string name;
    // The complete file content, written byte for byte, so the line ends have to be in it already.
    std::string text;
};

// Builds all seeds in memory. The payloads are shared between firmware versions that know the same
// events, and each version line built with a payload's size() gets that same payload as its
// listing, so a change to an event function carries through to the size field.
std::vector<Seed> seeds() {
    std::vector<Seed> s;
    // Set changes exist only above 7.08, so they go into the 7.10 payload alone; the 7.05 and
    // 7.022 seeds use the plain newest events.
    const Bytes p710 = newest_events() + set_changes();
    s.push_back({"fw710-two-tables", dump_710(p710, {.calibration = calibration_710_two_tables()}).text()});
    const Bytes p705 = newest_events();
    // The one seed that passes "\n" to text(); the other built dumps take its default line end.
    s.push_back({"fw705-layout-f-adjust", Dump()
                                              .version(version_line("7.05Lb03", p705.size()))
                                              .hw("MSP430F149")
                                              .status("StatC 01")
                                              .calibration({"MIRVALDETIX SoftCal gueltig", "B0 00 02 01 85",
                                                            "00001000200300FF4600", "FFFFFFFF0000F0005000"})
                                              .listing6(p705)
                                              .text("\n")});
    s.push_back({"fw7022-no-status-section",
                 Dump()
                     .version(version_line("7.022Nb03", p705.size()))
                     .hw("MSP430")
                     .calibration({"MIRVALDETIX SoftCal gueltig", "62 00 01 00 00", "FFFFFFFFFFFF00104000"})
                     .listing6(p705)
                     .text()});
    // A diagnostic block of 255 bytes is the longest whose length fits in one byte. The count
    // after it shows whether decoding resumes at the right place behind the block.
    const Bytes p695 = newer_events() + diagnostic(Bytes(255, 0x11)) + count(4);
    // There is no hw() section here: the hardware name MSP430 stands in the version line itself.
    s.push_back({"fw695-layout-e-hw-field",
                 Dump()
                     .version(version_line("6.95Cb03 MSP430", p695.size(), "012345", "02.02.2020 12:00:00"))
                     .calibration({"MIRVALDETIX SoftCal gueltig", "B0 00 03 07", "00000200010000FF4600",
                                   "00010000200300FF4600", "FFFFFFFF0000F0005000"})
                     .listing6(p695)
                     .text()});
    const Bytes ignored = {0xF5, 0xF3};  // an event code that firmware below 6.9 ignores
    // The count after the ignored code must still be decoded, so a decoder that loses its place on
    // that code gives a different row. These bytes suit only firmware below 6.9, which is why the
    // 6.95 payload leaves them out.
    const Bytes p650 = newer_events() + ignored + count(8);
    s.push_back({"fw650-layout-d-n205",
                 Dump()
                     .version(version_line("6.50Na3", p650.size()))
                     .calibration({"MIRVALDETIX SoftCal", "62 02 0003", "00000400000000FF4600", "FFFFFFFF000000FF5000"})
                     .listing6(p650)
                     .text()});
    s.push_back({"fw607-layout-c",
                 Dump()
                     .version(version_line("6.07Xq", p650.size()))
                     .calibration({"03 05", "00000100000000FF4600", "00010000000000FF4800", "FFFFFFFF000000FF5000"})
                     .listing6(p650)
                     .text()});
    // The line "ignored" comes after the row that begins with FFFFFFFF, so this seed carries
    // leftover text behind the calibration table.
    s.push_back({"fw603-layout-b-cal-word",
                 Dump()
                     .version(version_line("6.03", p650.size()))
                     .calibration({"08 C0 FFFF", "00000400000000FF4600", "FFFFFFFF000000FF5000", "ignored"})
                     .listing6(p650)
                     .text()});
    s.push_back({"fw6025-layout-b-sn-out-of-range", Dump()
                                                        .version(version_line("6.025Cb0", p650.size(), "150001"))
                                                        .calibration({"MIRVALDETIX SoftCal", "04 01 00FFFF",
                                                                      "00000100000000FF4600", "FFFFFFFF000000FF5000"})
                                                        .listing6(p650)
                                                        .text()});
    // The plain version text names no number of protocol bytes, unlike version_line(), so the
    // length has to come from the listing itself.
    s.push_back({"fw6015-layout-a-no-size", Dump()
                                                .version("Version 6.015")
                                                .calibration({"00 FF00", "9001000000FF4600", "0000000000FF5000"})
                                                .listing6(p650)
                                                .text()});
    // No calibration section is given. Together with the 6.00 seed below it covers both sides of
    // the change from the dumpline5 to the dumpline6 listing.
    s.push_back({"fw601-builtin-table-dumpline6", Dump().version("Version 6.01").listing6(p650).text()});
    const Bytes p600 = newer_events() + ignored;
    s.push_back(
        {"fw600-dumpline5-newer-codes", Dump().version("Version 6.00").listing5(p600, "023456", 0x5A, 0xA5).text()});
    const Bytes pold = older_events();
    s.push_back({"fw550-dumpline5-older-codes", Dump().version("Version 5.50").listing5(pold, "012345").text()});
    // Same events as the 5.50 seed; the version, the serial number and the last two arguments of
    // listing5() differ, so a difference in the dose rates does not come from the protocol.
    s.push_back({"fw536-zp1401-table", Dump().version("Version 5.36").listing5(pold, "099999", 0x5A, 0x5A).text()});
    s.push_back({"fw530-segment-table", Dump().version("Version 5.30").listing5(pold, "006240", 0x00, 0x12).text()});
    s.push_back({"fw20a-letter-variant", Dump().version("Version 2.0a").listing5(pold).text()});
    // Without a version line, the reader has only the listing to go by.
    s.push_back({"fw199-memory-section-only", Dump().listing5(pold).text()});
    // Three other lines come before the version line, so it has to be found further down.
    s.push_back(
        {"standard-then-version", Dump().lines({"v", "Standard", "x"}).version("Version 5.99").listing5(pold).text()});
    // The largest listing of older firmware: protocol pointer 0x7FF.
    Bytes full5 = older_interval(0xF3);
    while (full5.size() + 2 <= 0x6FF) full5 = full5 + count(static_cast<std::uint16_t>(full5.size() % 2048), 3);
    // The loop adds a count while two more bytes still fit in 0x6FF, and 0x100 + 0x6FF = 0x7FF.
    // Each count is the current size, so the words differ along the listing and a misplaced read
    // shows up in the rows.
    s.push_back({"fw550-full-memory", Dump().version("Version 5.50").listing5(full5).text()});
    // Dead time beyond the divisor and huge carried pulses.
    const Bytes sat = interval(0x0D) + count(2047, 29) + oob(0) + count(2047, 29) + count(2047, 29) + count(0, 0);
    s.push_back(
        {"fw710-saturated-tube", Dump()
                                     .version(version_line("7.10Cb03", sat.size()))
                                     .hw("h")
                                     .status("s")
                                     .calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 02 03 7F",
                                                   "00000100FFFF00104000", "FFFFFFFF0001000100FF", "B8 00 00 00 00"})
                                     .listing6(sat)
                                     .text()});

    // Faults, one section each.
    s.push_back({"fault-checksum", Dump()
                                       .version(version_line("7.05Lb03", 32))
                                       .hw("x")
                                       .status("y")
                                       .calibration({"B0 00 00 01 00"})
                                       .lines({"b", "MIRVALDETIX Protokoll",
                                               "F50BF5ED00000001012100050006000700080009FFF5EE0C000050F5EB0007F543"})
                                       .text()});
    // The calibration title says "ungueltig" where the decodable seeds with that title say
    // "gueltig".
    s.push_back({"fault-softcal-invalid", Dump()
                                              .version(version_line("7.05Lb03", 32))
                                              .hw("x")
                                              .status("y")
                                              .calibration({"MIRVALDETIX SoftCal ungueltig", "B0 00 00 01 00"})
                                              .listing6(p705)
                                              .text()});
    // The size 9 covers the interval event and the seven bytes after it. The timestamp code 0xF5
    // 0xED is followed by five bytes where it needs six, so the protocol ends inside the event.
    s.push_back({"fault-premature-eop", Dump()
                                            .version(version_line("7.10Cb03", 9))
                                            .hw("x")
                                            .status("y")
                                            .calibration({"B8 00 00 00 00", "B8 00 00 00 00"})
                                            .listing6(interval(0x0B) + Bytes{0xF5, 0xED, 0x00, 0x00, 0x00, 0x01, 0x01})
                                            .text()});
    // The unknown code 0xF5 0x42 stands between two counts, so one row can be decoded before the
    // fault. The firmware must not be below 6.9 here, as older versions may skip unknown codes;
    // 6.95 meets that.
    s.push_back({"fault-unknown-event", Dump()
                                            .version(version_line("6.95Cb03 HW", 8))
                                            .calibration({"MIRVALDETIX SoftCal gueltig", "B0 00 00 00"})
                                            .listing6(interval(0x0A) + count(1) + Bytes{0xF5, 0x42} + count(1))
                                            .text()});
    // 0x6FE bytes and the final 0xFE make 0x6FF, the full device memory, so nothing can follow the
    // last code.
    s.push_back({"fault-eodm-older", Dump().version("Version 5.50").listing5(Bytes(0x6FE, 0xF3) + Bytes{0xFE}).text()});
    // Both rows hold 16 bytes and begin with address 0000, where the second would have to continue
    // at 0010.
    s.push_back({"fault-inconsistent-address",
                 Dump()
                     .version("Version 5.50")
                     .lines({"b", "MIRVALDETIX Protokoll", "", "0000 45 23 01 FF FF FF FF FF FF FF FF FF FF FF FF FF",
                             "0000 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"})
                     .text()});
    // The second line has 123 characters, 125 with its line end.
    s.push_back({"fault-line-too-long", "v\r\n" + std::string(123, 'V') + "\r\n"});
    std::string many;
    // 2486 bare line feeds give as many empty lines, so the number of lines is the only thing at
    // fault.
    for (int i = 0; i < 2486; ++i) many += "\n";
    s.push_back({"fault-too-many-lines", many});
    s.push_back({"fault-empty", ""});
    return s;
}

}  // namespace

// Exit codes follow sysexits: 64 for wrong usage, 73 for a file that cannot be written, 70 for an
// internal error.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\nWrites the seed dumps of the fuzz corpus into DIR.\n", argv[0]);
        return 64;
    }
    try {
        // seeds() returns the whole list before the first file is opened, so an event the builder
        // refuses leaves DIR untouched.
        for (const Seed& seed : seeds()) {
            const std::string path = std::string(argv[1]) + "/seed-" + seed.name + ".dmp";
            // Binary mode keeps "\r\n" and "\n" as they are on every platform. The stream does not
            // create directories, so DIR must exist.
            std::ofstream out(path, std::ios::binary);
            out << seed.text;
            // A failed open also leaves the stream in a failed state, so this one test covers it
            // as well. Files written before the failure stay in DIR.
            if (!out) {
                std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
                return 73;
            }
        }
    } catch (const std::exception& e) {  // an event the builder refuses
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 70;
    }
    return 0;
}
