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
//   cut-7.10.dmp         full-7.10.dmp as a download cut short: its listing ends
//                        in the middle of a line, without a line end
//   cut-5.00.dmp         older-5.00.dmp whose last listing lines never arrived
// and copies the further dumps given after the folder (the samples) into its
// subfolder samples/.
// For each of these dumps it writes NAME.records, the C++ records of the
// dump (mvprot/records.h) as text, one record per line in protocol order,
// which the C and C# tests compare with the records they read; records.list
// names the dumps without their extension (samples/demo), one per line:
//   status N
//   message TEXT                     ("-" for none)
//   device ITEM TEXT                 (each item of the device information; "-" for none)
//   valid_bytes N                    (-1 for none)
//   listing_cut 0|1                  (1: the memory listing ended early)
//   interval START END SECONDS PULSES RATE   (RATE: the float's bits, 8 hex digits)
//   event KIND TIMED TIME VALUE VALUE2 INTERVALS_BEFORE
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "mvprot/records.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/large_dump.h"

namespace {

using namespace mvprot::test;

// The firmware 7.10 dumps: two calibration tables, dumped on 2 March 2021.
Sections710 sections_710() { return {.date_time = "02.03.2021 10:00:00", .calibration = calibration_710_two_tables()}; }

Bytes protocol_710() {
    Bytes p = interval(0x0B) + timestamp6(2021, 3, 1, 0, 0, 0);  // 60 s from midnight
    for (int k = 0; k < 90; ++k) p = p + count(static_cast<std::uint16_t>(3 + (k * 7) % 40));
    p = p + flags(kRateOverflow) + flags(kRateOverflow | kDoseAlarm) + flags(kRateOverflow | kRateAlarm) +
        flags(kRateOverflow | kDoseAlarm | kRateAlarm);
    p = p + count(1200, 2);  // 4800 pulses
    p = p + oob(120);
    p = p + count(95);
    p = p + cds(1);
    for (int k = 0; k < 30; ++k) p = p + count(static_cast<std::uint16_t>(10 + k));
    p = p + cds(0);
    p = p + interval(0x06);  // 3600 s
    for (int k = 0; k < 20; ++k) p = p + count(static_cast<std::uint16_t>(1500 + 13 * k), 1);
    p = p + protocol_stop();
    p = p + timestamp6(2021, 3, 2, 8, 30, 15);
    p = p + interval(0x08);  // 600 s
    for (int k = 0; k < 12; ++k) p = p + count(static_cast<std::uint16_t>(200 + k));
    p = p + diagnostic({0x11, 0x22, 0x33});
    p = p + count(0) + count(0x7FF, 29);  // no pulses; the largest count word
    return p;
}

Bytes protocol_500() {
    Bytes p = older_timestamp(1999, 12, 31, 22, 0);
    p = p + older_interval(0xF4);  // 60 s
    for (int k = 0; k < 40; ++k) p = p + count(static_cast<std::uint16_t>(4 + k % 9));
    p = p + older_overflow();
    p = p + older_oob(120) + count(17);
    p = p + older_interval(0xF2);  // 3600 s
    for (int k = 0; k < 8; ++k) p = p + count(static_cast<std::uint16_t>(300 + k));
    p = p + older_interval(0xF3);  // 600 s
    return p;
}

std::string high_bytes(unsigned from, unsigned to) {
    std::string s;
    for (unsigned b = from; b <= to; ++b) s += static_cast<char>(b);
    return s;
}

bool write(const std::string& dir, const char* name, const std::string& text) {
    try {
        write_file(dir + "/" + name, text);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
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
    std::snprintf(line, sizeof line, "valid_bytes %d\nlisting_cut %d\n", d.valid_bytes_known ? int{d.valid_bytes} : -1,
                  r.cut ? 1 : 0);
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

    const Dump full = dump_710(protocol_710(), sections_710());

    Dump older;
    older.version("Version 5.00").listing5(protocol_500(), "012345");

    const Bytes small = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(42);
    const Bytes stop = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0) + count(4) + count(5) + count(6) + count(7) +
                       count(8) + Bytes{0xF5, 0x77} /* unknown event code */;
    const Dump stopped = dump_710(stop, sections_710());

    Sections710 high_sections = sections_710();
    high_sections.hw = "Z\xE4hler " + high_bytes(0x80, 0xBF);
    high_sections.status = "StatC " + high_bytes(0xC0, 0xFF);
    const Dump high = dump_710(small, high_sections);

    Dump high_error;
    high_error.version(version_line("7.10Cb03", small.size(), "12345", "02.03.2021 10:00:00") +
                       " \xA7\xE9\xFF\x80\x81\x8D\x8F\x90\x9D");

    // A download cut short: the text stops 25 characters into the listing's
    // last line but one (inside a byte pair, with no line end).
    const std::string full_text = full.text();
    const std::size_t last_lines = full_text.rfind("\r\n", full_text.rfind("\r\n", full_text.size() - 3) - 1);
    const std::string cut = full_text.substr(0, last_lines + 2 + 25);
    // The older listing less its last two lines.
    const std::string older_text = older.text("\n");
    const std::string older_cut =
        older_text.substr(0, older_text.rfind('\n', older_text.rfind('\n', older_text.size() - 2) - 1) + 1);

    std::vector<std::pair<std::string, std::string>> dumps = {
        {"full-7.10.dmp", full.text()},
        {"older-5.00.dmp", older.text("\n")},
        {"stopped-7.10.dmp", stopped.text()},
        {"high-bytes.dmp", high.text()},
        {"high-bytes-error.dmp", high_error.text()},
        {"generated-typical.dmp", typical_dump6()},
        {"generated-largest.dmp", largest_dump6()},
        {"generated-0100.dmp", generated_dump6(0x100, 7)},
        {"generated-2345.dmp", generated_dump6(0x2345, 11)},
        {"cut-7.10.dmp", cut},
        {"cut-5.00.dmp", older_cut},
    };
    // The further dumps go into a folder of their own, apart from the dumps
    // that the tests compare with the tool one by one.
    if (argc > 2) std::filesystem::create_directories(dir + "/samples", ec);
    for (int k = 2; k < argc; ++k)
        dumps.emplace_back("samples/" + std::filesystem::path(argv[k]).filename().string(), read_file(argv[k]));
    std::string list;
    for (const auto& [name, text] : dumps) {
        const std::string stem = name.substr(0, name.rfind('.'));
        if (!write(dir, name.c_str(), text) || !write(dir, (stem + ".records").c_str(), records_text(text))) return 1;
        list += stem + "\n";
    }
    return write(dir, "records.list", list) ? 0 : 1;
}
