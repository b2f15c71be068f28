// Builds dump texts for tests in a few readable lines:
//
//   std::string d = Dump()
//       .version(version_line("7.10Cb03", protocol.size()))
//       .hw("MSP430 rev 3").status("ok")
//       .calibration({"B8 00 01 01 00", "FFFFFFFF0000004D0046", "B8 00 00 00 00"})
//       .listing6(protocol)
//       .text();
//
// or, for the usual firmware 7.10 dump around a protocol,
//
//   std::string d = dump_710(interval(0x08) + count(42)).text();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "protocol_events.h"

namespace mvprot::test {

// One 66-character dumpline6 line: 32 bytes as hex pairs and their checksum.
std::string dumpline6(const std::uint8_t* bytes32);
// One 52-character dumpline5 line: the address, a blank, 16 bytes.
std::string dumpline5(std::uint16_t address, const std::uint8_t* bytes16);

class Dump {
public:
    Dump& line(std::string text);
    Dump& lines(std::initializer_list<std::string> texts);
    Dump& version(std::string version_line);                      // "v" and the version line
    Dump& hw(std::string info);                                   // "h" and its line
    Dump& status(std::string text);                               // "s" and its line
    Dump& calibration(std::initializer_list<std::string> block);  // "c" and the block's lines
    Dump& calibration(const std::vector<std::string>& block);
    // "b", the header line and the protocol bytes as dumpline6 lines; the
    // last line is filled up with 0xFF.
    Dump& listing6(const Bytes& protocol);
    // "b", the header line, the blank line and a dumpline5 listing of the
    // device memory: serial number (six digits), flag bytes, and the
    // protocol bytes from 0x100 on; the protocol pointer follows from them.
    Dump& listing5(const Bytes& protocol, const std::string& serial = "012345", std::uint8_t flag1 = 0xFF,
                   std::uint8_t flag2 = 0xFF);

    // The dump text, every line ended with eol.
    std::string text(const std::string& eol = "\r\n") const;
    const std::vector<std::string>& all_lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// A number in upper-case hexadecimal without leading zeros, as the size
// field of a version line holds it: hex(35) is "23".
std::string hex(std::size_t n);

// The version line of firmware 6.0195 and above, "Version FW SERIAL SIZE
// DATE TIME", whose size field announces valid_bytes protocol bytes. fw is
// the version field with its suffix ("7.10Cb03"); for firmware 6.9 to below
// 7.0215 the hardware field follows it ("6.95Lb03 HW").
std::string version_line(const std::string& fw, std::size_t valid_bytes, const std::string& serial = "12345",
                         const std::string& date_time = "01.01.2021 10:00:00");

// Calibration blocks of firmware 7.10 (above 7.08, so two tables), without
// the section line "c", for a ZP 1401:
// - one item for every rate in table 0 (gain 70 over denom 65280, dead time
//   800 on the fine scale), table 1 empty; its rows have no rate after a
//   change to calibration set 1;
const std::vector<std::string>& calibration_710();
// - two items in table 0 (up to R 65536: gain 70, denom 65280, dead time 800
//   fine; above: gain 90, denom 61440, dead time 4), adjust value +5, and one
//   item for every rate in table 1 (gain 100 over denom 35840).
const std::vector<std::string>& calibration_710_two_tables();

// The lines of a firmware 7.10 dump around its protocol, and their defaults.
struct Sections710 {
    std::string fw = "7.10Cb03";  // version field: ZP 1401, battery, flags 3
    std::string serial = "12345";
    std::string date_time = "01.01.2021 10:00:00";
    std::string hw = "MSP430F149";
    std::string status = "StatC 00";
    std::vector<std::string> calibration = calibration_710();
};
// A complete firmware 7.10 dump: the version line with the protocol's size,
// the hardware and status lines, the calibration block and the protocol as
// a dumpline6 listing.
Dump dump_710(const Bytes& protocol, const Sections710& sections = {});

}  // namespace mvprot::test

namespace mvprot::test {

// A complete firmware 7.10 dump with two calibration tables and 35 protocol
// bytes: interval 60 s, a timestamp (01.01.2021 00:00:00), eight rows with a
// dose rate, all three flags, an out-of-band interval of 120 s and two
// calibration set changes. Every report type decodes it to the end.
std::string small_complete_dump();

}  // namespace mvprot::test
