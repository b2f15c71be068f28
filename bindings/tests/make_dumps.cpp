// Writes the dumps that the C and C# tests of the bindings decode into the
// folder given as the first argument (created when missing):
//   full-7.10.dmp        newest firmware, every section, dumpline6 listing, a day of
//                        counts with interval changes, timestamps, an out-of-band
//                        interval, alarms and calibration set changes
//   older-5.00.dmp       firmware 5.00: version line without fields, dumpline5 listing,
//                        the older event codes
//   stopped-7.10.dmp     five counting intervals, then an unknown event code that
//                        stops the decoder
//   high-bytes.dmp       the hardware and status lines hold every byte from 0x80 to 0xFF,
//                        which the text report repeats
//   high-bytes-error.dmp the version line ends in a field of bytes above 0x7F, which the
//                        decoder's message repeats in the report's error line
//   generated-*.dmp      generated dumpline6 dumps from 0x100 bytes to the largest
// and copies the further dumps given after the folder (the samples) into its
// subfolder samples/.
// For each of these dumps it writes NAME.records, the C++ records of the
// dump (records/records.h) as text, one record per line in protocol order,
// which the C and C# tests compare with the records they read; records.list
// names the dumps without their extension (samples/demo), one per line:
//   status N
//   message TEXT                     ("-" for none)
//   device ITEM TEXT                 (each item of the device information; "-" for none)
//   valid_bytes N                    (-1 for none)
//   interval START END SECONDS PULSES RATE   (RATE: the float's bits, 8 hex digits)
//   event KIND TIMED TIME VALUE VALUE2 INTERVALS_BEFORE
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "records/records.h"
#include "support/dump_builder.h"
#include "support/large_dump.h"

namespace {

using mvprot::test::bcd_time5;
using mvprot::test::bcd_time6;
using mvprot::test::Bytes;
using mvprot::test::count_word;
using mvprot::test::Dump;
using mvprot::test::operator+;

// Calibration block of firmware 7.10 with two data sets (ZP 1401).
Dump& calibration_710(Dump& d) {
    return d.calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 02 01 05", "00000100200300FF4600",
                          "FFFFFFFF040000F05A00", "B8 00 01 00 00", "FFFFFFFF0000008C6400"});
}

std::string version_710(std::size_t valid_bytes, const std::string& tail = "") {
    char size[8];
    std::snprintf(size, sizeof size, "%zX", valid_bytes);
    return "Version 7.10Cb03 12345 " + std::string(size) + " 02.03.2021 10:00:00" + tail;
}

Bytes protocol_710() {
    Bytes p = Bytes{0xF5, 0x0B} + Bytes{0xF5, 0xED} + bcd_time6(2021, 3, 1, 0, 0, 0);  // 60 s from midnight
    for (int k = 0; k < 90; ++k) p = p + count_word(static_cast<std::uint16_t>(3 + (k * 7) % 40));
    p = p + Bytes{0xF9, 0xFB, 0xFD, 0xFF};  // overflow and alarm flags
    p = p + count_word(1200, 2);            // 4800 pulses
    p = p + Bytes{0xF5, 0xEE, 0x0C, 0x00};  // next interval 120 s
    p = p + count_word(95);
    p = p + Bytes{0xF5, 0xEB};  // calibration set 1
    for (int k = 0; k < 30; ++k) p = p + count_word(static_cast<std::uint16_t>(10 + k));
    p = p + Bytes{0xF5, 0xEA};  // calibration set 0
    p = p + Bytes{0xF5, 0x06};  // interval 3600 s
    for (int k = 0; k < 20; ++k) p = p + count_word(static_cast<std::uint16_t>(1500 + 13 * k), 1);
    p = p + Bytes{0xF5, 0x00};  // protocol stopped
    p = p + Bytes{0xF5, 0xED} + bcd_time6(2021, 3, 2, 8, 30, 15);
    p = p + Bytes{0xF5, 0x08};  // interval 600 s
    for (int k = 0; k < 12; ++k) p = p + count_word(static_cast<std::uint16_t>(200 + k));
    p = p + Bytes{0xF8, 0x04, 0x11, 0x22, 0x33};    // diagnostic block
    p = p + count_word(0) + count_word(0x7FF, 29);  // no pulses; the largest count word
    return p;
}

Bytes protocol_500() {
    Bytes p = Bytes{0xFE} + bcd_time5(1999, 12, 31, 22, 0);  // timestamp
    p = p + Bytes{0xF4};                                     // interval 60 s
    for (int k = 0; k < 40; ++k) p = p + count_word(static_cast<std::uint16_t>(4 + k % 9));
    p = p + Bytes{0xFC};                               // overflow
    p = p + Bytes{0xFF, 0x02, 0x00} + count_word(17);  // next interval 2 x 60 s
    p = p + Bytes{0xF2};                               // interval 3600 s
    for (int k = 0; k < 8; ++k) p = p + count_word(static_cast<std::uint16_t>(300 + k));
    p = p + Bytes{0xF3};  // interval 600 s
    return p;
}

std::string high_bytes(unsigned from, unsigned to) {
    std::string s;
    for (unsigned b = from; b <= to; ++b) s += static_cast<char>(b);
    return s;
}

bool write(const std::string& dir, const char* name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

std::string text_or_dash(const mvprot::DeviceText& t) { return t.known ? std::string(t.text) : "-"; }

// The C++ records of a dump as text, in the layout described above.
std::string records_text(const std::string& dump) {
    const mvprot::Records& r = mvprot::read_records(dump.c_str());
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "status %d\n", static_cast<int>(r.status));
    out += line;
    out += "message " + (r.status == mvprot::kRunOk ? std::string("-") : r.message) + "\n";
    const mvprot::DeviceInfo& d = r.device;
    const std::pair<const char*, const mvprot::DeviceText*> items[] = {
        {"version_line", &d.version_line},     {"firmware", &d.firmware},   {"fw_tube", &d.fw_tube},
        {"device_type", &d.device_type},       {"flags", &d.flags},         {"serial", &d.serial},
        {"dump_date", &d.dump_date},           {"dump_time", &d.dump_time}, {"hw_info", &d.hw_info},
        {"status_section", &d.status_section}, {"cal_tube", &d.cal_tube},
    };
    for (const auto& [name, text] : items) out += std::string("device ") + name + " " + text_or_dash(*text) + "\n";
    std::snprintf(line, sizeof line, "valid_bytes %d\n", d.valid_bytes_known ? int{d.valid_bytes} : -1);
    out += line;
    std::size_t e = 0;
    for (std::size_t i = 0; i <= r.intervals.size(); ++i) {
        for (; e < r.events.size() && r.events[e].intervals_before <= i; ++e) {
            const mvprot::Event& v = r.events[e];
            std::snprintf(line, sizeof line, "event %u %u %" PRId64 " %" PRIu32 " %u %" PRIu32 "\n",
                          static_cast<unsigned>(v.kind), v.timed ? 1u : 0u, v.time, v.value, unsigned{v.value2},
                          v.intervals_before);
            out += line;
        }
        if (i == r.intervals.size()) break;
        const mvprot::Interval& v = r.intervals[i];
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v.rate, sizeof bits);
        std::snprintf(line, sizeof line, "interval %" PRId64 " %" PRId64 " %" PRIu32 " %" PRIu64 " %08" PRIx32 "\n",
                      v.start(), v.end, v.seconds, v.pulses, bits);
        out += line;
    }
    return out;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [DUMP...]\n", argv[0]);
        return 64;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }

    const Bytes p710 = protocol_710();
    Dump full;
    full.version(version_710(p710.size())).hw("MSP430F149").status("StatC 00");
    calibration_710(full).listing6(p710);

    const Bytes p500 = protocol_500();
    Dump older;
    older.version("Version 5.00").listing5(p500, "012345");

    const Bytes small = Bytes{0xF5, 0x0B} + Bytes{0xF5, 0xED} + bcd_time6(2021, 1, 1, 0, 0, 0) + count_word(42);
    const Bytes stop = Bytes{0xF5, 0x0B} + Bytes{0xF5, 0xED} + bcd_time6(2021, 1, 1, 0, 0, 0) + count_word(4) +
                       count_word(5) + count_word(6) + count_word(7) + count_word(8) + Bytes{0xF5, 0x77};
    Dump stopped;
    stopped.version(version_710(stop.size())).hw("MSP430F149").status("StatC 00");
    calibration_710(stopped).listing6(stop);

    Dump high;
    high.version(version_710(small.size()))
        .hw("Z\xE4hler " + high_bytes(0x80, 0xBF))
        .status("StatC " + high_bytes(0xC0, 0xFF));
    calibration_710(high).listing6(small);

    Dump high_error;
    high_error.version(version_710(small.size(), " \xA7\xE9\xFF\x80\x81\x8D\x8F\x90\x9D"));

    std::vector<std::pair<std::string, std::string>> dumps = {
        {"full-7.10.dmp", full.text()},
        {"older-5.00.dmp", older.text("\n")},
        {"stopped-7.10.dmp", stopped.text()},
        {"high-bytes.dmp", high.text()},
        {"high-bytes-error.dmp", high_error.text()},
        {"generated-typical.dmp", mvprot::test::typical_dump6()},
        {"generated-largest.dmp", mvprot::test::largest_dump6()},
        {"generated-0100.dmp", mvprot::test::generated_dump6(0x100, 7)},
        {"generated-2345.dmp", mvprot::test::generated_dump6(0x2345, 11)},
    };
    // The further dumps go into a folder of their own, apart from the dumps
    // that the tests compare with the tool one by one.
    if (argc > 2) std::filesystem::create_directories(dir + "/samples", ec);
    for (int k = 2; k < argc; ++k)
        dumps.emplace_back("samples/" + std::filesystem::path(argv[k]).filename().string(), read_all(argv[k]));
    std::string list;
    for (const auto& [name, text] : dumps) {
        const std::string stem = name.substr(0, name.rfind('.'));
        if (!write(dir, name.c_str(), text) || !write(dir, (stem + ".records").c_str(), records_text(text))) return 1;
        list += stem + "\n";
    }
    return write(dir, "records.list", list) ? 0 : 1;
}
