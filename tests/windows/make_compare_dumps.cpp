// Writes COUNT dumps into FOLDER for the comparison of the Windows build's
// outputs with the Linux build's: firmware 7.10 (newer events, two
// calibration tables or one), 6.50 and 5.00 (older events, dumpline5), with
// random protocols of every event kind, random times (also outside
// 1970-2069 and with bad BCD digits), some damaged texts and truncations.
//   make_compare_dumps FOLDER COUNT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "support/dump_builder.h"

namespace {

using namespace mvprot::test;

std::mt19937_64 rng(20261224);

unsigned pick(unsigned n) { return static_cast<unsigned>(rng() % n); }

Bytes random_time6() {
    if (pick(8) == 0) {
        // Digits beyond BCD, days and months out of range.
        return Bytes{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                     static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                     static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    }
    return bcd_time6(static_cast<int>(1970 + pick(100)), static_cast<int>(1 + pick(12)), static_cast<int>(1 + pick(31)),
                     static_cast<int>(pick(24)), static_cast<int>(pick(60)), static_cast<int>(pick(60)));
}

// Interval codes that every newer firmware knows (1 to 12); 0 stops the
// protocol of firmware 7.0005 and above, and a new interval follows it.
std::uint8_t interval_code() { return static_cast<std::uint8_t>(1 + pick(12)); }

// Events of firmware 7.10; with newest false only those that firmware 6.50
// knows too (counts and interval changes).
Bytes newer_protocol(std::size_t events, bool newest) {
    const bool may_stop = newest;
    Bytes p = interval(interval_code());
    if (newest) p = p + Bytes{0xF5, 0xED} + random_time6();
    for (std::size_t i = 0; i < events; ++i) {
        const unsigned kind = pick(20);
        if (!newest && kind >= 1 && kind <= 7) continue;
        switch (kind) {
            case 0:
                if (may_stop && pick(4) == 0) p = p + protocol_stop();
                p = p + interval(interval_code());
                break;
            case 1: p = p + Bytes{0xF5, 0xED} + random_time6(); break;
            case 2: p = p + oob(10 * (1 + pick(5000))); break;
            case 3: p = p + cds(static_cast<std::uint8_t>(pick(2))); break;
            case 4: p = p + flags(1 + pick(7)); break;
            case 5: p = p + oob(10 * pick(1000)); break;
            case 6:
                p = p + diagnostic(Bytes{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
                break;
            case 7:
                // Now and then a code the decoder refuses, which ends the report.
                if (pick(60) == 0)
                    p = p + Bytes{static_cast<std::uint8_t>(0xF0 + pick(16)), static_cast<std::uint8_t>(rng())};
                break;
            default:
                p = p + count(static_cast<std::uint16_t>(pick(pick(4) == 0 ? 2048 : 300)),
                              static_cast<std::uint8_t>(pick(pick(8) == 0 ? 30 : 2)));
                break;
        }
    }
    return p;
}

Bytes older_protocol(std::size_t events) {
    Bytes p = older_interval(static_cast<std::uint8_t>(0xF0 + pick(5))) +
              older_timestamp(static_cast<int>(1990 + pick(40)), static_cast<int>(1 + pick(12)),
                              static_cast<int>(1 + pick(28)), static_cast<int>(pick(24)), static_cast<int>(pick(60)));
    for (std::size_t i = 0; i < events; ++i) {
        switch (pick(12)) {
            case 0: p = p + older_interval(static_cast<std::uint8_t>(0xF0 + pick(5))); break;
            case 1:
                p = p + older_timestamp(static_cast<int>(1990 + pick(40)), static_cast<int>(1 + pick(12)),
                                        static_cast<int>(1 + pick(28)), static_cast<int>(pick(24)),
                                        static_cast<int>(pick(60)));
                break;
            case 2: p = p + older_oob(60 * (1 + pick(20))); break;
            case 3: p = p + older_overflow(); break;
            default: p = p + count(static_cast<std::uint16_t>(pick(400)), static_cast<std::uint8_t>(pick(2))); break;
        }
    }
    return p;
}

std::string one_dump(unsigned i) {
    const std::size_t events = pick(4) == 0 ? pick(3000) : pick(200);
    std::string text;
    switch (i % 4) {
        case 0:
        case 1: {
            Sections710 s;
            if (i % 4 == 1) s.calibration = calibration_710_two_tables();
            s.fw = pick(5) == 0 ? "7.10Xz9" : "7.10Cb03";
            s.serial = std::to_string(pick(200000));
            text = dump_710(newer_protocol(events, true), s).text(pick(3) == 0 ? "\n" : "\r\n");
            break;
        }
        case 2: {
            // Firmware 6.50: no hardware and status sections, its own
            // calibration block of two items.
            const Bytes p = newer_protocol(events, false);
            text =
                Dump()
                    .version(version_line("6.50Lb03", p.size(), std::to_string(6240 + pick(1000))))
                    .calibration({"MIRVALDETIX SoftCal", "B0 02 0003", "00000100E60500406F00", "FFFFFFFF080700407600"})
                    .listing6(p)
                    .text();
            break;
        }
        default: {
            const Bytes p = older_protocol(events % 250);  // a dumpline5 protocol holds at most 0x6FF bytes
            text = Dump().version("Version 5.00").listing5(p, std::to_string(100000 + pick(900000))).text("\n");
            break;
        }
    }
    // Damage: a changed character, a cut, bytes above 0x7F.
    if (pick(6) == 0 && !text.empty()) text[pick(static_cast<unsigned>(text.size()))] = static_cast<char>(rng());
    if (pick(10) == 0) text.resize(pick(static_cast<unsigned>(text.size()) + 1));
    if (pick(10) == 0) text.insert(pick(static_cast<unsigned>(text.size()) + 1), "\xE4\xF6\xFC\x80\x9D");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
        return 64;
    }
    const std::string dir = argv[1];
    const unsigned count = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (unsigned i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/gen-%04u.dmp", i);
        const std::string text = one_dump(i);
        std::FILE* f = std::fopen((dir + name).c_str(), "wb");
        if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
            std::perror((dir + name).c_str());
            return 1;
        }
    }
    return 0;
}
