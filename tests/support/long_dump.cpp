#include "long_dump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "dump_builder.h"

namespace mvprot::test {

std::string long_dump(const LongDumpShape& shape) {
    std::uint32_t state = shape.seed * 2654435761u + 12345u;
    auto noise = [&state] {  // small linear congruential generator: the same dump for the same seed
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % 21) - 10;
    };
    Bytes p = Bytes{0xF5, shape.interval_code} + Bytes{0xF5, 0xED} + bcd_time6(2021, 3, 1, 8, 0, 0);
    const int n = shape.intervals;
    const int interval_seconds = shape.interval_code == 0x0B ? 60 : 600;
    for (int i = 0; i < n; ++i) {
        // Background of about 100 pulses per interval, a slow swell, and a
        // peak of some forty times that a little after the middle.
        const double swell = 20.0 * std::sin(i * 6.283185307 / 144.0);
        const int centre = n * 3 / 5;
        const double peak = 1500.0 * std::exp(-0.5 * std::pow((i - centre) / 6.0, 2.0));
        const int pulses = static_cast<int>(100.0 + swell + peak) + noise();
        p = p + count_word(static_cast<std::uint16_t>(std::min(pulses, 2047)));
        if (i == centre - 3) p = p + Bytes{0xFC};  // dose-rate alarm
        if (i == centre) p = p + Bytes{0xF9};      // dose-rate overflow
        if (i == centre + 2) p = p + Bytes{0xFA};  // dose alarm
        if (i == n / 3) {
            // The protocol is stopped for half a day and restarted.
            std::tm start{};
            start.tm_year = 121;
            start.tm_mon = 2;
            start.tm_mday = 1;
            start.tm_hour = 8;
            const std::time_t restart = timegm(&start) + (i + 1) * interval_seconds + 12 * 3600;
            std::tm t{};
            gmtime_r(&restart, &t);
            p = p + Bytes{0xF5, 0x00} + Bytes{0xF5, 0xED} +
                bcd_time6(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) +
                Bytes{0xF5, shape.interval_code};
        }
    }
    char version[96];
    std::snprintf(version, sizeof version, "Version 7.10Cb03 %s %X 02.04.2021 09:30:00", shape.serial.c_str(),
                  static_cast<unsigned>(p.size()));
    return Dump()
        .version(version)
        .hw("MSP430F149")
        .status("StatC 00")
        .calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", "FFFFFFFF200300FF4600", "B8 00 00 00 00"})
        .listing6(p)
        .text();
}

}  // namespace mvprot::test
