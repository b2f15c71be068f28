// Builds dump texts for tests in a few readable lines:
//
//   std::string d = Dump()
//       .version("Version 7.10Cb03 12345 40 01.01.2021 10:00:00")
//       .hw("MSP430 rev 3").status("ok")
//       .calibration({"B8 00 01 01 00", "FFFFFFFF0000004D0046", "B8 00 00 00 00"})
//       .listing6({0xF5, 0x08, 0x00, 0x2A})
//       .text();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mvprot::test {

using Bytes = std::vector<std::uint8_t>;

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

// Event bytes.
Bytes count_word(std::uint16_t mantissa, std::uint8_t exponent = 0);  // pulses = mantissa x 2^exponent
Bytes bcd_time5(int year, int month, int day, int hour, int minute);
Bytes bcd_time6(int year, int month, int day, int hour, int minute, int second);
Bytes operator+(Bytes a, const Bytes& b);

}  // namespace mvprot::test

namespace mvprot::test {

// A complete firmware 7.10 dump with two calibration tables and 35 protocol
// bytes: interval 60 s, a timestamp (01.01.2021 00:00:00), eight rows with a
// dose rate, all three flags, an out-of-band interval of 120 s and two
// calibration set changes. Every report type decodes it to the end.
std::string small_complete_dump();

}  // namespace mvprot::test
