#include "long_dump.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "UnmanagedWrap/util/util.h"
#include "dump_builder.h"

namespace mvprot::test {

std::string long_dump(const LongDumpShape& shape) {
    std::uint32_t state = shape.seed * 2654435761u + 12345u;
    auto noise = [&state] {  // small linear congruential generator: the same dump for the same seed
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % 21) - 10;
    };
    Bytes p = interval(shape.interval_code) + timestamp6(2021, 3, 1, 8, 0, 0);
    const int n = shape.intervals;
    const int interval_seconds = shape.interval_code == 0x0B ? 60 : 600;
    for (int i = 0; i < n; ++i) {
        // Background of about 100 pulses per interval, a slow swell, and a
        // peak of some forty times that a little after the middle.
        const double swell = 20.0 * std::sin(i * 6.283185307 / 144.0);
        const int centre = n * 3 / 5;
        const double peak = 1500.0 * std::exp(-0.5 * std::pow((i - centre) / 6.0, 2.0));
        const int pulses = static_cast<int>(100.0 + swell + peak) + noise();
        p = p + count(static_cast<std::uint16_t>(std::min(pulses, 2047)));
        if (i == centre - 3) p = p + flags(kRateAlarm);
        if (i == centre) p = p + flags(kRateOverflow);
        if (i == centre + 2) p = p + flags(kDoseAlarm);
        if (i == n / 3) {
            // The protocol is stopped for half a day and restarted.
            std::tm start{};
            start.tm_year = 121;
            start.tm_mon = 2;
            start.tm_mday = 1;
            start.tm_hour = 8;
            const std::int64_t restart = mvprot::mkgmtime(&start) + (i + 1) * interval_seconds + 12 * 3600;
            std::tm t{};
            mvprot::gmtime(&restart, &t);
            p = p + protocol_stop() +
                timestamp6(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) +
                interval(shape.interval_code);
        }
    }
    return dump_710(p, {.serial = shape.serial, .date_time = "02.04.2021 09:30:00"}).text();
}

}  // namespace mvprot::test
