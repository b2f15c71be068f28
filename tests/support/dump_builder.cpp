/*
 * Assembles dump texts line by line: the building methods of Dump append to one list and return
 * the object, so calls chain, and text() joins the list at the end. The order of the calls is the
 * order in the dump; nothing sorts the sections or checks that they are complete. The listing
 * methods turn protocol bytes into hex lines, and dump_710 chains the sections in the order v, h,
 * s, c, b.
 */
#include "dump_builder.h"

#include <cstdio>
#include <stdexcept>

namespace mvprot::test {

namespace {
std::string hex2(unsigned b) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b & 0xFFu);
    return s;
}
}  // namespace

std::string dumpline6(const std::uint8_t* bytes32) {
    std::string s;
    unsigned sum = 0;
    for (int k = 0; k < 32; ++k) {
        s += hex2(bytes32[k]);
        sum += bytes32[k];
    }
    // hex2 keeps the low eight bits, so the checksum is the sum modulo 256: 32 bytes of 0xFF add
    // up to 0x1FE0 and give "E0".
    return s + hex2(sum);
}

std::string dumpline5(std::uint16_t address, const std::uint8_t* bytes16) {
    char head[6];
    std::snprintf(head, sizeof head, "%04X ", address);
    std::string s = head;
    for (int k = 0; k < 16; ++k) {
        if (k > 0) s += ' ';
        s += hex2(bytes16[k]);
    }
    return s;
}

Dump& Dump::line(std::string text) {
    lines_.push_back(std::move(text));
    return *this;
}

Dump& Dump::lines(std::initializer_list<std::string> texts) {
    for (const auto& t : texts) lines_.push_back(t);
    return *this;
}

Dump& Dump::version(std::string version_line) { return line("v").line(std::move(version_line)); }
Dump& Dump::hw(std::string info) { return line("h").line(std::move(info)); }
Dump& Dump::status(std::string text) { return line("s").line(std::move(text)); }

Dump& Dump::calibration(std::initializer_list<std::string> block) {
    line("c");
    return lines(block);
}

Dump& Dump::calibration(const std::vector<std::string>& block) {
    line("c");
    for (const auto& t : block) line(t);
    return *this;
}

Dump& Dump::listing6(const Bytes& protocol) {
    line("b").line("MIRVALDETIX Protokoll");
    for (std::size_t off = 0; off < protocol.size(); off += 32) {
        std::uint8_t chunk[32];
        // The filler counts in the checksum like data. A protocol of 35 bytes gives two lines, the
        // second with 3 bytes and 29 times 0xFF; an empty one gives none.
        for (std::size_t k = 0; k < 32; ++k) chunk[k] = off + k < protocol.size() ? protocol[off + k] : 0xFF;
        line(dumpline6(chunk));
    }
    return *this;
}

Dump& Dump::listing5(const Bytes& protocol, const std::string& serial, std::uint8_t flag1, std::uint8_t flag2) {
    if (serial.size() != 6) throw std::invalid_argument("serial number must have six digits");
    // The limit keeps the pointer at 0x7FF or below, so the last line, at 0x7F0, still ends inside
    // the 0x800 bytes of memory.
    if (protocol.size() > 0x6FF) throw std::invalid_argument("dumpline5 protocol holds at most 0x6FF bytes");
    std::uint8_t memory[0x800];
    for (auto& b : memory) b = 0xFF;
    // Serial number in packed BCD, least significant pair first.
    for (int k = 0; k < 3; ++k) {
        // "012345" is stored as 45 23 01: k = 0 takes the digits at 4 and 5, k = 2 those at 0 and
        // 1.
        const int hi = serial[4 - 2 * k] - '0';
        const int lo = serial[5 - 2 * k] - '0';
        memory[k] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // The address just after the last protocol byte, stored low byte first: 35 bytes give 0x123,
    // so 23 01.
    const unsigned pointer = 0x100 + static_cast<unsigned>(protocol.size());
    memory[0x20] = static_cast<std::uint8_t>(pointer & 0xFF);
    memory[0x21] = static_cast<std::uint8_t>(pointer >> 8);
    memory[0x26] = flag1;
    memory[0x27] = flag2;
    for (std::size_t i = 0; i < protocol.size(); ++i) memory[0x100 + i] = protocol[i];

    line("b").line("MIRVALDETIX Protokoll").line("");
    // The listing stops with the line that holds the last byte before the pointer; an empty
    // protocol still lists the 16 lines below 0x100.
    for (unsigned address = 0; address < pointer; address += 16)
        line(dumpline5(static_cast<std::uint16_t>(address), memory + address));
    return *this;
}

std::string Dump::text(const std::string& eol) const {
    std::string s;
    for (const auto& l : lines_) s += l + eol;
    return s;
}

std::string hex(std::size_t n) {
    char s[24];
    std::snprintf(s, sizeof s, "%zX", n);
    return s;
}

std::string version_line(const std::string& fw, std::size_t valid_bytes, const std::string& serial,
                         const std::string& date_time) {
    return "Version " + fw + " " + serial + " " + hex(valid_bytes) + " " + date_time;
}

const std::vector<std::string>& calibration_710() {
    static const std::vector<std::string> block = {"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00",
                                                   "FFFFFFFF200300FF4600", "B8 00 00 00 00"};
    return block;
}

const std::vector<std::string>& calibration_710_two_tables() {
    static const std::vector<std::string> block = {
        "MIRVALDETIX SoftCal gueltig", "B8 00 02 01 05", "00000100200300FF4600",
        "FFFFFFFF040000F05A00",        "B8 00 01 00 00", "FFFFFFFF0000008C6400"};
    return block;
}

Dump dump_710(const Bytes& protocol, const Sections710& s) {
    Dump d;
    // The size is taken before listing6 fills up the last line, so 35 bytes are announced as "23"
    // though 64 are listed.
    d.version(version_line(s.fw, protocol.size(), s.serial, s.date_time))
        .hw(s.hw)
        .status(s.status)
        .calibration(s.calibration)
        .listing6(protocol);
    return d;
}

}  // namespace mvprot::test

namespace mvprot::test {

std::string small_complete_dump() {
    const Bytes protocol = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(5) + count(6) + count(7) +
                           count(8) + count(9) + flags(kRateOverflow | kDoseAlarm | kRateAlarm) + oob(120) + count(80) +
                           cds(1) + count(7) + cds(0) + count(3);
    // Fields not named here keep the defaults of Sections710.
    return dump_710(protocol, {.calibration = calibration_710_two_tables()}).text();
}

}  // namespace mvprot::test
