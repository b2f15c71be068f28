// The version line: its field rules by firmware range, every "parse_v: "
// message in the order of its checks, the bad-data reports and where they
// come in the callback order, the letter variant of the 2.0x firmware, the
// cut firmware version text, size fields and serial numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/walk.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

using Calls = std::vector<std::string>;

// No size used in these tests yields this value, so finding it after a parse means that the parser
// stored nothing.
constexpr std::uint16_t kUntouched = 0xBEEF;  // r_val before the parse

struct Parsed {
    std::string message;  // "" when the line was accepted
    Calls calls;
    // No line in these tests gives a negative version, so -1.0 shows that none was stored.
    double version = -1.0;
    unsigned valid = kUntouched;
};

// Parses one version line with the recording table, on a writable copy.
Parsed parse(const std::string& line) {
    // analyse_v takes a pointer to non-const characters, so a string literal or the caller's const
    // string cannot be passed. The terminating zero has to be added by hand, because the vector is
    // filled from the characters of the string alone.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    // The recording is shared by all parses, so calls of an earlier line would otherwise stand in
    // front of those of this one.
    recorded_calls().clear();
    double version = -1.0;
    std::uint16_t valid = kUntouched;
    const char* m = analyse_v(recording_table(), text.data(), &version, &valid);
    Parsed p;
    // A null result means that the line was accepted. The text is copied here, while the line
    // buffer still exists, so the result does not depend on where the parser keeps its message.
    p.message = m != nullptr ? m : "";
    p.calls = recorded_calls();
    p.version = version;
    p.valid = valid;
    return p;
}

// The calls from the firmware version text up to and including the flags,
// for a line of firmware 7.0215 and above: the suffix of field 2 alone.
Calls suffix_calls(const Calls& all) {
    // Copying starts at the version text and stops after the flags call, so bad-data reports 4, 5
    // and 6 are kept while report 1, which belongs to the serial number, falls outside. If no
    // flags call was made, the result runs to the last call.
    Calls out;
    bool on = false;
    for (const auto& c : all) {
        if (c.rfind("out_dev_fw_version(", 0) == 0) on = true;
        if (on) out.push_back(c);
        if (c.rfind("out_dev_ff(", 0) == 0) break;
    }
    return out;
}

TEST(VersionLineMessages, EachFaultGivesItsMessageAndTheFirstFaultWins) {
    struct Row {
        const char* shows;
        std::string line;
        std::string message;
    };
    // The length counts only the characters that form the number: "7.05Cb03" has 4, "x7.05" has 0
    // and "7.0512" has 6. The rows accepted in this file have 4 or 5. The letter variant is the
    // exception, and "2.0t" misses it because t is past s, so it falls back to the plain length 3.
    // A size is read as hexadecimal and cut to 16 bits, so "10000" becomes 0 and fails the same
    // check as "6".
    const Row rows[] = {
        {"empty line", "", "parse_v: magic missing"},
        {"blanks and tabs only", " \t \t", "parse_v: magic missing"},
        {"magic in lower case", "version 7.05 12345 40 01.01.2021 10:00:00", "parse_v: magic missing"},
        {"magic with a letter more", "Versions 7.05 12345 40 01.01.2021 10:00:00", "parse_v: magic missing"},
        {"magic glued to the number", "Version7.05 12345 40 01.01.2021 10:00:00", "parse_v: magic missing"},
        {"magic alone", "Version", "parse_v: version missing"},
        {"magic and separators", "Version \t ", "parse_v: version missing"},
        {"number of three characters", "Version 7.0 12345 40 01.01.2021 10:00:00",
         "parse_v: length of fw version is non-standard: 3"},
        {"field 2 without a number", "Version x7.05", "parse_v: length of fw version is non-standard: 0"},
        {"number of six characters", "Version 7.0512 12345 40 01.01.2021 10:00:00",
         "parse_v: length of fw version is non-standard: 6"},
        {"letter after 2.0 out of a..s", "Version 2.0t", "parse_v: length of fw version is non-standard: 3"},
        {"upper-case letter after 2.0", "Version 2.0A", "parse_v: length of fw version is non-standard: 3"},
        {"2.0 without a letter", "Version 2.0", "parse_v: length of fw version is non-standard: 3"},
        {"2.0a with a letter more", "Version 2.0ab", "parse_v: length of fw version is non-standard: 3"},
        {"2.2a is not below 2.2", "Version 2.2a", "parse_v: length of fw version is non-standard: 3"},
        {"length before age: 1.9a", "Version 1.9a", "parse_v: length of fw version is non-standard: 3"},
        {"1.98 too old", "Version 1.98", "parse_v: dump too old: 1.98"},
        {"too old quotes field 2 whole", "Version 1.98Cb03 x", "parse_v: dump too old: 1.98Cb03"},
        {"6.95 without hardware field", "Version 6.95Cb03", "parse_v: HW info missing"},
        {"6.50 without serial number", "Version 6.50Cb03", "parse_v: S/N missing"},
        {"6.95 without serial number", "Version 6.95Cb03 MSP430", "parse_v: S/N missing"},
        {"7.05 without serial number", "Version 7.05", "parse_v: S/N missing"},
        {"no size", "Version 7.05 12345", "parse_v: size missing"},
        {"size 6", "Version 7.05 12345 6 01.01.2021 10:00:00", "parse_v: amount of valid bytes seems wrong: 6"},
        {"size 10000: low 16 bits 0", "Version 7.05 12345 10000 01.01.2021 10:00:00",
         "parse_v: amount of valid bytes seems wrong: 10000"},
        {"size not a number", "Version 7.05 12345 zz 01.01.2021 10:00:00",
         "parse_v: amount of valid bytes seems wrong: zz"},
        {"size fault before missing date", "Version 7.05 12345 6", "parse_v: amount of valid bytes seems wrong: 6"},
        {"no date", "Version 7.05 12345 40", "parse_v: date missing"},
        {"no time", "Version 7.05 12345 40 01.01.2021", "parse_v: time missing"},
        {"7.05: field 6 too many", "Version 7.05 12345 40 01.01.2021 10:00:00 x",
         "parse_v: output contains additional crap: \"x\""},
        {"6.50: field 6 too many", "Version 6.50 12345 40 01.01.2021 10:00:00 more",
         "parse_v: output contains additional crap: \"more\""},
        {"6.95: field 7 too many", "Version 6.95 MSP430 12345 40 01.01.2021 10:00:00 x y z",
         "parse_v: output contains additional crap: \"x\""},
        {"7.05: the seven fields of 6.95 are one too many", "Version 7.05 MSP430 12345 40 01.01.2021 10:00:00",
         "parse_v: output contains additional crap: \"10:00:00\""},
        {"length fault before every later one", "Version 7.0 12345 6",
         "parse_v: length of fw version is non-standard: 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        // Only the message is compared here. Rows with several faults, such as "Version 7.0 12345
        // 6" with a bad length, a bad size and no date, show which check comes first.
        EXPECT_EQ(parse(row.line).message, row.message);
    }
}

TEST(VersionLineMessages, CallbacksBeforeTheFaultStayMade) {
    // The raw line is reported before the magic word is checked, so even a line that is no version
    // line leaves this call.
    EXPECT_EQ(parse("version 7.05").calls, (Calls{"out_dump_info('version 7.05')"}));
    // The age check comes before the version text is reported, so a dump that is too old leaves
    // nothing but the info call.
    EXPECT_EQ(parse("Version 1.98").calls, (Calls{"out_dump_info('Version 1.98')"}));
    // Tube, type and flags come from field 2 alone, so they are already out when the missing
    // serial number is noticed.
    EXPECT_EQ(parse("Version 7.05").calls,
              (Calls{"out_dump_info('Version 7.05')", "out_dev_fw_version('7.05')", "out_dev_fw_tube('N/A')",
                     "out_dev_type('N/A')", "out_dev_ff('N/A')"}));
    // From 6.9 up to 7.0215 the hardware field is looked for after the flags. Its absence ends the
    // parse without an "N/A" call in its place.
    EXPECT_EQ(parse("Version 6.95Cb03").calls,
              (Calls{"out_dump_info('Version 6.95Cb03')", "out_dev_fw_version('6.95Cb03')",
                     "out_dev_fw_tube('ZP 1401')", "out_dev_type('Batt')", "out_dev_ff('3')"}));
    // Serial number 6239 is reported as implausible and the parse goes on; the size 6 then ends
    // it, so neither date nor time follows.
    EXPECT_EQ(parse("Version 7.05 6239 6 d t").calls,
              (Calls{"out_dump_info('Version 7.05 6239 6 d t')", "out_dev_fw_version('7.05')", "out_dev_fw_tube('N/A')",
                     "out_dev_type('N/A')", "out_dev_ff('N/A')", "out_bad_data(1,0)", "out_dev_sn('6239')"}));
    // The extra field is looked for last, when each item of the line has been reported. A caller
    // that gets this message has therefore already received a full set of calls.
    const Parsed p = parse("Version 7.05 12345 40 01.01.2021 10:00:00 x");
    EXPECT_EQ(p.calls.back(), "out_dump_time('10:00:00')");
    EXPECT_EQ(p.valid, 0x40u) << "the size was stored before the extra field was met";
}

TEST(VersionLineOrder, CallbacksByFirmwareRange) {
    struct Row {
        const char* shows;
        std::string line;
        Calls calls;
        unsigned valid;
    };
    // The place of the hardware call differs by range: last below 6.0195, before the serial number
    // up to 7.0215, and absent above, where the "h" section gives it. In the first row the fields
    // a to f bring no "additional crap" fault, because nothing after field 2 is examined there,
    // and the size stays unstored.
    const Row rows[] = {
        {"below 6.0195: N/A items, no flags, no S/N, every later field ignored",
         "Version 6.01Cb03 12345 40 01.01.2021 10:00:00 a b c d e f",
         {"out_dump_info('Version 6.01Cb03 12345 40 01.01.2021 10:00:00 a b c d e f')",
          "out_dev_fw_version('6.01Cb03')", "out_dev_fw_tube('N/A')", "out_dev_type('N/A')", "out_dump_date('N/A')",
          "out_dump_time('N/A')", "out_dev_hw_info('N/A')"},
         kUntouched},
        {"6.0195 to below 6.9: hardware N/A before the S/N",
         "Version 6.50Cb03 12345 40 01.01.2021 10:00:00",
         {"out_dump_info('Version 6.50Cb03 12345 40 01.01.2021 10:00:00')", "out_dev_fw_version('6.50Cb03')",
          "out_dev_fw_tube('ZP 1401')", "out_dev_type('Batt')", "out_dev_ff('3')", "out_dev_hw_info('N/A')",
          "out_dev_sn('12345')", "out_dump_date('01.01.2021')", "out_dump_time('10:00:00')"},
         0x40},
        {"6.9 to below 7.0215: hardware from field 3",
         "Version 6.95Lb03 MSP430 12345 7 01.01.2021 10:00:00",
         {"out_dump_info('Version 6.95Lb03 MSP430 12345 7 01.01.2021 10:00:00')", "out_dev_fw_version('6.95Lb03')",
          "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_dev_ff('3')", "out_dev_hw_info('MSP430')",
          "out_dev_sn('12345')", "out_dump_date('01.01.2021')", "out_dump_time('10:00:00')"},
         7},
        {"7.0215 and above: no hardware call at all",
         "Version 7.05Na 12345 FFFF 01.01.2021 10:00:00",
         {"out_dump_info('Version 7.05Na 12345 FFFF 01.01.2021 10:00:00')", "out_dev_fw_version('7.05Na')",
          "out_dev_fw_tube('N205')", "out_dev_type('Akku')", "out_dev_ff('N/A')", "out_dev_sn('12345')",
          "out_dump_date('01.01.2021')", "out_dump_time('10:00:00')"},
         0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        const Parsed p = parse(row.line);
        EXPECT_EQ(p.message, "");
        EXPECT_EQ(p.calls, row.calls);
        EXPECT_EQ(p.valid, row.valid);
    }
}

TEST(VersionLineSuffix, TubeTypeAndFlagsWithTheirBadDataReports) {
    struct Row {
        const char* shows;
        std::string field2;
        Calls calls;  // from the firmware version text to the flags
    };
    // The first character after the number selects the tube, the second the type, both in either
    // case, and the rest are the flags. An absent part gives "N/A"; a part that is there but not
    // understood gives "unknown" with its report 4, 5 or 6 just before. Flags need two characters:
    // "0" alone is unknown, while "00" loses one leading zero and gives "0". In "7.05e" the number
    // ends before the e, which then stands in the tube's place.
    const Row rows[] = {
        {"no suffix",
         "7.05",
         {"out_dev_fw_version('7.05')", "out_dev_fw_tube('N/A')", "out_dev_type('N/A')", "out_dev_ff('N/A')"}},
        {"C",
         "7.05C",
         {"out_dev_fw_version('7.05C')", "out_dev_fw_tube('ZP 1401')", "out_dev_type('N/A')", "out_dev_ff('N/A')"}},
        {"c",
         "7.05c",
         {"out_dev_fw_version('7.05c')", "out_dev_fw_tube('ZP 1401')", "out_dev_type('N/A')", "out_dev_ff('N/A')"}},
        {"L and b",
         "7.05Lb",
         {"out_dev_fw_version('7.05Lb')", "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_dev_ff('N/A')"}},
        {"l and B",
         "7.05lB",
         {"out_dev_fw_version('7.05lB')", "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_dev_ff('N/A')"}},
        {"N and a",
         "7.05Na",
         {"out_dev_fw_version('7.05Na')", "out_dev_fw_tube('N205')", "out_dev_type('Akku')", "out_dev_ff('N/A')"}},
        {"n and A",
         "7.05nA",
         {"out_dev_fw_version('7.05nA')", "out_dev_fw_tube('N205')", "out_dev_type('Akku')", "out_dev_ff('N/A')"}},
        {"flags 03 lose their leading 0",
         "7.05Lb03",
         {"out_dev_fw_version('7.05Lb03')", "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_dev_ff('3')"}},
        {"flags 003 lose one 0 only",
         "7.05Lb003",
         {"out_dev_fw_version('7.05Lb003')", "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_dev_ff('03')"}},
        {"flags 13 stay whole",
         "7.05Lb13",
         {"out_dev_fw_version('7.05Lb13')", "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_dev_ff('13')"}},
        {"flags 00 give 0",
         "7.05Lb00",
         {"out_dev_fw_version('7.05Lb00')", "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_dev_ff('0')"}},
        {"one flag character",
         "7.05Lb3",
         {"out_dev_fw_version('7.05Lb3')", "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_bad_data(6,0)",
          "out_dev_ff('unknown')"}},
        {"one flag character 0",
         "7.05Lb0",
         {"out_dev_fw_version('7.05Lb0')", "out_dev_fw_tube('LND 712')", "out_dev_type('Batt')", "out_bad_data(6,0)",
          "out_dev_ff('unknown')"}},
        {"unknown tube",
         "7.05Xb03",
         {"out_dev_fw_version('7.05Xb03')", "out_bad_data(4,0)", "out_dev_fw_tube('unknown')", "out_dev_type('Batt')",
          "out_dev_ff('3')"}},
        {"unknown tube, nothing after",
         "7.05X",
         {"out_dev_fw_version('7.05X')", "out_bad_data(4,0)", "out_dev_fw_tube('unknown')", "out_dev_type('N/A')",
          "out_dev_ff('N/A')"}},
        {"unknown type",
         "7.05Lx03",
         {"out_dev_fw_version('7.05Lx03')", "out_dev_fw_tube('LND 712')", "out_bad_data(5,0)",
          "out_dev_type('unknown')", "out_dev_ff('3')"}},
        {"all three unknown, each report before its item",
         "7.05XYZ",
         {"out_dev_fw_version('7.05XYZ')", "out_bad_data(4,0)", "out_dev_fw_tube('unknown')", "out_bad_data(5,0)",
          "out_dev_type('unknown')", "out_bad_data(6,0)", "out_dev_ff('unknown')"}},
        {"an exponent without digits is a suffix",
         "7.05e",
         {"out_dev_fw_version('7.05e')", "out_bad_data(4,0)", "out_dev_fw_tube('unknown')", "out_dev_type('N/A')",
          "out_dev_ff('N/A')"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        // The other fields are valid and stay the same, so a difference between rows can come only
        // from field 2.
        const Parsed p = parse("Version " + row.field2 + " 12345 40 01.01.2021 10:00:00");
        // A suffix that is not understood is reported as bad data but does not make the line fail.
        EXPECT_EQ(p.message, "");
        EXPECT_EQ(suffix_calls(p.calls), row.calls);
    }
}

TEST(VersionLineSuffix, ReadFromTheFirmwareThatCarriesIt) {
    // 6.019 is below 6.0195: the suffix is not read, so no bad data either.
    EXPECT_EQ(parse("Version 6.019XYZ").calls,
              (Calls{"out_dump_info('Version 6.019XYZ')", "out_dev_fw_version('6.019XYZ')", "out_dev_fw_tube('N/A')",
                     "out_dev_type('N/A')", "out_dump_date('N/A')", "out_dump_time('N/A')", "out_dev_hw_info('N/A')"}));
    // 6.020 is the first version in these tests with the suffix read. The X is an unknown tube,
    // and as nothing follows it, type and flags are absent and not unknown. The hardware "N/A"
    // call of this range comes after the flags and is cut off by suffix_calls.
    EXPECT_EQ(suffix_calls(parse("Version 6.020X 12345 40 d t").calls),
              (Calls{"out_dev_fw_version('6.020X')", "out_bad_data(4,0)", "out_dev_fw_tube('unknown')",
                     "out_dev_type('N/A')", "out_dev_ff('N/A')"}));
}

TEST(VersionLineLetterVariant, LetterGivesTwoPlusItsPlaceInHundredths) {
    struct Row {
        const char* field2;
        double version;
        const char* text;
    };
    // The letter's place in the alphabet is divided by 100 and added to 2: j is the tenth letter
    // and gives 2.10. The digit after the point is dropped, so "2.1a" is 2.01 and not 2.11.
    const Row rows[] = {
        {"2.0a", 2.01, "2.0a (2.01)"}, {"2.1s", 2.19, "2.1s (2.19)"},
        {"2.1a", 2.01, "2.1a (2.01)"},  // the digit after the point plays no part
        {"2.0s", 2.19, "2.0s (2.19)"}, {"2.0j", 2.10, "2.0j (2.10)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field2);
        const std::string line = std::string("Version ") + row.field2;
        const Parsed p = parse(line);
        EXPECT_EQ(p.message, "");
        // Exact equality with the double literal is meant. The letter variant is computed in
        // double and is not rounded to single precision as a version number is.
        EXPECT_EQ(p.version, row.version);
        // The text gets the computed number in brackets. "2.0a (2.01)" has exactly 11 characters,
        // the longest firmware text that is reported whole.
        EXPECT_EQ(p.calls,
                  (Calls{"out_dump_info('" + line + "')", std::string("out_dev_fw_version('") + row.text + "')",
                         "out_dev_fw_tube('N/A')", "out_dev_type('N/A')", "out_dump_date('N/A')",
                         "out_dump_time('N/A')", "out_dev_hw_info('N/A')"}));
        // These versions lie below 6.0195, where no size field is read.
        EXPECT_EQ(p.valid, kUntouched);
    }
}

TEST(VersionLineLetterVariant, EveryLetterFromAToS) {
    for (int n = 1; n <= 19; ++n) {
        // n = 1 gives 'a' and n = 19 gives 's', the two ends of the accepted range.
        const std::string field2 = std::string("2.0") + static_cast<char>('a' + n - 1);
        SCOPED_TRACE(field2);
        const Parsed p = parse("Version " + field2);
        EXPECT_EQ(p.version, 2.0 + n / 100.0);
        char text[16];
        // Two digits with a leading zero keep the places apart: c gives "2.0c (2.03)", not
        // "(2.3)". The 11 characters and the terminating zero fit the buffer of 16.
        std::snprintf(text, sizeof text, "%s (2.%02d)", field2.c_str(), n);
        ASSERT_GE(p.calls.size(), 2u);
        EXPECT_EQ(p.calls[1], std::string("out_dev_fw_version('") + text + "')");
    }
}

TEST(VersionLineValue, NumberRoundedToSinglePrecision) {
    // Comparing with the widened float, not with the double 5.99, is what pins the rounding; the
    // two values differ.
    EXPECT_EQ(parse("Version 5.99").version, static_cast<double>(5.99f));
    // Rounding moves 5.99 downwards, so a comparison with the double 5.99 puts this firmware on
    // the "below" side.
    EXPECT_LT(parse("Version 5.99").version, 5.99);
    EXPECT_EQ(parse("Version 2.235").version, static_cast<double>(2.235f));
    // The version is stored before the length and age checks.
    EXPECT_EQ(parse("Version 7.0512").version, static_cast<double>(7.0512f));
    // The line is refused as too old, yet the caller's version has been written. The message, and
    // not the version, has to decide whether the line was accepted.
    EXPECT_EQ(parse("Version 1.98").version, static_cast<double>(1.98f));
    // 1.985 rounds up in single precision: at the limit and accepted.
    EXPECT_EQ(parse("Version 1.985").message, "");
    // The plain case above the age limit. 1.99 is also the version assumed for a dump whose first
    // section is "b".
    EXPECT_EQ(parse("Version 1.99").message, "");
}

TEST(VersionLineValue, NotANumberIsRefusedAsTooOld) {
    // strtod reads "nan" forms; such a version would pass every "below"
    // test and fail every "above" one, so the line parser and the walk
    // would disagree on the dump's sections.
    for (const char* field2 : {"+nan", "-nan", "nan()"}) {
        SCOPED_TRACE(field2);
        // These spellings have 4 or 5 characters and so pass the length check, which a bare "nan"
        // with its 3 would not. The age check is therefore the one that has to stop them.
        const Parsed p = parse(std::string("Version ") + field2 + " 12345 40 01.01.2021 10:00:00");
        EXPECT_EQ(p.message, std::string("parse_v: dump too old: ") + field2);
        // The single call is the info line: no version text has been reported for a value that is
        // not a number.
        EXPECT_EQ(p.calls.size(), 1u);
    }
}

TEST(VersionLineValue, OutParametersMayBeAbsent) {
    char line[] = "Version 7.05 12345 40 01.01.2021 10:00:00";
    // This test calls the parser directly and not through parse(), so it has to empty the shared
    // recording itself.
    recorded_calls().clear();
    // Both results are optional. A null pointer returned here means the line was accepted, as with
    // real out parameters.
    EXPECT_EQ(analyse_v(recording_table(), line, nullptr, nullptr), nullptr);
    // The time is the last item of such a line, so the parse went through to the end without a
    // place to store version and size.
    EXPECT_EQ(recorded_calls().back(), "out_dump_time('10:00:00')");
}

TEST(VersionLineText, FirmwareVersionTextCutTo11Characters) {
    // The number and "Lb" take 6 characters, so 5 of the digits fit: "7.05Lb01234". The flags
    // "0123456789" are taken from the uncut field and lose only their leading zero.
    const Parsed p = parse("Version 7.05Lb0123456789 12345 40 01.01.2021 10:00:00");
    EXPECT_EQ(p.message, "");
    // The text is cut, the number and the flags come from the whole field.
    EXPECT_EQ(suffix_calls(p.calls), (Calls{"out_dev_fw_version('7.05Lb01234')", "out_dev_fw_tube('LND 712')",
                                            "out_dev_type('Batt')", "out_dev_ff('123456789')"}));
    EXPECT_EQ(parse("Version 7.05Lb012 12345 40 d t").calls[1], "out_dev_fw_version('7.05Lb012')");      // 9 fit
    EXPECT_EQ(parse("Version 7.05Lb01234 12345 40 d t").calls[1], "out_dev_fw_version('7.05Lb01234')");  // 11 fit
    // The cut applies below 6.0195 too, where the suffix is not interpreted: 4 characters of
    // number and 7 letters remain.
    EXPECT_EQ(parse("Version 6.01abcdefghijk").calls[1], "out_dev_fw_version('6.01abcdefg')");
}

TEST(VersionLineSize, HexadecimalLow16Bits) {
    struct Row {
        const char* size;
        std::string message;
        unsigned valid;
    };
    // The value is cut to 16 bits first and compared with the minimum of 7 afterwards. 10007 is
    // 0x10007, keeps 7 and passes; 10000 keeps 0 and fails. Reading stops at the first character
    // that is no hexadecimal digit, so "40zz" counts as 0x40, and a "0x" prefix is allowed.
    const Row rows[] = {
        {"6", "parse_v: amount of valid bytes seems wrong: 6", kUntouched},
        {"7", "", 7},
        {"10", "", 0x10},
        {"ff", "", 0xFF},
        {"FFFF", "", 0xFFFF},
        {"0x40", "", 0x40},
        {"40zz", "", 0x40},
        {"10000", "parse_v: amount of valid bytes seems wrong: 10000", kUntouched},
        {"10007", "", 7},
        {"0", "parse_v: amount of valid bytes seems wrong: 0", kUntouched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const Parsed p = parse(std::string("Version 7.05 12345 ") + row.size + " 01.01.2021 10:00:00");
        EXPECT_EQ(p.message, row.message);
        // A refused size is not stored: the caller's value stays as it was before the parse.
        EXPECT_EQ(p.valid, row.valid);
    }
}

TEST(VersionLineSerial, PlausibleFrom6240To150000) {
    struct Row {
        const char* sn;
        bool bad;
    };
    // Both ends of the range are plausible. "012345" shows that the number is read as decimal:
    // taken as octal it would be 5349, below 6240, and would be reported. Characters after the
    // digits are ignored, so "6240x" counts as 6240, while "ABC" holds no number.
    const Row rows[] = {
        {"6239", true}, {"6240", false},   {"150000", false}, {"150001", true},
        {"ABC", true},  {"012345", false}, {"6240x", false},  {"0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sn);
        const Parsed p = parse(std::string("Version 7.05 ") + row.sn + " 40 01.01.2021 10:00:00");
        // An implausible serial number is no fault, and it is still reported with its text
        // unchanged, leading zero or trailing letter included.
        EXPECT_EQ(p.message, "");
        // The list starts with the flags call so that the comparison also proves the absence of a
        // report: for a plausible number nothing may stand between the flags and the serial
        // number.
        Calls expected{"out_dev_ff('N/A')"};
        if (row.bad) expected.push_back("out_bad_data(1,0)");
        expected.push_back(std::string("out_dev_sn('") + row.sn + "')");
        expected.push_back("out_dump_date('01.01.2021')");
        ASSERT_GE(p.calls.size(), expected.size() + 1);
        // The window leaves out the last call, the time, and reaches back by the length of the
        // expected list. With 3 expected calls it covers the fourth to the second call from the
        // end.
        EXPECT_EQ(Calls(p.calls.end() - static_cast<long>(expected.size()) - 1, p.calls.end() - 1), expected);
    }
}

TEST(VersionLineFields, SeparatorsRunsAndEnds) {
    struct Row {
        const char* shows;
        std::string line;
    };
    // Blanks and tabs separate alike, a run of them counts as one separator, and separators at
    // either end make no empty field.
    const Row rows[] = {
        {"single blanks", "Version 7.05 12345 40 01.01.2021 10:00:00"},
        {"runs of blanks and tabs", "Version \t 7.05\t\t12345    40 \t01.01.2021\t10:00:00"},
        {"leading and trailing separators", " \t Version 7.05 12345 40 01.01.2021 10:00:00 \t "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        const Parsed p = parse(row.line);
        EXPECT_EQ(p.message, "");
        // The info call must show the line with its spacing intact, while the other calls show the
        // fields without it. It thus has to be made from the line as it was before it was split.
        EXPECT_EQ(p.calls, (Calls{"out_dump_info('" + row.line + "')", "out_dev_fw_version('7.05')",
                                  "out_dev_fw_tube('N/A')", "out_dev_type('N/A')", "out_dev_ff('N/A')",
                                  "out_dev_sn('12345')", "out_dump_date('01.01.2021')", "out_dump_time('10:00:00')"}));
        EXPECT_EQ(p.valid, 0x40u);
    }
}

TEST(VersionLineFields, SevenFieldsCompleteFor69ButNotFor70215) {
    const Parsed older = parse("Version 6.95 MSP430 12345 40 01.01.2021 10:00:00");
    EXPECT_EQ(older.message, "");
    // With the hardware field, the time is field 7, and the line ends there without an extra
    // field.
    EXPECT_EQ(older.calls.back(), "out_dump_time('10:00:00')");
    // 7.05 reads field 3 as the serial number: implausible, but not a fault.
    const Parsed newer = parse("Version 7.05 MSP430 12345 40 01.01.2021 10:00:00");
    // Without a hardware field the time is expected in field 6, so each value moves up by one
    // place and the real time is left over as the extra field.
    EXPECT_EQ(newer.message, "parse_v: output contains additional crap: \"10:00:00\"");
    EXPECT_EQ(
        Calls(newer.calls.end() - 4, newer.calls.end()),
        (Calls{"out_bad_data(1,0)", "out_dev_sn('MSP430')", "out_dump_date('40')", "out_dump_time('01.01.2021')"}));
    // The size was taken from field 4, here the text "12345": 0x12345 cut to 16 bits is 0x2345,
    // which is large enough to pass.
    EXPECT_EQ(newer.valid, 0x2345u);
}

// Counting the magic word as field 1, the time is field 7 in firmware 6.95, so "eighth" is the
// first field too many. The message quotes that word alone, whether a blank or a tab ends it.
TEST(VersionLineFields, NothingAfterTheEighthFieldIsLookedAt) {
    // Field 8 is the extra one; field 9 would be named if it were read.
    EXPECT_EQ(parse("Version 6.95 MSP430 12345 40 01.01.2021 10:00:00 eighth ninth").message,
              "parse_v: output contains additional crap: \"eighth\"");
    // The eighth field ends at its separator; what follows stays unread.
    EXPECT_EQ(parse("Version 6.95 MSP430 12345 40 01.01.2021 10:00:00 eighth\tninth tenth").message,
              "parse_v: output contains additional crap: \"eighth\"");
}

}  // namespace
}  // namespace mvprot::test
