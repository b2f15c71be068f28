// The bytes of protocol events, named after what they record, so that a
// test's protocol reads as the device wrote it:
//
//   interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42) + flags(kRateAlarm)
//
// Each function gives the complete event, control byte and event code
// included. What an event code means depends on the firmware (interval
// codes shift at 7.0005, calibration set changes exist above 7.08): the
// comments name the firmware the events are written for.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mvprot::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Timestamp fields in packed BCD: minutes, hours, day, month, two-digit
// year (5 bytes), with the seconds in front in the 6-byte form. Values
// outside a field's range are written as they are (minute 60 is 0x60).
inline std::uint8_t bcd(int v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); }
inline Bytes bcd_time5(int year, int month, int day, int hour, int minute) {
    return {bcd(minute), bcd(hour), bcd(day), bcd(month), bcd(year % 100)};
}
inline Bytes bcd_time6(int year, int month, int day, int hour, int minute, int second) {
    return {bcd(second), bcd(minute), bcd(hour), bcd(day), bcd(month), bcd(year % 100)};
}

// A count word, both event sets: a pulse record of mantissa x 2^exponent
// pulses (mantissa below 2048, exponent at most 29).
inline Bytes count(std::uint16_t mantissa, std::uint8_t exponent = 0) {
    const unsigned w = (unsigned{exponent} << 11) | (mantissa & 0x7FFu);
    return {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF)};
}
// The earlier name of count().
inline Bytes count_word(std::uint16_t mantissa, std::uint8_t exponent = 0) { return count(mantissa, exponent); }

// ---- Newer event codes (firmware 5.99 and above)

// F5 code: the protocol interval of an interval code. From 7.0005 on 0x08 is
// 600 s, 0x0B 60 s, 0x0D 10 s and 0x00 stops the protocol; below 7.0005 each
// code means the interval of the next higher code from 7.0005 (0x0A is 60 s).
inline Bytes interval(std::uint8_t code) { return {0xF5, code}; }
// F5 00 from 7.0005 on: the protocol stops; count words are refused until
// the next interval.
inline Bytes protocol_stop() { return {0xF5, 0x00}; }
// F5 ED and six BCD bytes: a timestamp with seconds, firmware 7.0005 and above.
inline Bytes timestamp6(int year, int month, int day, int hour, int minute, int second) {
    return Bytes{0xF5, 0xED} + bcd_time6(year, month, day, hour, minute, second);
}
// F5 EF and five BCD bytes: a timestamp without seconds, below 7.0005.
inline Bytes timestamp5(int year, int month, int day, int hour, int minute) {
    return Bytes{0xF5, 0xEF} + bcd_time5(year, month, day, hour, minute);
}
// F5 EE and a 16-bit length, low byte first, in tens of seconds: the next
// counting interval lasts `seconds` (a multiple of 10, at most 655350); 0
// carries its pulses into the record after it.
inline Bytes oob(unsigned seconds) {
    if (seconds % 10 != 0 || seconds > 655350) throw std::invalid_argument("oob: tens of seconds in 16 bits");
    const unsigned tens = seconds / 10;
    return {0xF5, 0xEE, static_cast<std::uint8_t>(tens & 0xFF), static_cast<std::uint8_t>(tens >> 8)};
}
// F5 EA + number: a change to calibration set `number` (0 selects table 0,
// any other number table 1), firmware above 7.08. The numbers that exist
// are 0, 1, 5, 16, 17, 20 and 21.
inline Bytes cds(std::uint8_t number) { return {0xF5, static_cast<std::uint8_t>(0xEA + number)}; }
// A flag event F9 to FF: the bits of the marks it carries. (FA is a
// dose-rate overflow alone below 7.0005.)
enum Flag : unsigned { kRateOverflow = 1, kDoseAlarm = 2, kRateAlarm = 4 };
inline Bytes flags(unsigned marks) {
    if (marks == 0 || marks > 7) throw std::invalid_argument("flags: one to all three marks");
    return {static_cast<std::uint8_t>(0xF8 | marks)};
}
// F8, a length byte that counts itself, and the content: a diagnostic block,
// skipped from firmware 6.9 on. 255 bytes of content give the length byte 0.
inline Bytes diagnostic(const Bytes& content) {
    if (content.size() > 255) throw std::invalid_argument("diagnostic: at most 255 bytes");
    return Bytes{0xF8, static_cast<std::uint8_t>(content.size() + 1)} + content;
}

// ---- Older event codes (firmware below 5.99)

// F0 to F4: the protocol interval of an interval byte: 7 days, 1 day,
// 1 hour, 10 minutes, 1 minute.
inline Bytes older_interval(std::uint8_t byte) {
    if (byte < 0xF0 || byte > 0xF4) throw std::invalid_argument("older_interval: F0 to F4");
    return {byte};
}
// FE and five BCD bytes: a timestamp.
inline Bytes older_timestamp(int year, int month, int day, int hour, int minute) {
    return Bytes{0xFE} + bcd_time5(year, month, day, hour, minute);
}
// FF and a 16-bit length, low byte first, in minutes: the next counting
// interval lasts `seconds` (a multiple of 60).
inline Bytes older_oob(unsigned seconds) {
    if (seconds % 60 != 0 || seconds > 65535u * 60u) throw std::invalid_argument("older_oob: minutes in 16 bits");
    const unsigned minutes = seconds / 60;
    return {0xFF, static_cast<std::uint8_t>(minutes & 0xFF), static_cast<std::uint8_t>(minutes >> 8)};
}
// FC: a dose-rate overflow.
inline Bytes older_overflow() { return {0xFC}; }

}  // namespace mvprot::test
