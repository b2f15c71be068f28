#include "large_dump.h"

#include <cstdio>
#include <random>

#include "dump_builder.h"

namespace mvprot::test {

namespace {

// std::mt19937 gives the same numbers on every platform; the distributions
// of <random> do not, so the draws below use its raw output.
struct Draw {
    std::mt19937 gen;
    explicit Draw(std::uint32_t seed) : gen(seed) {}
    unsigned below(unsigned n) { return static_cast<unsigned>(gen() % n); }
    bool chance(unsigned per_mille) { return below(1000) < per_mille; }
};

void push_time(Bytes& b, int day, int hour, int minute, int second) {
    // Days counted from 1 January 2021; months of 28 days keep every date valid.
    const int year = 2021 + day / 336;
    const int month = 1 + (day / 28) % 12;
    const int mday = 1 + day % 28;
    b.push_back(0xF5);
    b.push_back(0xED);
    const Bytes t = bcd_time6(year, month, mday, hour, minute, second);
    b.insert(b.end(), t.begin(), t.end());
}

void push_count(Bytes& b, Draw& r) {
    // Background of 15 to 35 pulses a minute over 10 minutes; one record in
    // fifty is a burst that needs an exponent.
    std::uint16_t mantissa = static_cast<std::uint16_t>(150 + r.below(200));
    std::uint8_t exponent = 0;
    if (r.chance(20)) {
        mantissa = static_cast<std::uint16_t>(1024 + r.below(1024));
        exponent = static_cast<std::uint8_t>(1 + r.below(6));
    }
    const Bytes w = count_word(mantissa, exponent);
    b.insert(b.end(), w.begin(), w.end());
}

}  // namespace

std::string generated_dump6(std::uint16_t size, std::uint32_t seed) {
    Draw r(seed);
    Bytes b;
    b.reserve(size + 32u);
    b.push_back(0xF5);
    b.push_back(0x08);  // protocol interval 600 s
    int day = 0;
    push_time(b, day, 10, 0, 0);
    unsigned rows_today = 0;
    // The longest event below takes 17 bytes; the rest is filled exactly.
    while (b.size() + 17 < size) {
        if (rows_today == 144) {
            rows_today = 0;
            push_time(b, ++day, static_cast<int>(r.below(24)), static_cast<int>(r.below(60)),
                      static_cast<int>(r.below(60)));
            continue;
        }
        const unsigned pick = r.below(1000);
        if (pick < 5) {
            b.insert(b.end(), {0xF5, 0xEE, static_cast<std::uint8_t>(6 + r.below(60)), 0x00});  // out-of-band interval
        } else if (pick < 8) {
            b.push_back(static_cast<std::uint8_t>(0xF9 + r.below(7)));  // flag event
        } else if (pick < 9) {
            b.push_back(0xF5);
            b.push_back(static_cast<std::uint8_t>(0x06 + r.below(6)));  // interval change
        } else if (pick < 10) {
            b.push_back(0xF5);
            b.push_back(r.chance(500) ? 0xEA : 0xEB);  // calibration set change
        } else if (pick < 11) {
            const unsigned len = 4 + r.below(13);  // diagnostic block of 4 to 16 bytes
            b.push_back(0xF8);
            b.push_back(static_cast<std::uint8_t>(len));
            for (unsigned k = 1; k < len; ++k) b.push_back(static_cast<std::uint8_t>(r.below(256)));
        } else {
            push_count(b, r);
            ++rows_today;
        }
    }
    while (b.size() + 2 <= size) push_count(b, r);
    if (b.size() < size) b.push_back(0xFC);  // one odd byte left: a dose-rate alarm

    char version[80];
    std::snprintf(version, sizeof version, "Version 7.10Cb03 12345 %X 01.01.2021 10:00:00", unsigned{size});
    return Dump()
        .version(version)
        .hw("MSP430F149")
        .status("StatC 00")
        .calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 02 01 05", "00000100200300FF4600", "FFFFFFFF040000F05A00",
                      "B8 00 01 00 00", "FFFFFFFF0000008C6400"})
        .listing6(b)
        .text();
}

std::string largest_dump6() { return generated_dump6(0xFFFF); }
std::string typical_dump6() { return generated_dump6(0x600); }

}  // namespace mvprot::test
