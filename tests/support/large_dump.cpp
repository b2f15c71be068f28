#include "large_dump.h"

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

void push(Bytes& b, const Bytes& event) { b.insert(b.end(), event.begin(), event.end()); }

void push_time(Bytes& b, int day, int hour, int minute, int second) {
    // Days counted from 1 January 2021; months of 28 days keep every date valid.
    const int year = 2021 + day / 336;
    const int month = 1 + (day / 28) % 12;
    const int mday = 1 + day % 28;
    push(b, timestamp6(year, month, mday, hour, minute, second));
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
    push(b, count(mantissa, exponent));
}

}  // namespace

std::string generated_dump6(std::uint16_t size, std::uint32_t seed) {
    Draw r(seed);
    Bytes b;
    b.reserve(size + 32u);
    push(b, interval(0x08));  // 600 s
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
            push(b, oob(10 * (6 + r.below(60))));
        } else if (pick < 8) {
            push(b, flags(1 + r.below(7)));
        } else if (pick < 9) {
            push(b, interval(static_cast<std::uint8_t>(0x06 + r.below(6))));
        } else if (pick < 10) {
            push(b, cds(r.chance(500) ? 0 : 1));
        } else if (pick < 11) {
            Bytes content(3 + r.below(13));  // a diagnostic block of 4 to 16 bytes
            for (auto& c : content) c = static_cast<std::uint8_t>(r.below(256));
            push(b, diagnostic(content));
        } else {
            push_count(b, r);
            ++rows_today;
        }
    }
    while (b.size() + 2 <= size) push_count(b, r);
    if (b.size() < size) push(b, flags(kRateAlarm));  // one odd byte left

    // The size field announces `size` bytes; below 10 that is fewer than the
    // interval and timestamp at the start take.
    return Dump()
        .version(version_line("7.10Cb03", size))
        .hw("MSP430F149")
        .status("StatC 00")
        .calibration(calibration_710_two_tables())
        .listing6(b)
        .text();
}

std::string largest_dump6() { return generated_dump6(0xFFFF); }
std::string typical_dump6() { return generated_dump6(0x600); }

}  // namespace mvprot::test
