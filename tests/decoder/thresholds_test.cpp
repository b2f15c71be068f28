// The firmware version thresholds, each shown by what the decoder does on
// either side of it. The version is the version text rounded to single
// precision and widened, compared in double with double thresholds: where a
// threshold coincides with a released version (5.99, 6.9, 7.08) the
// rounding decides the side, and the text 2.235 lands exactly on the
// single-precision bound 2.235 of the built-in table selector.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/thresholds.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

using Calls = std::vector<std::string>;

const std::string kEnd = "end of dump reached";

struct Row {
    const char* shows;
    Dump dump;
    std::string message;  // "" for a walk decoded to its end
    Calls calls;          // must come out in this order, one after the other
};

std::string joined(const Calls& calls) {
    std::string s;
    for (const auto& c : calls) s += "\n  " + c;
    return s;
}

void check(const Row& row) {
    SCOPED_TRACE(row.shows);
    std::string message;
    const Calls calls = decoder_calls(row.dump.text(), &message);
    EXPECT_EQ(message, row.message);
    EXPECT_NE(std::search(calls.begin(), calls.end(), row.calls.begin(), row.calls.end()), calls.end())
        << "expected in sequence:" << joined(row.calls) << "\ngot:" << joined(calls);
}

// One pulse record of 60 pulses in 60 s in the older event codes: control
// byte F4 sets the protocol interval to 60 s, then the count word.
const Bytes kOlderRecord = older_interval(0xF4) + count(60);

// A calibration block of firmware from 7.0005 on: marker, header line with
// one item, the item.
Dump& calibrated(Dump& d) {
    return d.calibration({"MIRVALDETIX SoftCal gueltig", "B8 00 01 01 00", "FFFFFFFF200300FF4600"});
}

TEST(FirmwareThresholds, VersionTextsThatNameAThreshold) {
    Dump at_7_08 = Dump().version("Version 7.08 12345 7 d t").hw("MSP430").status("OK");
    Dump at_7_09 = Dump().version("Version 7.09 12345 7 d t").hw("MSP430").status("OK");
    // Interval 60 s and a record, and flag bytes up to the 7 bytes of the size field.
    const Bytes seven = interval(0x0B) + count(42) + Bytes(3, 0xFF);
    const Row rows[] = {
        // 5.99: the older event codes, where F4 sets the interval; 6.00 reads
        // F4 as an unknown control byte.
        {"5.99 counts as below 5.99: older event codes",
         Dump().version("Version 5.99").listing5(kOlderRecord),
         "",
         {"out_new_pi(60)", "out_pulses(60,60,60)"}},
        {"6.00 takes the newer event codes",
         Dump().version("Version 6.00").listing5(kOlderRecord),
         "parse_prot: bad 0xF? code: F4",
         {"out_valid_bytes(3)"}},
        // 6.9: the hardware field in the version line.
        {"6.90 counts as at or above 6.9: hardware field",
         Dump().version("Version 6.90 MSP430 12345 40 d t"),
         kEnd,
         {"out_dev_ff('N/A')", "out_dev_hw_info('MSP430')", "out_dev_sn('12345')"}},
        {"6.89 has no hardware field",
         Dump().version("Version 6.89 MSP430 12345 40 d t"),
         "parse_v: output contains additional crap: \"t\"",
         {"out_dev_hw_info('N/A')", "out_bad_data(1,0)", "out_dev_sn('MSP430')"}},
        // 7.08: a second calibration header with its table only above it.
        {"7.08 counts as not above 7.08: one calibration table",
         calibrated(at_7_08).listing6(seven),
         "",
         {"out_dev_cal_tube('ZP 1401')", "out_valid_bytes(7)", "out_new_pi(60)"}},
        {"7.09 reads a second calibration header",
         calibrated(at_7_09).listing6(seven),
         "parse_cdh1: V0 corrupt",
         {"out_dev_cal_tube('ZP 1401')"}},
        // 2.235: row 0 of the built-in tables, base 5696; 2.236 row 1, base
        // 5360. 60 pulses in 60 s are the scaled rate 64, and the rate is
        // base x 64 / 655360 uSv/h.
        {"2.235 equals the bound 2.235: first built-in table",
         Dump().version("Version 2.235").listing5(kOlderRecord),
         "",
         {"out_dev_cal_tube('LND 712')", "out_dev_sn('012345')", "out_dev_ff('0')", "out_valid_bytes(3)",
          "out_new_pi(60)", "out_pulses(60,60,60)", "out_dr(0.556249976)"}},
        {"2.236 is above the bound: second built-in table",
         Dump().version("Version 2.236").listing5(kOlderRecord),
         "",
         {"out_pulses(60,60,60)", "out_dr(0.5234375)"}},
        {"2.23 is below the bound: first built-in table",
         Dump().version("Version 2.23").listing5(kOlderRecord),
         "",
         {"out_pulses(60,60,60)", "out_dr(0.556249976)"}},
    };
    for (const Row& row : rows) check(row);
}

TEST(FirmwareThresholds, EveryOtherSwitchOnEitherSide) {
    Dump e_7_000 = Dump().version("Version 7.000 MSP430 12345 40 d t");
    Dump f_7_001 = Dump().version("Version 7.001 MSP430 12345 40 d t");
    Dump with_table1 = Dump().version("Version 7.09 12345 7 d t").hw("MSP430").status("OK");
    calibrated(with_table1).line("B8 00 00 00 00");
    Dump without_table1 = Dump().version("Version 7.08 12345 7 d t").hw("MSP430").status("OK");
    calibrated(without_table1);
    const Bytes cds0 = interval(0x0B) + Bytes{0xF5, 0xEA} /* calibration set 0 above 7.08 */ + Bytes(3, 0xFF);
    const auto kHeaderOfFour = {std::string("MIRVALDETIX SoftCal gueltig"), std::string("B8 00 01 01"),
                                std::string("FFFFFFFF200300FF4600")};
    const Row rows[] = {
        {"1.98 is too old",
         Dump().version("Version 1.98").listing5(kOlderRecord),
         "parse_v: dump too old: 1.98",
         {"out_dump_info('Version 1.98')"}},
        {"1.985 rounds up to at or above 1.985",
         Dump().version("Version 1.985"),
         kEnd,
         {"out_dev_fw_version('1.985')", "out_dev_fw_tube('N/A')"}},
        {"5.98 takes the older event codes",
         Dump().version("Version 5.98").listing5(kOlderRecord),
         "",
         {"out_new_pi(60)", "out_pulses(60,60,60)"}},
        {"6.005 lists the device memory with addresses",
         Dump().version("Version 6.005").lines({"b", "MIRVALDETIX Protokoll", "0000 00"}),
         "parse_prot: missing blank line",
         {"out_dev_cal_tube('LND 712')"}},
        {"6.006 lists protocol bytes, here none",
         Dump().version("Version 6.006").lines({"b", "MIRVALDETIX Protokoll"}),
         "",
         {"out_dev_cal_tube('LND 712')", "out_valid_bytes(0)"}},
        {"6.011 reads no calibration block",
         Dump().version("Version 6.011").calibration({"not a header"}).lines({"b", "MIRVALDETIX Protokoll"}),
         "",
         {"out_dev_statc('N/A')", "out_dev_cal_tube('LND 712')", "out_valid_bytes(0)"}},
        {"6.012 reads the calibration block",
         Dump().version("Version 6.012").calibration({"not a header"}).lines({"b", "MIRVALDETIX Protokoll"}),
         "parse_cdh: V0 corrupt",
         {"out_dev_statc('N/A')"}},
        {"6.019 has no fields after the version",
         Dump().version("Version 6.019 12345 40 d t"),
         kEnd,
         {"out_dev_fw_version('6.019')", "out_dev_fw_tube('N/A')", "out_dev_type('N/A')", "out_dump_date('N/A')"}},
        {"6.020 has serial number, size, date and time",
         Dump().version("Version 6.020 12345 40 d t"),
         kEnd,
         {"out_dev_hw_info('N/A')", "out_dev_sn('12345')", "out_dump_date('d')", "out_dump_time('t')"}},
        // The same header line of four fields, without an adjust value.
        {"7.000 has a calibration header without adjust value",
         e_7_000.calibration(kHeaderOfFour),
         kEnd,
         {"out_dev_statc('N/A')", "out_dev_cal_tube('ZP 1401')"}},
        {"7.001 has a calibration header with adjust value",
         f_7_001.calibration(kHeaderOfFour),
         "parse_cdh: V4 corrupt",
         {"out_dev_statc('N/A')"}},
        {"7.021 has the hardware field",
         Dump().version("Version 7.021 MSP430 12345 40 d t").hw("section"),
         kEnd,
         {"out_dev_hw_info('MSP430')", "out_dev_sn('12345')", "out_dump_date('d')", "out_dump_time('t')",
          "out_dev_statc('N/A')"}},
        {"7.022 reads the h section",
         Dump().version("Version 7.022 12345 40 d t").hw("section").status("OK"),
         kEnd,
         {"out_dump_time('t')", "out_dev_hw_info('section')", "out_dev_statc('N/A')"}},
        {"7.023 reads the s section",
         Dump().version("Version 7.023 12345 40 d t").hw("section").status("OK"),
         kEnd,
         {"out_dev_hw_info('section')", "out_dev_statc('OK')"}},
        {"7.09 knows calibration set events", with_table1.listing6(cds0), "", {"out_new_pi(60)", "out_cds_changed(0)"}},
        {"7.08 does not", without_table1.listing6(cds0), "parse_prot: unknown event code: ea", {"out_new_pi(60)"}},
        {"5.335 equals the bound 5.335: LND 712 table",
         Dump().version("Version 5.335"),
         kEnd,
         {"out_dev_statc('N/A')", "out_dev_cal_tube('LND 712')"}},
        {"5.336 is above it: ZP 1401 table",
         Dump().version("Version 5.336"),
         kEnd,
         {"out_dev_statc('N/A')", "out_dev_cal_tube('ZP 1401')"}},
        {"5.375 equals the bound 5.375: ZP 1401 table",
         Dump().version("Version 5.375"),
         kEnd,
         {"out_dev_statc('N/A')", "out_dev_cal_tube('ZP 1401')"}},
        {"5.376 is above it: LND 712 table",
         Dump().version("Version 5.376"),
         kEnd,
         {"out_dev_statc('N/A')", "out_dev_cal_tube('LND 712')"}},
    };
    for (const Row& row : rows) check(row);
}

TEST(FirmwareThresholds, NoVersionValueLandsOnAThreshold) {
    // A version value is a single-precision number widened, or 2 + n/100 in
    // double for the letter variant. None of them equals a threshold, so
    // "above" and "at or above" choose the same versions everywhere.
    const double thresholds[] = {fw::kOldest,    fw::kNewerEvents, fw::kDumpline6,  fw::kCalBlock, fw::kVersionFields,
                                 fw::kLayoutB,   fw::kLayoutC,     fw::kLayoutD,    fw::kV69,      fw::kV70005,
                                 fw::kHwSection, fw::kStatSection, fw::kSecondTable};
    for (std::size_t i = 0; i < std::size(thresholds); ++i) {
        const double t = thresholds[i];
        SCOPED_TRACE(t);
        EXPECT_NE(static_cast<double>(static_cast<float>(t)), t);
        for (int n = 1; n <= 19; ++n) EXPECT_NE(2.0 + n / 100.0, t);
        if (i > 0) {
            EXPECT_LT(thresholds[i - 1], t);
        }
    }
}

}  // namespace
}  // namespace mvprot::test
