// make_samples: writes the bundled sample dumps, one per firmware family,
// each a plausible measurement of one to two days: background near
// 0.1 uSv/h with Poisson-distributed counts, a rain shower, a check source
// held to the tube with its alarms, an out-of-band interval and, on the
// newest firmware, a calibration set change.
//
//   make_samples DIR           writes DIR/fw550.dmp, DIR/fw650.dmp, DIR/demo.dmp
//   make_samples --check DIR   exits 1 unless the files in DIR are exactly
//                              what this program writes
//
// The counts come from a fixed-seed Mersenne Twister and a Poisson sampler of
// its own, so the dumps are the same on every machine.
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/dump_builder.h"
#include "support/files.h"

namespace {

using namespace mvprot::test;

class Counts {
public:
    explicit Counts(std::uint32_t seed) : rng_(seed) {}

    // Poisson-distributed pulse count of mean lambda: Knuth's method on
    // pieces of mean at most 30, so exp() never underflows.
    std::uint64_t poisson(double lambda) {
        std::uint64_t total = 0;
        const int pieces = static_cast<int>(std::ceil(lambda / 30.0));
        for (int i = 0; i < pieces; ++i) {
            const double limit = std::exp(-lambda / pieces);
            double product = uniform();
            std::uint64_t k = 0;
            while (product > limit) {
                ++k;
                product *= uniform();
            }
            total += k;
        }
        return total;
    }

private:
    double uniform() { return (static_cast<double>(rng_()) + 0.5) / 4294967296.0; }
    std::mt19937 rng_;
};

// A count word as the device stores it: mantissa of 11 bits, exponent of 5;
// counts above 2047 keep their 11 leading bits.
Bytes stored_count(std::uint64_t pulses) {
    unsigned e = 0;
    while (pulses > 2047) {
        pulses >>= 1;
        ++e;
    }
    return count(static_cast<std::uint16_t>(pulses), static_cast<std::uint8_t>(e));
}

class Protocol {
public:
    explicit Protocol(std::uint32_t seed) : counts_(seed) {}
    Protocol& add(const Bytes& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // n counting intervals of mean lambda pulses each.
    Protocol& records(int n, double lambda) {
        for (int i = 0; i < n; ++i) add(stored_count(counts_.poisson(lambda)));
        return *this;
    }
    // A slow swing of the background, as the weather and the radon in the
    // air change it over a day.
    Protocol& background(int n, double lambda, double swing, double period) {
        for (int i = 0; i < n; ++i) {
            const double l = lambda * (1.0 + swing * std::sin(6.283185307179586 * i / period));
            add(stored_count(counts_.poisson(l)));
        }
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Counts counts_;
    Bytes bytes_;
};

// Firmware 5.50: the older event codes in a dumpline5 listing of the whole
// device memory; the dose rate comes from the built-in table. Background of
// an LND 712 at 0.1 uSv/h: about 138 pulses in 10 minutes.
std::string fw550() {
    Protocol p(550);
    p.add(older_interval(0xF3))  // protocol interval 10 minutes
        .add(older_timestamp(2008, 6, 14, 8, 0))
        .background(96, 138, 0.08, 144)  // 16 hours
        .records(1, 25000)               // check source held to the tube
        .records(1, 60000)
        .add(older_overflow())
        .records(1, 8000)
        .background(50, 138, 0.08, 144)
        .add(older_oob(30 * 60))
        .records(1, 414)
        .background(40, 140, 0.08, 144)
        .add(older_interval(0xF2))  // protocol interval 1 hour
        .background(20, 830, 0.05, 24)
        .add(older_timestamp(2008, 6, 16, 12, 3))  // clock set again
        .background(4, 830, 0.05, 24);
    return Dump().version("Version 5.50").listing5(p.bytes(), "023456", 0x5A, 0xA5).text();
}

// Firmware 6.50: the newer event codes below 6.9 and a calibration block of
// two items (header layout D, rate scale 64) for an LND 712.
std::string fw650() {
    Protocol p(650);
    p.add(interval(0x07))  // 10 minutes below 7.0005
        .add(timestamp5(2011, 3, 10, 6, 0))
        .background(100, 138, 0.07, 144)
        .records(6, 205)  // rain washes radon daughters down
        .background(60, 138, 0.07, 144)
        .records(1, 9000)  // check source
        .add(flags(kRateAlarm))
        .records(1, 52000)
        .add({0xFA})  // dose-rate overflow (below 7.0005)
        .records(1, 3000)
        .add(flags(kDoseAlarm | kRateAlarm))
        .background(40, 140, 0.07, 144)
        .add(oob(900))
        .records(1, 207)
        .background(30, 138, 0.07, 144)
        .add(interval(0x05))  // 1 hour below 7.0005
        .background(12, 830, 0.05, 24);
    const Bytes& b = p.bytes();
    return Dump()
        .version(version_line("6.50Lb03", b.size(), "14021", "12.03.2011 18:42:10"))
        .calibration({"MIRVALDETIX SoftCal", "B0 02 0003", "00000100E60500406F00", "FFFFFFFF080700407600"})
        .listing6(b)
        .text();
}

// Firmware 7.10: hardware and status sections, a calibration block with an
// adjust value of +3 and two calibration tables for a ZP 1401 (rate scale
// 512), 6-byte timestamps, diagnostic blocks, an hour of 1-minute intervals,
// a length-0 interval and a calibration set change.
std::string demo() {
    Protocol p(710);
    p.add(timestamp6(2021, 11, 3, 7, 0, 0))
        .add(interval(0x08))  // 10 minutes
        .background(72, 173, 0.06, 144)
        .add(diagnostic({0x1C, 0x0B, 0x40, 0x00, 0x00}))
        .background(30, 173, 0.06, 144)
        .add(interval(0x0B))  // 1 minute
        .records(20, 17.3)
        .records(1, 1100)  // check source
        .add(flags(kRateAlarm))
        .records(1, 6500)
        .add(flags(kRateOverflow | kRateAlarm))
        .records(1, 900)
        .add(flags(kDoseAlarm))
        .records(37, 17.3)
        .add(interval(0x08))  // back to 10 minutes
        .background(24, 173, 0.06, 144)
        .add(cds(1))
        .background(36, 173, 0.06, 144)
        .add(cds(0))
        .add(oob(0))
        .records(1, 12)
        .background(30, 173, 0.06, 144)
        .add(timestamp6(2021, 11, 4, 16, 0, 37))  // clock set again
        .add(oob(450))
        .records(1, 130)
        .background(40, 173, 0.06, 144)
        .add(diagnostic({0x1C, 0x0A, 0x40, 0x00, 0x00}));
    return dump_710(p.bytes(), {.serial = "23456",
                                .date_time = "05.11.2021 09:15:42",
                                .hw = "MSP430F149 rev C",
                                .status = "StatC 00 3F 12",
                                .calibration = {"MIRVALDETIX SoftCal gueltig", "B8 00 02 03 03", "0000080041034CFE2A00",
                                                "FFFFFFFF80034CFE2E00", "B8 00 01 01 00", "FFFFFFFF0003E8FD2500"}})
        .text();
}

struct Sample {
    const char* file;
    std::string (*make)();
};
const Sample kSamples[] = {{"fw550.dmp", fw550}, {"fw650.dmp", fw650}, {"demo.dmp", demo}};

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: make_samples DIR | make_samples --check DIR\n");
        return 64;
    }
    const std::string dir = argv[argc - 1];
    int status = 0;
    for (const Sample& s : kSamples) {
        const std::string path = dir + "/" + s.file;
        const std::string text = s.make();
        if (check) {
            if (read_file(path) != text) {
                std::fprintf(stderr, "make_samples: %s differs from what make_samples writes\n", path.c_str());
                status = 1;
            }
            continue;
        }
        try {
            write_file(path, text);
        } catch (const std::exception&) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
            return 74;
        }
    }
    return status;
}
