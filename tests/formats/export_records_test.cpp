// One dump's records as export rows: protocol order, the device's serial
// number, the clock offset, and a dump that stopped.
#include <gtest/gtest.h>

#include "mvprot/formats.h"
#include "support/export_readers.h"
#include "support/history_dumps.h"
#include "support/large_dump.h"

namespace mvprot::formats {
namespace {

using test::JsonValue;
using test::operator+;

std::vector<JsonValue> ndjson_of(const std::string& dump, std::int32_t offset, Rows rows = Rows::kBoth) {
    StringSink out;
    ExportWriter w(out, Format::kNdjson, rows);
    export_records(read_records(dump.c_str()), offset, w);
    EXPECT_TRUE(w.finish());
    return test::ndjson_of(out.text);
}

// "interval 00:07:00" or "out_of_band 00:07:00": what each line is and when.
std::vector<std::string> sequence(const std::vector<JsonValue>& lines) {
    std::vector<std::string> s;
    for (const JsonValue& v : lines) {
        const bool interval = v["type"].text == "interval";
        const JsonValue& t = interval ? v["end"] : v["time"];
        s.push_back((interval ? std::string("interval") : v["event"].text) + " " +
                    (t.kind == JsonValue::kNull ? "-" : t.text.substr(11, 8)));
    }
    return s;
}

TEST(ExportRecords, IntervalsAndEventsInProtocolOrder) {
    // Interval 60 s, a timestamp at midnight, five counts, all three flags,
    // an out-of-band interval of 120 s, then counts between two calibration
    // set changes.
    const std::vector<JsonValue> lines = ndjson_of(test::small_complete_dump(), 0);
    const std::vector<std::string> expected = {
        "interval_change -",        "timestamp 00:00:00",       "interval 00:01:00",        "interval 00:02:00",
        "interval 00:03:00",        "interval 00:04:00",        "interval 00:05:00",        "overflow 00:05:00",
        "dose_alarm 00:05:00",      "dose_rate_alarm 00:05:00", "out_of_band 00:07:00",     "interval 00:07:00",
        "calibration_set 00:07:00", "interval 00:08:00",        "calibration_set 00:08:00", "interval 00:09:00",
    };
    EXPECT_EQ(sequence(lines), expected);
    EXPECT_EQ(lines[0]["value"].number, 60);
    EXPECT_EQ(lines[0]["device"].text, "12345");
    EXPECT_EQ(lines[10]["value"].number, 120);
    EXPECT_EQ(lines[11]["seconds"].number, 120);
    EXPECT_EQ(lines[11]["start"].text, "2021-01-01T00:05:00Z");
    EXPECT_EQ(lines[12]["value"].number, 1);
    EXPECT_EQ(lines[14]["value"].number, 0);
    // The rates are the decoder's, digit for digit as the float reads back.
    const Records& r = read_records(test::small_complete_dump().c_str());
    ASSERT_EQ(r.intervals.size(), 8u);
    EXPECT_EQ(std::stof(lines[2]["usv_h"].text), r.intervals[0].rate);
    // Events alone.
    EXPECT_EQ(ndjson_of(test::small_complete_dump(), 0, Rows::kEvents).size(), 8u);
}

TEST(ExportRecords, AClockOffsetGivesTrueUtc) {
    // A clock set to UTC-05:30 showed midnight at 05:30 UTC.
    const std::vector<JsonValue> lines = ndjson_of(test::small_complete_dump(), -19800);
    EXPECT_EQ(lines[1]["time"].text, "2021-01-01T05:30:00Z");
    EXPECT_EQ(lines[2]["start"].text, "2021-01-01T05:30:00Z");
    EXPECT_EQ(lines[2]["end"].text, "2021-01-01T05:31:00Z");
    EXPECT_EQ(lines[0]["time"].kind, JsonValue::kNull) << "no time is no time in any zone";
}

TEST(ExportRecords, ADumpThatStoppedGivesWhatDecodedBeforeTheFault) {
    const std::string d = test::device_dump(test::ten_minute_protocol(2021, 11, 3, 7, 4) + test::Bytes{0xF0, 0x00});
    const Records& r = read_records(d.c_str());
    EXPECT_EQ(r.status, 1);
    StringSink out;
    ExportWriter w(out, Format::kCsv, Rows::kIntervals);
    export_records(r, 0, w);
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.rows_written(), 4u);
    EXPECT_EQ(
        out.text.substr(out.text.rfind('\n', out.text.size() - 2) + 1),
        "23456,2021-11-03T07:30:00Z,2021-11-03T07:40:00Z,600,103,10.3,0.09436035,0.009297602,1.014889156509222\n");
}

}  // namespace
}  // namespace mvprot::formats
