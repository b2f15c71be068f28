/*
 * Builds dump texts from protocol event bytes; a longer protocol comes from appending further
 * count words to an earlier one.
 */
#include "history_dumps.h"

namespace mvprot::test {

std::string device_dump(const Bytes& protocol, const std::string& serial) {
    if (serial.empty()) return Dump().version("Version 7.10Cb03").listing6(protocol).text();
    Sections710 sections;
    sections.serial = serial;
    return dump_710(protocol, sections).text();
}

Bytes counts(int n, int first_pulses) {
    Bytes b;
    // Modulo 2048 keeps the mantissa within its 11 bits: from 2046 the words hold 2046, 2047, 0,
    // 1.
    for (int k = 0; k < n; ++k) b = b + count(static_cast<std::uint16_t>((first_pulses + k) % 2048));
    return b;
}

Bytes ten_minute_protocol(int year, int month, int day, int hour, int n, int first_pulses) {
    return interval(0x08) + timestamp6(year, month, day, hour, 0, 0) + counts(n, first_pulses);
}

}  // namespace mvprot::test
