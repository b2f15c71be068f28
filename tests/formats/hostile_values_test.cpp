// Values that a dump or a damaged store can hold and that no export may
// pass on as they stand: text cells a spreadsheet would run as formulas,
// rates that are no finite number, texts that are no valid UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mvprot/formats.h"
#include "support/csv_reader.h"
#include "support/json_check.h"

namespace mvprot::formats {
namespace {

using test::CsvTable;
using test::JsonValue;

// Each row pairs a text with its whole CSV field, so two steps show at once: the leading
// apostrophe, then the CSV quoting, which also covers the apostrophe. "=1,2" becomes '=1,2 and is
// then wrapped in double quotes because of its comma, while "+41" has nothing to escape and stays
// unwrapped. A carriage return forces the wrapping, a tab does not.
TEST(CsvTextField, CellsThatASpreadsheetWouldRunGetALeadingQuote) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"=cmd|\"/c calc\"!A1", "\"'=cmd|\"\"/c calc\"\"!A1\""},
        {"+41", "'+41"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=1,2", "\"'=1,2\""},
        // Only the first character counts; the others as they are.
        {"23456", "23456"},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"", ""},
        {"'=1", "'=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_text_field(c.text), c.field) << c.text;
}

TEST(CsvTextField, ExportedCellsReadBackWithTheQuoteAndNdjsonKeepsTheText) {
    // Begins as a formula and holds double quotes, so the round trip has to get through both the
    // apostrophe and the doubled quotes.
    const std::string serial = "=cmd|\"/c calc\"!A1";
    StringSink csv, events, ndjson;
    ExportWriter wi(csv, Format::kCsv, Rows::kIntervals), we(events, Format::kCsv, Rows::kEvents),
        wn(ndjson, Format::kNdjson, Rows::kBoth);
    // Every writer is given both kinds of row; the Rows argument decides which it writes. That is
    // why each CSV text below has one data row and the NDJSON has two lines.
    for (ExportWriter* w : {&wi, &we, &wn}) {
        w->interval({serial, 1635923400, 600, 177, 0.101978f, true});
        w->event({serial, 1635923400, true, "timestamp", 0, false});
        ASSERT_TRUE(w->finish());
    }
    for (const std::string* text : {&csv.text, &events.text}) {
        CsvTable t;
        std::string error;
        ASSERT_TRUE(test::parse_csv(*text, &t, &error)) << error;
        // The header and one data row.
        ASSERT_EQ(t.size(), 2u);
        // Parsing undoes the CSV quoting but not the apostrophe, which is part of the cell's
        // content.
        EXPECT_EQ(t[1][0], "'" + serial);
    }
    std::vector<JsonValue> lines;
    std::string error;
    ASSERT_TRUE(test::parse_ndjson(ndjson.text, &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 2u);
    for (const JsonValue& v : lines) EXPECT_EQ(v["device"].text, serial);
}

TEST(ExportWriter, RatesThatAreNoFiniteNumberAreEmptyOrNull) {
    const float rates[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    StringSink csv, ndjson;
    ExportWriter wc(csv, Format::kCsv, Rows::kIntervals), wn(ndjson, Format::kNdjson, Rows::kIntervals);
    for (ExportWriter* w : {&wc, &wn}) {
        for (const float r : rates) w->interval({"23456", 1635923400, 600, 177, r, true});
        ASSERT_TRUE(w->finish());
    }
    CsvTable t;
    std::string error;
    ASSERT_TRUE(test::parse_csv(csv.text, &t, &error)) << error;
    ASSERT_EQ(t.size(), 4u);
    // Row 0 is the header.
    for (std::size_t i = 1; i < t.size(); ++i) {
        EXPECT_EQ(t[i][6], "") << csv.text;
        // 177 pulses in 600 s are 17.7 per minute: the row and its count rate stay, only the cell
        // of the bad rate is emptied.
        EXPECT_EQ(t[i][5], "17.7");
    }
    std::vector<JsonValue> lines;
    ASSERT_TRUE(test::parse_ndjson(ndjson.text, &lines, &error)) << error << "\n" << ndjson.text;
    ASSERT_EQ(lines.size(), 3u);
    // JSON has no literal for an infinity or NaN, so the key stays with a null value.
    for (const JsonValue& v : lines) EXPECT_EQ(v["usv_h"].kind, JsonValue::kNull) << ndjson.text;
}

// Each byte that belongs to no valid sequence becomes a U+FFFD (EF BF BD) of its own: the cut
// sequence E2 82 gives two, the three-byte surrogate three.
TEST(ExportWriter, TextThatIsNoValidUtf8IsReplacedInEveryFormat) {
    const struct {
        const char* name;
        std::string text;
        std::string valid;
    } cases[] = {
        {"a Latin-1 byte", "S\xE9rie", "S\xEF\xBF\xBDrie"},
        {"a stray continuation byte", "\x80x", "\xEF\xBF\xBDx"},
        {"a sequence cut by the end", "x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"valid text stays", "Z\xC3\xA4hler \xE2\x82\xAC", "Z\xC3\xA4hler \xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valid_utf8(c.text), c.valid);
        EXPECT_TRUE(is_valid_utf8(valid_utf8(c.text)));
        StringSink csv, ndjson;
        ExportWriter wc(csv, Format::kCsv, Rows::kEvents), wn(ndjson, Format::kNdjson, Rows::kEvents);
        for (ExportWriter* w : {&wc, &wn}) {
            w->event({c.text, 1635923400, true, "timestamp", 0, false});
            ASSERT_TRUE(w->finish());
        }
        // Checks the raw output as a whole, apart from what the parsers below accept.
        EXPECT_TRUE(is_valid_utf8(csv.text)) << csv.text;
        EXPECT_TRUE(is_valid_utf8(ndjson.text)) << ndjson.text;
        std::vector<JsonValue> lines;
        std::string error;
        ASSERT_TRUE(test::parse_ndjson(ndjson.text, &lines, &error)) << error;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["device"].text, c.valid);
        CsvTable t;
        ASSERT_TRUE(test::parse_csv(csv.text, &t, &error)) << error;
        // None of the texts begins with a formula character, so the cell equals the repaired text
        // without an apostrophe. A missing row or cell makes at() throw, which fails the test
        // instead of reading out of bounds.
        EXPECT_EQ(t.at(1).at(0), c.valid);
    }
}

}  // namespace
}  // namespace mvprot::formats
