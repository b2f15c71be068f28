// The open formats on their own: times, clock offsets, the shortest decimals
// of rates, CSV and NDJSON read back by strict readers, the dump's texts in
// UTF-8 and JSON strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "mvprot/formats.h"
#include "support/csv_reader.h"
#include "support/json_check.h"

namespace mvprot::formats {
namespace {

using test::CsvTable;
using test::JsonValue;

// Each row pairs a count of seconds from 1970 with its exact text. The rows sit on both sides of
// each edge, so a step wrong by one second shows: 253402300799 still has four year digits, and one
// second more needs a sign and a fifth digit.
TEST(IsoTime, CalendarEdgesAndExpandedYears) {
    const struct {
        std::int64_t t;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1635922800, "2021-11-03T07:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},       // leap day of a year divisible by 400
        {4107542400, "2100-03-01T00:00:00Z"},      // 2100 has no 29 February
        {-1, "1969-12-31T23:59:59Z"},              // a clock offset can reach before 1970
        {253402300799, "9999-12-31T23:59:59Z"},    // the last time of four-digit years
        {253402300800, "+10000-01-01T00:00:00Z"},  // then ISO 8601's expanded form
        {-62167219200, "0000-01-01T00:00:00Z"},    // the first
        {-62167219201, "-00001-12-31T23:59:59Z"},
    };
    // The failing row's seconds are printed, since the texts alone would not tell which input gave
    // them.
    for (const auto& c : cases) EXPECT_EQ(iso_time_text(c.t), c.text) << c.t;
}

// One TimeArgument serves every call, so date_only must be written both ways: the date alone sets
// it, and the forms with a time of day must clear it again.
TEST(TimeArgument, DatesAndTimesInUtc) {
    TimeArgument a;
    ASSERT_TRUE(parse_time_argument("2021-11-03", &a));
    // Midnight UTC of that day; 07:00 is 7 * 3600 = 25200 seconds later, the 1635922800 expected
    // below.
    EXPECT_EQ(a.t, 1635897600);
    EXPECT_TRUE(a.date_only);
    for (const char* text : {"2021-11-03T07:00:00Z", "2021-11-03T07:00:00", "2021-11-03 07:00", "2021-11-03T07:00Z"}) {
        ASSERT_TRUE(parse_time_argument(text, &a)) << text;
        EXPECT_EQ(a.t, 1635922800) << text;
        EXPECT_FALSE(a.date_only) << text;
    }
    // 2024 is a leap year, so this date exists; the same day of 2023 is among the refused ones.
    ASSERT_TRUE(parse_time_argument("2024-02-29", &a));
    // Refused are fields out of range (month 13, 31 November, hour 24, minute 60), an hour without
    // minutes, any zone other than Z, fractions of a second, other separators and characters left
    // over at the end.
    for (const char* bad : {"", "2021", "2021-11", "2021-13-01", "2021-11-31", "2023-02-29", "2021-11-03T24:00",
                            "2021-11-03T07:60", "2021-11-03T07", "2021-11-03T07:00:00+01:00", "21-11-03", "2021/11/03",
                            "2021-11-03x", "2021-11-03T07:00:00.5Z"})
        EXPECT_FALSE(parse_time_argument(bad, &a)) << bad;
}

TEST(ClockOffset, FormsAndLimits) {
    // The sign covers hours and minutes alike: "-05:30" is -(5 * 3600 + 30 * 60) = -19800. The
    // colon may be missing, and so may the minutes.
    const struct {
        const char* text;
        std::int32_t seconds;
    } good[] = {{"+00:00", 0},    {"+01:00", 3600}, {"-05:30", -19800},
                {"+0545", 20700}, {"-03", -10800},  {"+23:59", 86340}};
    for (const auto& c : good) {
        // No row expects 1, so a parser that returned true without writing its result would fail
        // even on "+00:00".
        std::int32_t s = 1;
        ASSERT_TRUE(parse_clock_offset(c.text, &s)) << c.text;
        EXPECT_EQ(s, c.seconds) << c.text;
    }
    // A sign and two digits of hours are required, hours end at 23 and minutes at 59, and nothing
    // may follow.
    for (const char* bad : {"", "01:00", "+1:00", "+24:00", "+01:60", "+01:0", "UTC", "+01:00x", "Z", "--01:00"}) {
        std::int32_t s = 0;
        EXPECT_FALSE(parse_clock_offset(bad, &s)) << bad;
    }
    // The way back to text has one form: a sign, also for zero, two digits each and a colon.
    EXPECT_EQ(clock_offset_text(-19800), "-05:30");
    EXPECT_EQ(clock_offset_text(0), "+00:00");
    EXPECT_EQ(clock_offset_text(3600), "+01:00");
}

// put_shortest returns how many characters it wrote. That length bounds the string, so the buffer
// needs no closing NUL. The call fills buf before the string constructor copies from it.
std::string shortest(float v) {
    char buf[kMaxNumberChars];
    return std::string(buf, put_shortest(buf, v));
}

// A decimal text without exponent as its significant digits and the power
// of ten they stand at: "1073741800" is 10737418 at 2, "0.00125" 125 at -5.
struct Digits {
    std::uint64_t digits = 0;
    // The value is digits * 10^power; a negative power means digits after the point.
    int power = 0;
    int count = 0;  // of significant digits
};

// Gathers the digits without the point, counting power down for each one after it, then strips
// zeros at both ends. "10.50" becomes "1050" at -2, then "105" at -1. Only digits and a point may
// come in; a sign or an exponent would be taken for a digit.
Digits digits_of(const std::string& text) {
    std::string all;
    Digits d;
    bool after_point = false;
    for (const char c : text) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        all += c;
        if (after_point) --d.power;
    }
    // Leading zeros carry no value, so power stays as it is. In a text of zeros alone nothing is
    // found, and min turns npos into the whole length: the string becomes empty.
    all.erase(0, std::min(all.size(), all.find_first_not_of('0')));
    // A dropped trailing zero divides the digits by ten, so power goes up by one to keep the
    // value.
    while (!all.empty() && all.back() == '0') {
        all.pop_back();
        ++d.power;
    }
    d.count = static_cast<int>(all.size());
    // std::stoull throws on an empty string, which is what zero leaves here.
    d.digits = all.empty() ? 0 : std::stoull(all);
    return d;
}

// Reads fixed and exponent forms alike. from_chars leaves f alone when it fails, so -1 comes back,
// which equals none of the positive floats the callers compare with.
float float_of(const std::string& text) {
    float f = -1;
    EXPECT_EQ(std::from_chars(text.data(), text.data() + text.size(), f).ec, std::errc()) << text;
    return f;
}

// The text of v has no exponent, reads back as v, and no decimal with fewer
// significant digits does: of those, the two nearest v (one digit dropped,
// rounded down and up) read back as other floats.
void expect_shortest(float v) {
    // A failed ASSERT leaves only this function, so the caller's loop goes on to its next float.
    const std::string text = shortest(v);
    // Bits are compared, not values, so the text must give back exactly this float.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    ASSERT_EQ(text.find_first_not_of("0123456789."), std::string::npos) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(float_of(text)), bits) << text;
    const Digits d = digits_of(text);
    // As many significant digits as std::to_chars's shortest form has.
    char sci[kMaxNumberChars];
    // Without a precision, to_chars writes the fewest digits that read back as v, here as one
    // digit, a point if more follow, and an exponent.
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const std::string mantissa(sci, std::find(sci, r.ptr, 'e'));
    // The point is not a digit: "1.024" before the e has 5 characters and 4 digits, while a lone
    // "1" has no point to take off.
    ASSERT_EQ(d.count, static_cast<int>(mantissa.size() - (mantissa.size() > 1 ? 1 : 0))) << text << " " << mantissa;
    if (d.count <= 1) return;  // only "0" is shorter
    // For 1073741800 the digits are 10737418 at power 2, so 1073741 and 1073742 are tried at power
    // 3. Neither may read back as 2^30.
    for (const std::uint64_t fewer : {d.digits / 10, d.digits / 10 + 1}) {
        const std::string shorter = std::to_string(fewer) + "e" + std::to_string(d.power + 1);
        ASSERT_NE(std::bit_cast<std::uint32_t>(float_of(shorter)), bits) << text << ": " << shorter << " is shorter";
    }
}

// Chosen values come first, with their exact texts, then expect_shortest checks whole ranges for
// which no text is written down.
TEST(ShortestRate, ReadsBackAsTheSameFloatWithTheFewestDigitsAndNoExponent) {
    EXPECT_EQ(shortest(0.0f), "0");
    EXPECT_EQ(shortest(0.101978f), "0.101978");
    EXPECT_EQ(shortest(38.2491f), "38.2491");
    EXPECT_EQ(shortest(0.1f), "0.1");
    EXPECT_EQ(shortest(1e-5f), "0.00001");
    EXPECT_EQ(shortest(16777216.0f), "16777216");  // 2^24
    // Beyond 2^24 a float's integer digits are more than it holds: 2^30 is
    // 1073741824, and 1073741800 is the shortest text of the same float.
    EXPECT_EQ(shortest(1073741824.0f), "1073741800");
    EXPECT_EQ(shortest(1e10f), "10000000000");
    EXPECT_EQ(shortest(3.4028235e38f), "340282350000000000000000000000000000000");
    // This float is 2^-149, about 1.4e-45. One digit is enough to name it, so the text is 1e-45
    // written out, with 44 zeros between the point and the 1.
    EXPECT_EQ(shortest(std::bit_cast<float>(1u)), "0." + std::string(44, '0') + "1");  // the smallest float
    char buf[kMaxNumberChars];
    EXPECT_EQ(std::string(buf, put_shortest(buf, 17.7)), "17.7");                            // a count per minute
    // 2^53 + 1 has no double of its own: the literal is already rounded to 2^53 before the call,
    // so the text ends in 2.
    EXPECT_EQ(std::string(buf, put_shortest(buf, 9007199254740993.0)), "9007199254740992");  // 2^53
    // Integers: every one up to 2^17 and every power of two.
    for (std::uint32_t n = 1; n <= (1u << 17); ++n) expect_shortest(static_cast<float>(n));
    // From the smallest subnormal float to the largest power of two a float holds. ldexp makes
    // each exactly.
    for (int e = -149; e <= 127; ++e) expect_shortest(std::ldexp(1.0f, e));
    // Positive finite floats of a random sample, tiny and huge ones, and
    // integers beyond 2^24 (every float from there on is one).
    std::mt19937 gen(7);
    // The generator has a fixed seed, so every run tests the same floats and a failure can be
    // repeated.
    for (int n = 0; n < 200000; ++n) {
        // 0x7F800000 is the bit pattern of infinity. A remainder below it has no sign bit and is
        // neither infinite nor NaN.
        expect_shortest(std::bit_cast<float>(static_cast<std::uint32_t>(gen() % 0x7F800000u)));
        // An integer below 2^31 is rounded to a float and then multiplied by 1 to 128. A power of
        // two changes only the exponent, so the product is exact.
        expect_shortest(static_cast<float>(gen() % (1u << 31)) * static_cast<float>(1u << (gen() % 8)));
    }
}

// A sink that fails after `room` bytes.
class FullSink : public ByteSink {
public:
    explicit FullSink(std::size_t room) : room_(room) {}
    bool write(const char*, std::size_t size) override {
        // A write that does not fit is refused whole and takes no room. Checking before
        // subtracting also keeps the unsigned room_ from wrapping round.
        if (size > room_) return false;
        room_ -= size;
        return true;
    }

private:
    std::size_t room_;
};

TEST(CsvExport, QuotesWhereAFieldNeedsItAndReadsBackStrictly) {
    StringSink out;
    ExportWriter w(out, Format::kCsv, Rows::kIntervals);
    // Quotes, a comma and a line break: each alone would break a plain CSV field. The line break
    // also means that rows cannot be counted by newlines, hence the reader below.
    const std::string odd = "SN \"7\", shelf\nB";
    w.interval({"23456", 1635923400, 600, 177, 0.101978f, true});
    // The false marks a rate that is not there, so the 0 before it must not appear as a measured
    // zero.
    w.interval({odd, 1635924000, 90, 1, 0, false});
    w.event({"23456", 0, false, "timestamp", 0, false});  // not a row of this table
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(out.text.substr(0, out.text.find('\n') + 1), "device,start,end,seconds,counts,cpm,usv_h,usv_h_u,cpm_u\n");
    CsvTable t;
    std::string error;
    ASSERT_TRUE(test::parse_csv(out.text, &t, &error)) << error << "\n" << out.text;
    ASSERT_EQ(t.size(), 3u);
    // The time given is the interval's end, and the start is 600 s earlier. 177 counts in 600 s
    // are 17.7 a minute; their uncertainty is sqrt(177) * 60 / 600 = 1.3304, and the rate's is
    // 0.101978 / sqrt(177) = 0.007665.
    EXPECT_EQ(t[1], (std::vector<std::string>{"23456", "2021-11-03T07:00:00Z", "2021-11-03T07:10:00Z", "600", "177",
                                              "17.7", "0.101978", "0.0076651354", "1.330413469565007"}));
    // 90 s before 07:20:00 is 07:18:30. One count in 90 s is 60 / 90 = 0.667 a minute, and as
    // sqrt(1) is 1 the uncertainty is the same number. Both rate fields stay empty.
    EXPECT_EQ(t[2], (std::vector<std::string>{odd, "2021-11-03T07:18:30Z", "2021-11-03T07:20:00Z", "90", "1",
                                              "0.6666666666666666", "", "", "0.6666666666666666"}));
    // Neither the header nor the event left out of this table counts as a row.
    EXPECT_EQ(w.rows_written(), 2u);
}

TEST(CsvExport, EventTable) {
    StringSink out;
    ExportWriter w(out, Format::kCsv, Rows::kEvents);
    // The two flags are independent: this event has a value but no time, the next a time but no
    // value. What is missing becomes an empty field, so the 0 passed as its time never shows as
    // 1970.
    w.event({"23456", 0, false, "interval_change", 600, true});
    w.event({"23456", 1635922800, true, "timestamp", 0, false});
    w.interval({"23456", 1635923400, 600, 177, 0.1f, true});  // not a row of this table
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(out.text,
              "device,time,event,value\n"
              "23456,,interval_change,600\n"
              "23456,2021-11-03T07:00:00Z,timestamp,\n");
}

TEST(CsvExport, AnEmptyExportIsAHeaderAlone) {
    StringSink out;
    ExportWriter w(out, Format::kCsv, Rows::kIntervals);
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(out.text, "device,start,end,seconds,counts,cpm,usv_h,usv_h_u,cpm_u\n");
}

TEST(NdjsonExport, OneStrictJsonObjectPerLine) {
    StringSink out;
    ExportWriter w(out, Format::kNdjson, Rows::kBoth);
    // The device text holds a control character, a quote, a backslash and a C1 control in UTF-8,
    // to try each kind of escape and the one character that gets none.
    w.event({"23\x01\"\\\xC2\x81", 0, false, "interval_change", 600, true});
    w.interval({"23456", 1635923400, 600, 177, 0.101978f, true});
    w.interval({"23456", 1635924000, 600, 0, 0, false});
    w.event({"23456", 1635924000, true, "dose_rate_alarm", 0, false});
    ASSERT_TRUE(w.finish());
    std::vector<JsonValue> lines;
    std::string error;
    ASSERT_TRUE(test::parse_ndjson(out.text, &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 4u);
    for (const JsonValue& v : lines) ASSERT_EQ(v.kind, JsonValue::kObject);
    EXPECT_EQ(lines[0]["type"].text, "event");
    EXPECT_EQ(lines[0]["device"].text, "23\x01\"\\\xC2\x81");
    // The export keeps C1 controls as they are (JSON asks no escape of them).
    const std::string first = "{\"type\":\"event\",\"device\":\"23\\u0001\\\"\\\\\xC2\x81\",";
    EXPECT_EQ(out.text.substr(0, first.size()), first);
    EXPECT_EQ(lines[0]["time"].kind, JsonValue::kNull);
    EXPECT_EQ(lines[0]["value"].number, 600);
    EXPECT_EQ(lines[1]["type"].text, "interval");
    EXPECT_EQ(lines[1]["start"].text, "2021-11-03T07:00:00Z");
    EXPECT_EQ(lines[1]["end"].text, "2021-11-03T07:10:00Z");
    EXPECT_EQ(lines[1]["seconds"].number, 600);
    EXPECT_EQ(lines[1]["counts"].number, 177);
    // For a number, text holds the digits as they stand in the line, so this checks the exact
    // decimal written, which a comparison of doubles would not.
    EXPECT_EQ(lines[1]["cpm"].text, "17.7");
    EXPECT_EQ(lines[1]["usv_h"].text, "0.101978");
    // A missing rate is null, while no counts in the interval before this is a true zero: cpm is
    // "0".
    EXPECT_EQ(lines[2]["usv_h"].kind, JsonValue::kNull);
    EXPECT_EQ(lines[2]["cpm"].text, "0");
    EXPECT_EQ(lines[3]["event"].text, "dose_rate_alarm");
    EXPECT_EQ(lines[3]["time"].text, "2021-11-03T07:20:00Z");
    EXPECT_EQ(lines[3]["value"].kind, JsonValue::kNull);
}

TEST(ExportFormats, EachIsFoundByItsNameAndNoOtherNameIsAFormat) {
    std::vector<std::string> names, extensions;
    // The loop must bind by reference: the lookups by name and by format are compared by address
    // and have to return this very table entry.
    for (const ExportFormat& f : export_formats()) {
        EXPECT_EQ(export_format_named(f.name), &f) << f.name;
        EXPECT_EQ(&export_format(f.format), &f) << f.name;
        ASSERT_NE(f.layout, nullptr) << f.name;
        EXPECT_EQ(f.extension[0], '.') << f.name;
        // The lists hold only the formats seen so far, and each adds itself after the check, so a
        // count above 0 is a duplicate.
        EXPECT_EQ(std::count(names.begin(), names.end(), f.name), 0) << f.name;
        EXPECT_EQ(std::count(extensions.begin(), extensions.end(), f.extension), 0) << f.extension;
        names.emplace_back(f.name);
        extensions.emplace_back(f.extension);
    }
    EXPECT_EQ(export_formats().front().format, Format::kCsv);  // the default comes first
    // Names match whole and exactly: another case, a trailing space or line break, or just the
    // first letter finds nothing.
    for (const char* other : {"", "CSV", "csv ", "json", "ndjson\n", "c"})
        EXPECT_EQ(export_format_named(other), nullptr) << '"' << other << '"';
    // The second separator stands before the last name only, so the same list serves a sentence
    // here and a usage line below.
    EXPECT_EQ(export_format_names(", ", " or "), "csv, ndjson or influx");
    EXPECT_EQ(export_format_names("|", "|"), "csv|ndjson|influx");
}

TEST(ExportWriter, AFailingSinkIsReported) {
    FullSink sink(1000);
    ExportWriter w(sink, Format::kCsv, Rows::kIntervals);
    // The room of 1000 bytes is gone after about ten rows. The results of the single calls are not
    // looked at, so finish must still report a failure from long before.
    for (int i = 0; i < 10000; ++i) w.interval({"23456", 1635923400 + 600 * i, 600, 177, 0.1f, true});
    EXPECT_FALSE(w.finish());
    // A row here takes less than 100 bytes, so 10000 of them fit into 1 << 20 = 1048576 bytes and
    // the same rows succeed.
    FullSink roomy(1 << 20);
    ExportWriter ok(roomy, Format::kCsv, Rows::kIntervals);
    for (int i = 0; i < 10000; ++i) ok.interval({"23456", 1635923400 + 600 * i, 600, 177, 0.1f, true});
    EXPECT_TRUE(ok.finish());
}

TEST(DumpText, EveryHighByteAsWindows1252InUtf8) {
    // Every byte from 0x80 to 0xFF: 1252's characters, and for the five it
    // leaves undefined (81, 8D, 8F, 90, 9D) the Latin-1 code points.
    const char* const high[32] = {
        "\u20AC", "\u0081", "\u201A", "\u0192", "\u201E", "\u2026", "\u2020", "\u2021", "\u02C6", "\u2030", "\u0160",
        "\u2039", "\u0152", "\u008D", "\u017D", "\u008F", "\u0090", "\u2018", "\u2019", "\u201C", "\u201D", "\u2022",
        "\u2013", "\u2014", "\u02DC", "\u2122", "\u0161", "\u203A", "\u0153", "\u009D", "\u017E", "\u0178",
    };
    // An int counts here because a char could not go past 0xFF to end the loop.
    for (int b = 0x80; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        const std::string utf8 = dump_text_utf8(std::string(1, static_cast<char>(b)));
        JsonValue j;
        std::string error;
        // Put between quotes, the converted byte must pass as a JSON string. The expected
        // character goes through the same reader, so both sides are compared in one form.
        ASSERT_TRUE(test::parse_json("\"" + utf8 + "\"", &j, &error)) << error;
        if (b < 0xA0) {
            JsonValue expected;
            ASSERT_TRUE(test::parse_json(std::string("\"") + high[b - 0x80] + "\"", &expected, &error));
            EXPECT_EQ(j.text, expected.text);
        } else {
            // From 0xA0 on the byte is its own code point, which UTF-8 splits over two bytes: 0xE4
            // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4.
            const std::string latin1 = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
            EXPECT_EQ(utf8, latin1);
        }
    }
    EXPECT_EQ(dump_text_utf8("23456"), "23456");
    // Characters of one, two and three UTF-8 bytes in one text: the euro sign takes three, and the
    // spaces between stay single bytes.
    EXPECT_EQ(dump_text_utf8("\x80 \xB5 \xE4 \x9F"), "\xE2\x82\xAC \xC2\xB5 \xC3\xA4 \xC5\xB8");
}

TEST(JsonString, EscapesAndTheC1Choice) {
    const struct {
        const char* name;
        // The input is a std::string because one row holds a NUL in its middle, which needs the
        // length given. The two outputs differ only for C2 80 to C2 9F; C2 A0, the next code
        // point, stays as it is in both.
        std::string in, kept, escaped;  // C1 controls kept, C1 controls escaped
    } rows[] = {
        {"plain", "ZP 1401", "\"ZP 1401\"", "\"ZP 1401\""},
        {"quote and backslash", "<b>&\"'\\", "\"<b>&\\\"'\\\\\"", "\"<b>&\\\"'\\\\\""},
        {"short escapes", "\n\r\t", "\"\\n\\r\\t\"", "\"\\n\\r\\t\""},
        {"C0 controls and DEL", std::string("a\0\x01\x1f\x7f", 5), "\"a\\u0000\\u0001\\u001f\\u007f\"",
         "\"a\\u0000\\u0001\\u001f\\u007f\""},
        {"C1 controls", "a\xC2\x80\xC2\x9F", "\"a\xC2\x80\xC2\x9F\"", "\"a\\u0080\\u009f\""},
        {"the first code points after C1", "\xC2\xA0\xC2\xB5Sv \xE2\x82\xAC", "\"\xC2\xA0\xC2\xB5Sv \xE2\x82\xAC\"",
         "\"\xC2\xA0\xC2\xB5Sv \xE2\x82\xAC\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(json_string(r.in, C1Controls::kKept), r.kept);
        EXPECT_EQ(json_string(r.in, C1Controls::kEscaped), r.escaped);
        // Both read back as the text they were made of.
        for (const std::string& text : {r.kept, r.escaped}) {
            JsonValue v;
            std::string error;
            ASSERT_TRUE(test::parse_json(text, &v, &error)) << error << ": " << text;
            EXPECT_EQ(v.text, r.in);
        }
    }
}

}  // namespace
}  // namespace mvprot::formats
