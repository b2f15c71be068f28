// A store edited by hand or damaged: no stored value may make an output
// invalid or the tool misbehave (an overflow, a hang, text that is no
// UTF-8).
#include <gtest/gtest.h>

#include "mvprot/formats.h"
#include "sql_query.h"
#include "support/csv_reader.h"
#include "support/files.h"
#include "support/history_dumps.h"
#include "support/json_check.h"
#include "support/tool_process.h"
#include "support/watched_tool.h"

namespace mvprot::test {
namespace {

// The tool on the store, killed after 20 s: a chart that loops over the
// 64-bit range of times would never end.
WatchedRun tool(const std::vector<std::string>& args) {
    Watch w;
    w.args = args;
    w.time_limit_seconds = 20;
    return run_watched(MVPROT_TOOL, w);
}

class DamagedStore : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir_ / "a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 12)));
        ASSERT_EQ(run_tool(MVPROT_TOOL, {"history", "add", db(), dir_ / "a.dmp"}).exit_code, 0);
    }
    std::string db() const { return dir_ / "h.db"; }
    TempDir dir_;
};

// Every reading command: exits 0 within the time limit, writes what its
// format allows, and the sanitizers saw nothing.
void expect_valid_outputs(const std::string& db) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"history", "export", db}, {"history", "export", db, "--events"}}) {
        const WatchedRun r = tool(args);
        EXPECT_FALSE(r.timed_out);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        CsvTable t;
        std::string error;
        EXPECT_TRUE(parse_csv(r.out, &t, &error)) << error << "\n" << r.out;
        EXPECT_TRUE(formats::is_valid_utf8(r.out)) << r.out;
        for (std::size_t i = 1; i < t.size(); ++i) EXPECT_NE(t[i][0][0], '=') << r.out;
    }
    const WatchedRun nd = tool({"history", "export", db, "--format", "ndjson", "--events"});
    ASSERT_EQ(nd.exit_code, 0) << nd.err;
    const WatchedRun ni = tool({"history", "export", db, "--format", "ndjson"});
    ASSERT_EQ(ni.exit_code, 0) << ni.err;
    for (const std::string* text : {&nd.out, &ni.out}) {
        std::vector<JsonValue> lines;
        std::string error;
        EXPECT_TRUE(parse_ndjson(*text, &lines, &error)) << error << "\n" << *text;
        EXPECT_TRUE(formats::is_valid_utf8(*text)) << *text;
    }
    const WatchedRun json = tool({"history", "summary", db, "--json"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    JsonValue v;
    std::string error;
    EXPECT_TRUE(parse_json(json.out, &v, &error)) << error << "\n" << json.out;
    EXPECT_TRUE(formats::is_valid_utf8(json.out));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"history", "summary", db},
                                                 {"history", "html", db, "-o", db + ".html"},
                                                 {"history", "devices", db},
                                                 {"history", "dumps", db}}) {
        SCOPED_TRACE(args[1]);
        const WatchedRun r = tool(args);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(formats::is_valid_utf8(read_file(db + ".html")));
}

TEST_F(DamagedStore, InfiniteRatesAreNullOrEmpty) {
    sql_edit(db(),
             "UPDATE interval SET usv_h = 9e999 WHERE end_utc = (SELECT min(end_utc) FROM interval);"
             "UPDATE interval SET usv_h = -9e999 WHERE end_utc = (SELECT max(end_utc) FROM interval);");
    ASSERT_EQ(sql_query(db(), "SELECT count(*) FROM interval WHERE abs(usv_h) > 1e308"), "2");
    expect_valid_outputs(db());
    const WatchedRun csv = tool({"history", "export", db()});
    const CsvTable t = [&] {
        CsvTable table;
        std::string error;
        parse_csv(csv.out, &table, &error);
        return table;
    }();
    ASSERT_EQ(t.size(), 13u);
    EXPECT_EQ(t[1][6], "");
    EXPECT_EQ(t[12][6], "");
    EXPECT_NE(t[2][6], "");
    const WatchedRun nd = tool({"history", "export", db(), "--format", "ndjson"});
    std::vector<JsonValue> lines;
    std::string error;
    ASSERT_TRUE(parse_ndjson(nd.out, &lines, &error)) << error;
    EXPECT_EQ(lines.front()["usv_h"].kind, JsonValue::kNull);
    EXPECT_EQ(nd.out.find("nf"), std::string::npos) << nd.out;
}

TEST_F(DamagedStore, TimesAtTheEndsOfTheRangeNeitherOverflowNorHang) {
    sql_edit(db(),
             "INSERT INTO interval(memory_id, position, device_id, end_device, end_utc, seconds, pulses, usv_h, "
             "dump_id) VALUES "
             "(1, 1000, 1, 0, 9223372036854775807, 600, 100, 0.5, 1), "
             "(1, 1001, 1, 0, -9223372036854775808, 4294967295, 100, 0.5, 1),"
             "(1, 1002, 1, 0, -9223372036854775000, 600, 1, 0.1, 1);"
             "INSERT INTO event(memory_id, position, device_id, time_device, time_utc, kind, value, value2, dump_id) "
             "VALUES (1, 1003, 1, 0, 9223372036854775807, 'dose_rate_alarm', NULL, 0, 1), "
             "(1, 1004, 1, 0, -9223372036854775808, 'overflow', NULL, 0, 1);");
    expect_valid_outputs(db());
}

TEST_F(DamagedStore, TextThatIsNoUtf8IsReplacedInEveryFormat) {
    // A serial that is no UTF-8 and begins as a formula; a message with a
    // stray continuation byte.
    sql_edit(db(),
             "UPDATE device SET serial = CAST(X'3D636D64E9FF1B' AS TEXT);"
             "UPDATE dump SET message = CAST(X'6261648041' AS TEXT), firmware = CAST(X'37C0AF' AS TEXT);");
    expect_valid_outputs(db());
    const WatchedRun devices = tool({"history", "devices", db()});
    EXPECT_TRUE(formats::is_valid_utf8(devices.out)) << devices.out;
}

// Found by the fuzzer of store files: a device whose dumps' bytes are gone
// has no device information, which the summary must not read as garbage.
TEST_F(DamagedStore, ADeviceWithoutTheBytesOfItsDumps) {
    sql_edit(db(), "DELETE FROM dump_bytes;");
    expect_valid_outputs(db());
}

}  // namespace
}  // namespace mvprot::test
