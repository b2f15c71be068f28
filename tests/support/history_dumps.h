// Dumps for the tests of exports and of the history: firmware 7.10 dumps
// of one device whose protocol is built from events, so that successive
// dumps of the same counter can be made by extending one protocol with
// later events.
#pragma once

#include <string>

#include "support/dump_builder.h"
#include "support/protocol_events.h"

namespace mvprot::test {

// A complete firmware 7.10 dump of the counter with this serial number and
// protocol; "" gives a version line that ends before the serial number, so
// that the decoder stops with "parse_v: S/N missing".
std::string device_dump(const Bytes& protocol, const std::string& serial = "23456");

// Interval 600 s, a timestamp at the full hour, then `n` count words of
// first_pulses, first_pulses + 1, ... pulses.
Bytes ten_minute_protocol(int year, int month, int day, int hour, int n, int first_pulses = 100);

// `n` more count words of first_pulses + k pulses.
Bytes counts(int n, int first_pulses);

}  // namespace mvprot::test
