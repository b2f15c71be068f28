// The history store through its C++ API: the merge rules (new, known,
// conflicting), the clock set back within a dump, stopped dumps, dumps
// without a serial number, re-imports, the kept dump bytes, and the files
// that are refused and left as they were.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "mvprot/history.h"
#include "sql_query.h"
#include "support/csv_reader.h"
#include "support/files.h"
#include "support/history_dumps.h"

namespace mvprot::history {
namespace {

using test::Bytes;
using test::count;
using test::counts;
using test::operator+;
using formats::ExportWriter;
using formats::Format;
using formats::iso_time_text;
using formats::Rows;
using formats::StringSink;
using test::device_dump;
using test::ten_minute_protocol;

// 2021-11-03T07:00:00Z, the time of the test protocols' timestamp.
constexpr std::int64_t kStart = 1635922800;

class StoreTest : public ::testing::Test {
protected:
    std::string db() const { return dir_ / "history.db"; }
    Store open() { return Store::open(db(), OpenMode::kCreate); }

    // The merged intervals of a selection as CSV records (without header).
    test::CsvTable exported(Store& s, const Selection& sel = {}, Rows rows = Rows::kIntervals) {
        StringSink out;
        ExportWriter w(out, Format::kCsv, rows);
        s.export_rows(sel, w);
        EXPECT_TRUE(w.finish());
        test::CsvTable t;
        std::string error;
        EXPECT_TRUE(test::parse_csv(out.text, &t, &error)) << error;
        if (!t.empty()) t.erase(t.begin());
        return t;
    }

    // An SQL query on the file, through SQLite directly.
    std::string query(const std::string& sql) const { return test::sql_query(db(), sql); }

    test::TempDir dir_;
};

TEST_F(StoreTest, ADumpIsStoredWithItsDeviceAndListed) {
    Store s = open();
    const ImportResult r = s.add("first.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 10)), 0);
    EXPECT_FALSE(r.already_imported);
    EXPECT_EQ(r.device, "23456");
    EXPECT_FALSE(r.no_serial);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.intervals.added, 10u);
    EXPECT_EQ(r.intervals.known, 0u);
    EXPECT_EQ(r.events.added, 2u);  // the interval change and the timestamp

    const std::vector<DeviceRow> devices = s.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].serial, "23456");
    EXPECT_EQ(devices[0].firmware, "7.10Cb03");
    EXPECT_EQ(devices[0].intervals, 10u);
    EXPECT_EQ(devices[0].first_end, kStart + 600);
    EXPECT_EQ(devices[0].last_end, kStart + 6000);
    EXPECT_EQ(devices[0].dumps, 1u);

    const std::vector<DumpRow> dumps = s.dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].id, r.dump_id);
    EXPECT_EQ(dumps[0].file_name, "first.dmp");
    EXPECT_EQ(dumps[0].device, "23456");
    EXPECT_EQ(dumps[0].status, 0);
    EXPECT_EQ(dumps[0].intervals, 10u);
    EXPECT_EQ(dumps[0].interval_counts.added, 10u);
    EXPECT_NEAR(static_cast<double>(dumps[0].imported_at), static_cast<double>(std::time(nullptr)), 60.0);
    // The schema is marked as this tool's, in its version, in WAL mode.
    EXPECT_EQ(query("PRAGMA application_id"), std::to_string(kApplicationId));
    EXPECT_EQ(query("PRAGMA user_version"), "2");
    EXPECT_EQ(query("PRAGMA journal_mode"), "wal");
}

TEST_F(StoreTest, OverlappingDumpsMergeIntoOneHistoryInAnyOrder) {
    // One protocol, dumped three times as it grew: each dump holds all of
    // the one before and later events.
    const Bytes p1 = ten_minute_protocol(2021, 11, 3, 7, 10);
    const Bytes p2 = p1 + counts(5, 300) + test::flags(test::kRateAlarm);
    const Bytes p3 = p2 + counts(3, 500);
    Store s = open();
    const ImportResult second = s.add("2.dmp", device_dump(p2), 0);
    EXPECT_EQ(second.intervals.added, 15u);
    EXPECT_EQ(second.events.added, 3u);
    const ImportResult first = s.add("1.dmp", device_dump(p1), 0);
    EXPECT_EQ(first.intervals.added, 0u);
    EXPECT_EQ(first.intervals.known, 10u);
    EXPECT_EQ(first.intervals.conflicting, 0u);
    EXPECT_EQ(first.events.known, 2u);
    EXPECT_EQ(first.events.added, 0u);
    const ImportResult third = s.add("3.dmp", device_dump(p3), 0);
    EXPECT_EQ(third.intervals.added, 3u);
    EXPECT_EQ(third.intervals.known, 15u);
    EXPECT_EQ(third.events.added, 0u);
    EXPECT_EQ(third.events.known, 3u);

    // The merged history is the longest dump, each interval once, in time order.
    const test::CsvTable t = exported(s);
    ASSERT_EQ(t.size(), 18u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i][2], iso_time_text(kStart + 600 * static_cast<std::int64_t>(i + 1))) << i;
        const int pulses = i < 10   ? 100 + static_cast<int>(i)
                           : i < 15 ? 300 + static_cast<int>(i) - 10
                                    : 500 + static_cast<int>(i) - 15;
        EXPECT_EQ(t[i][4], std::to_string(pulses)) << i;
    }
    // Each stored interval names the dump that brought it.
    EXPECT_EQ(query("SELECT dump_id, count(*) FROM interval GROUP BY dump_id ORDER BY dump_id"),
              std::to_string(second.dump_id) + "|15\n" + std::to_string(third.dump_id) + "|3");
    EXPECT_EQ(s.devices()[0].dumps, 3u);
}

TEST_F(StoreTest, TheSameBytesTwiceAddNothing) {
    const std::string d = device_dump(ten_minute_protocol(2021, 11, 3, 7, 10));
    Store s = open();
    const ImportResult a = s.add("a.dmp", d, 0);
    const ImportResult b = s.add("copy of a.dmp", d, 0);
    EXPECT_TRUE(b.already_imported);
    EXPECT_EQ(b.dump_id, a.dump_id);
    EXPECT_EQ(b.device, "23456");
    EXPECT_EQ(b.intervals.added + b.intervals.known, 0u);
    EXPECT_EQ(s.dumps().size(), 1u);
    // One byte more is another dump, whose intervals are all known.
    const ImportResult c = s.add("c.dmp", d + "\r\n", 0);
    EXPECT_FALSE(c.already_imported);
    EXPECT_EQ(c.intervals.known, 10u);
    EXPECT_EQ(s.dumps().size(), 2u);
}

// Imports in a group: each dump's savepoint inside the group's transaction.
// The dumps of a group see each other (a copy is already imported, an
// overlap is known), none is in the file before the group is committed, and
// a group rolled back leaves nothing; the next group works on what is there.
TEST_F(StoreTest, AGroupOfImportsIsStoredWholeOrNotAtAll) {
    const std::string a = device_dump(ten_minute_protocol(2021, 11, 3, 7, 10));
    const std::string b = device_dump(ten_minute_protocol(2021, 11, 3, 7, 15));
    Store s = open();
    s.begin_group();
    EXPECT_EQ(s.add("a.dmp", a, 0).intervals.added, 10u);
    EXPECT_TRUE(s.add("copy of a.dmp", a, 0).already_imported);
    const ImportResult rb = s.add("b.dmp", b, 0);
    EXPECT_EQ(rb.intervals.known, 10u);
    EXPECT_EQ(rb.intervals.added, 5u);
    EXPECT_EQ(query("SELECT count(*) FROM dump"), "0") << "nothing is in the file before the commit";
    s.rollback_group();
    EXPECT_EQ(s.dumps().size(), 0u);
    EXPECT_EQ(query("SELECT count(*) FROM interval"), "0");

    s.begin_group();
    EXPECT_EQ(s.add("a.dmp", a, 0).intervals.added, 10u);
    EXPECT_EQ(s.add("b.dmp", b, 0).intervals.added, 5u);
    s.commit_group();
    EXPECT_EQ(query("SELECT count(*) FROM dump"), "2");
    EXPECT_EQ(query("SELECT count(*) FROM interval"), "15");
    // Without a group each import commits on its own again; a rollback with
    // no group open does nothing.
    s.rollback_group();
    EXPECT_TRUE(s.add("a again.dmp", a, 0).already_imported);
    EXPECT_EQ(s.dumps().size(), 2u);
}

TEST_F(StoreTest, AConflictKeepsTheStoredIntervalAndRecordsBothValues) {
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 10);
    // The same memory up to its third interval (after the timestamp), then
    // the fourth interval with other pulses: no honest download of the
    // stored memory. From there on every record of it is a conflict.
    Bytes q = ten_minute_protocol(2021, 11, 3, 7, 3) + count(999) + counts(6, 104);
    Store s = open();
    const ImportResult a = s.add("a.dmp", device_dump(p), 0);
    const ImportResult b = s.add("b.dmp", device_dump(q), 0);
    EXPECT_EQ(b.match, MatchKind::kConflicts);
    EXPECT_EQ(b.memory, a.memory);
    EXPECT_EQ(b.intervals.known, 3u);
    EXPECT_EQ(b.events.known, 2u);
    EXPECT_EQ(b.intervals.conflicting, 7u);
    EXPECT_EQ(b.intervals.added, 0u);
    EXPECT_EQ(exported(s).size(), 10u);
    EXPECT_EQ(exported(s).at(3).at(4), "103");  // the stored value stays
    EXPECT_EQ(
        query("SELECT dump_id, position, stored_end - end_device, stored_seconds, stored_pulses, seconds, pulses "
              "FROM interval_conflict ORDER BY position LIMIT 2"),
        std::to_string(b.dump_id) + "|5|0|600|103|600|999\n" + std::to_string(b.dump_id) + "|6|0|600|104|600|104");
    EXPECT_EQ(s.dumps()[1].interval_counts.conflicting, 7u);
    EXPECT_NE(a.dump_id, b.dump_id);

    // A record of another kind where the memory holds an interval conflicts
    // with no stored value: the clock set to 07:35, then an out-of-band
    // interval of 300 s that ends at 07:40.
    const Bytes other_length =
        ten_minute_protocol(2021, 11, 3, 7, 3) + test::timestamp6(2021, 11, 3, 7, 35, 0) + test::oob(300) + count(103);
    const ImportResult c = s.add("c.dmp", device_dump(other_length), 0);
    EXPECT_EQ(c.intervals.known, 3u);
    EXPECT_EQ(c.intervals.conflicting, 1u);
    EXPECT_EQ(c.events.conflicting, 2u);
    EXPECT_EQ(query("SELECT position, stored_kind IS NULL, kind FROM event_conflict WHERE dump_id = " +
                    std::to_string(c.dump_id) + " ORDER BY position"),
              "5|1|timestamp\n6|1|out_of_band");
    // The interval at position 7 meets the stored interval there.
    EXPECT_EQ(query("SELECT stored_seconds, stored_pulses, seconds, pulses FROM interval_conflict WHERE dump_id = " +
                    std::to_string(c.dump_id)),
              "600|105|300|103");
}

TEST_F(StoreTest, AClockSetBackWithinADumpKeepsBothIntervals) {
    // 07:10, 07:20, 07:30, then the clock is set back to 07:00: the next
    // three intervals end at the same times as the first three.
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 3) + test::timestamp6(2021, 11, 3, 7, 0, 0) + counts(3, 700);
    Store s = open();
    const ImportResult r = s.add("a.dmp", device_dump(p), 0);
    EXPECT_EQ(r.intervals.added, 6u);
    EXPECT_EQ(r.intervals.conflicting, 0u);
    // Positions 0 and 1: the interval change and the timestamp; 5: the
    // timestamp that set the clock back.
    EXPECT_EQ(query("SELECT end_utc - " + std::to_string(kStart) + ", position, pulses FROM interval ORDER BY 1, 2"),
              "600|2|100\n600|6|700\n1200|3|101\n1200|7|701\n1800|4|102\n1800|8|702");
    // A later dump of the same protocol finds both known.
    const ImportResult again = s.add("b.dmp", device_dump(p + counts(1, 900)), 0);
    EXPECT_EQ(again.intervals.known, 6u);
    EXPECT_EQ(again.intervals.added, 1u);
    EXPECT_EQ(again.events.known, 3u);  // the interval change and both timestamps
}

TEST_F(StoreTest, ADumpThatStoppedIsStoredWithWhatDecodedBeforeTheFault) {
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 4) + Bytes{0xF0, 0x00} + counts(3, 200);  // F0: a bad code
    Store s = open();
    const ImportResult r = s.add("bad.dmp", device_dump(p), 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.message, "parse_prot: bad 0xF? code: F0");
    EXPECT_EQ(r.intervals.added, 4u);
    const DumpRow d = s.dumps().at(0);
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.message, "parse_prot: bad 0xF? code: F0");
    EXPECT_EQ(exported(s).size(), 4u);

    // A dump with more lines than the decoder holds: no records, but kept.
    std::string huge = device_dump(p);
    for (int i = 0; i < 2500; ++i) huge += "x\r\n";
    const ImportResult o = s.add("huge.dmp", huge, 0);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.intervals.added, 0u);
    EXPECT_EQ(s.dump_bytes(o.dump_id), huge);
}

TEST_F(StoreTest, ADumpWithoutASerialNumberIsStoredUnderANameThatSaysSo) {
    // Firmware 6.01 names no serial number anywhere in its dump.
    Store s = open();
    const ImportResult r = s.add("old.dmp", test::Dump().version("Version 6.01").listing6({}).text(), 0);
    EXPECT_EQ(r.status, 0) << r.message;
    EXPECT_TRUE(r.no_serial);
    EXPECT_EQ(r.device, kNoSerialDevice);
    EXPECT_EQ(s.devices().at(0).serial, kNoSerialDevice);
    // A dump that stopped before its serial number joins the same device.
    const ImportResult stopped = s.add("cut.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 4), ""), 0);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.message, "parse_v: S/N missing");
    EXPECT_EQ(stopped.device, kNoSerialDevice);
    EXPECT_EQ(s.devices().size(), 1u);
}

TEST_F(StoreTest, TheDumpsBytesComeBackExactly) {
    // A byte-order mark, LF and CR LF line ends, bytes above 0x7F.
    const std::string d = "\xEF\xBB\xBF" + device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)) + "\n\xE4\xFF\r\n";
    Store s = open();
    const ImportResult r = s.add("bom.dmp", d, 0);
    EXPECT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.intervals.added, 4u) << "the byte-order mark is not part of the dump text";
    EXPECT_EQ(s.dump_bytes(r.dump_id), d);
    EXPECT_FALSE(s.dump_bytes(r.dump_id + 1).has_value());
    EXPECT_THROW(s.add("nul.dmp", std::string("v\r\n\0x", 5), 0), Error);
    EXPECT_EQ(s.dumps().size(), 1u);
}

TEST_F(StoreTest, AClockOffsetStoresTrueUtc) {
    Store s = open();
    // The counter's clock ran on UTC+01:00: its 07:10 is 06:10 UTC.
    s.add("a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 2)), 3600);
    const test::CsvTable t = exported(s);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0][1], "2021-11-03T06:00:00Z");
    EXPECT_EQ(t[0][2], "2021-11-03T06:10:00Z");
    EXPECT_EQ(s.dumps()[0].clock_offset, 3600);
    EXPECT_EQ(exported(s, {}, Rows::kEvents).at(1)[1], "2021-11-03T06:00:00Z");
}

TEST_F(StoreTest, ExportsSelectByDeviceAndTimeInTimeOrder) {
    Store s = open();
    s.add("a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 6), "23456"), 0);
    // A second counter, five minutes later on the same clock.
    s.add("b.dmp", device_dump(test::interval(0x08) + test::timestamp6(2021, 11, 3, 7, 5, 0) + counts(6, 0), "9876"),
          0);
    const test::CsvTable all = exported(s);
    ASSERT_EQ(all.size(), 12u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i][0], i % 2 == 0 ? "23456" : "9876") << i;
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1][2], all[i][2]) << i;

    Selection one;
    one.device = "9876";
    EXPECT_EQ(exported(s, one).size(), 6u);
    one.device = "none";
    EXPECT_THROW(exported(s, one), Error);

    // Intervals wholly inside [07:10, 07:40]: those ending 07:20, 07:30 and 07:40.
    Selection range;
    range.device = "23456";
    range.from = kStart + 600;
    range.to = kStart + 2400;
    const test::CsvTable part = exported(s, range);
    ASSERT_EQ(part.size(), 3u);
    EXPECT_EQ(part[0][1], "2021-11-03T07:10:00Z");
    EXPECT_EQ(part[2][2], "2021-11-03T07:40:00Z");
    // Events: only those with a time in the range; the interval change
    // before the first timestamp has none.
    range.from = kStart;
    EXPECT_EQ(exported(s, range, Rows::kEvents).size(), 1u);
    EXPECT_EQ(exported(s, {}, Rows::kEvents).size(), 4u);
}

TEST_F(StoreTest, TheMergedHistoryOfOneDeviceAsRecords) {
    Store s = open();
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 6) + test::flags(test::kRateAlarm);
    s.add("a.dmp", device_dump(p), 0);
    s.add("b.dmp", device_dump(p + counts(2, 400)), 0);
    const MergedHistory h = s.load({});
    EXPECT_EQ(h.device, "23456");
    EXPECT_EQ(h.dumps, 2u);
    EXPECT_EQ(h.stopped_dumps, 0u);
    ASSERT_EQ(h.records.intervals.size(), 8u);
    EXPECT_EQ(h.records.intervals[7].end, kStart + 4800);
    EXPECT_EQ(h.records.intervals[7].pulses, 401u);
    EXPECT_GE(h.records.intervals[0].rate, 0.0f);
    ASSERT_EQ(h.records.events.size(), 3u);
    EXPECT_EQ(h.records.events[2].kind, EventKind::kDoseRateAlarm);
    EXPECT_EQ(h.records.events[2].time, kStart + 3600);
    EXPECT_STREQ(h.records.device.firmware.text, "7.10Cb03");
    EXPECT_EQ(h.records.status, 0);
    EXPECT_EQ(h.records.message, "");
    // A dump that stopped gives the history its status and a message.
    s.add("stopped.dmp", device_dump(p + Bytes{0xF0, 0x00}), 0);  // F0: a bad code
    const MergedHistory with_stop = s.load({});
    EXPECT_EQ(with_stop.stopped_dumps, 1u);
    EXPECT_EQ(with_stop.records.status, 1);
    EXPECT_EQ(with_stop.records.message, "1 of 3 dumps did not decode to the end (mvprot history dumps lists them)");
    s.add("c.dmp", device_dump(p, "777"), 0);
    EXPECT_THROW(s.load({}), Error) << "two devices: the caller must choose";
    Selection one;
    one.device = "777";
    EXPECT_EQ(s.load(one).records.intervals.size(), 6u);
}

// The bytes and the names of the files in the folder, to show that a
// refused file is left exactly as it was, with nothing beside it.
std::string folder_state(const std::string& dir) {
    std::string state;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        state += e.path().filename().string();
        if (e.is_regular_file())
            state += " " + std::to_string(std::hash<std::string>{}(test::read_file(e.path().string())));
        state += "; ";
    }
    return state;
}

void make_sqlite(const std::string& path, const char* sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

TEST_F(StoreTest, FilesThatAreNoHistoryAreRefusedAndLeftAsTheyWere) {
    const struct {
        const char* name;
        Error::Kind kind;
        const char* says;
    } cases[] = {
        {"text", Error::Kind::kNotHistory, "not an SQLite database"},
        {"other", Error::Kind::kNotHistory, "another program"},
        {"newer", Error::Kind::kNewerVersion, "newer"},
        {"short", Error::Kind::kNotHistory, "not an SQLite database"},
        {"damaged", Error::Kind::kNotHistory, "damaged"},
    };
    test::write_file(dir_ / "text", device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)));
    make_sqlite(dir_ / "other",
                "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES ('x')");
    {
        Store::open(dir_ / "newer", OpenMode::kCreate)
            .add("a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)), 0);
        make_sqlite(dir_ / "newer", "PRAGMA user_version = 3");
    }
    test::write_file(dir_ / "short", "SQLite");
    test::write_file(dir_ / "damaged", std::string("SQLite format 3\0", 16) + std::string(4000, '\x7F'));
    for (const auto& c : cases) {
        const std::string before = folder_state(dir_.path());
        for (const OpenMode mode : {OpenMode::kCreate, OpenMode::kExisting}) {
            try {
                Store::open(dir_ / c.name, mode);
                ADD_FAILURE() << c.name << " was opened";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
                EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(dir_ / c.name), std::string::npos) << e.what();
            }
            EXPECT_EQ(folder_state(dir_.path()), before) << c.name;
        }
    }
    // A folder is no file; a missing file is only created by kCreate.
    std::filesystem::create_directory(dir_ / "folder");
    EXPECT_THROW(Store::open(dir_ / "folder", OpenMode::kCreate), Error);
    try {
        Store::open(dir_ / "missing", OpenMode::kExisting);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::kMissing);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(StoreTest, AnEmptyFileBecomesAHistory) {
    // An empty SQLite database of another program stays as it is (see
    // store_place_test.cpp); an empty file holds nothing to keep.
    test::write_file(dir_ / "empty", "");
    {
        Store s = Store::open(dir_ / "empty", OpenMode::kCreate);
        EXPECT_EQ(s.add("a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 4)), 0).intervals.added, 4u);
    }
    // A read-only open of a history changes nothing.
    const std::string before = folder_state(dir_.path());
    { Store::open(dir_ / "empty", OpenMode::kExisting).devices(); }
    EXPECT_EQ(folder_state(dir_.path()), before);
}

}  // namespace
}  // namespace mvprot::history
