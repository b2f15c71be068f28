// The merge by memory: a counter's memory only grows until it is cleared,
// so every download is the start of one memory, and a record is its place
// in its memory. These tests hold the merged history to that: the same
// whatever the order of imports, every record of every memory once, and
// the cases that time keys got wrong (clocks set back, records before a
// memory's first timestamp, offsets, removal, dry runs, no dumps).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>

#include "cli/history/history_page.h"
#include "mvprot/history.h"
#include "sql_query.h"
#include "support/files.h"
#include "support/history_dumps.h"

namespace mvprot::history {
namespace {

using test::Bytes;
using test::operator+;
using test::count;
using test::counts;
using test::device_dump;
using test::flags;
using test::timestamp6;

// A memory as the records of its protocol, each as its bytes: a download
// of it holds a number of them from the start.
struct Memory {
    std::vector<Bytes> records;
    std::size_t first_timestamp = 0;  // the index of its first timestamp

    std::string download(std::size_t n) const {
        Bytes p;
        for (std::size_t i = 0; i < n; ++i) p = p + records[i];
        return device_dump(p);
    }
    std::string whole() const { return download(records.size()); }
};

// A memory of 10-minute intervals from hh:00 on 3 November 2021 (hour may
// be negative: the day before), its pulses from `pulses` on. Before its
// first timestamp: `early` intervals and a dose alarm (times the protocol
// had not shown yet). With set_back, the clock is set back by an hour
// after the sixth interval.
Memory memory(int hour, int n, int pulses, int early = 0, bool set_back = false) {
    Memory m;
    m.records.push_back(test::interval(0x08));
    for (int i = 0; i < early; ++i) m.records.push_back(count(static_cast<std::uint16_t>(pulses + 500 + i)));
    if (early > 0) m.records.push_back(flags(test::kDoseAlarm));
    m.first_timestamp = m.records.size();
    const int day = hour < 0 ? 2 : 3;
    const int h = hour < 0 ? hour + 24 : hour;
    m.records.push_back(timestamp6(2021, 11, day, h, 0, 0));
    for (int i = 0; i < n; ++i) {
        m.records.push_back(count(static_cast<std::uint16_t>(pulses + i)));
        if (set_back && i == 5) m.records.push_back(timestamp6(2021, 11, day, h, 0, 0));
        if (i % 7 == 3) m.records.push_back(flags(test::kRateAlarm));
    }
    return m;
}

class MemoryMerge : public ::testing::Test {
protected:
    std::string db(const std::string& name = "history.db") const { return dir_ / name; }

    // The store's whole export (intervals and events, NDJSON) as text.
    static std::string exported(Store& s, formats::Rows rows = formats::Rows::kBoth) {
        formats::StringSink out;
        formats::ExportWriter w(out, formats::Format::kNdjson, rows);
        s.export_rows({}, w);
        EXPECT_TRUE(w.finish());
        return out.text;
    }

    // A new store of the downloads in this order, and its export.
    std::string export_of(const std::vector<std::string>& downloads, const std::vector<std::size_t>& order,
                          const std::string& name) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db(name) + suffix);
        Store s = Store::open(db(name), OpenMode::kCreate);
        for (const std::size_t k : order) s.add("d" + std::to_string(k) + ".dmp", downloads[k], std::nullopt);
        return exported(s);
    }

    static std::size_t lines(const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    test::TempDir dir_;
};

// The records of the memories, whole: what the merged history must hold.
std::size_t record_count(const std::vector<Memory>& memories) {
    std::size_t n = 0;
    for (const Memory& m : memories) {
        const Records& r = read_records(m.whole().c_str());
        n += r.intervals.size() + r.events.size();
    }
    return n;
}

TEST_F(MemoryMerge, TheClockSetBackAcrossAClearKeepsEveryInterval) {
    // The second memory starts two hours before the first one's end: 12 of
    // its intervals end at times the first memory holds too.
    const Memory first = memory(7, 30, 100);
    const Memory second = memory(10, 30, 300);
    const std::vector<std::string> downloads = {first.download(20), first.whole(), second.download(15), second.whole()};
    const std::string forward = export_of(downloads, {0, 1, 2, 3}, "forward.db");
    EXPECT_EQ(forward, export_of(downloads, {3, 2, 1, 0}, "backward.db"));
    EXPECT_EQ(forward, export_of(downloads, {2, 0, 3, 1}, "mixed.db"));
    Store s = Store::open(db("forward.db"), OpenMode::kExisting);
    formats::StringSink csv;
    formats::ExportWriter w(csv, formats::Format::kCsv, formats::Rows::kIntervals);
    s.export_rows({}, w);
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(lines(csv.text), 1u + 60u);  // the header and every interval of both memories
    EXPECT_EQ(lines(forward), record_count({first, second}));
    EXPECT_EQ(s.dumps().at(2).memory, s.dumps().at(3).memory);
    EXPECT_NE(s.dumps().at(0).memory, s.dumps().at(2).memory);
}

TEST_F(MemoryMerge, AClockSetBackInsideAMemoryMergesTheSameInEveryOrder) {
    // Downloads that end before, at and after the repeated times.
    const Memory m = memory(7, 14, 100, 0, true);
    const std::vector<std::string> downloads = {m.download(6), m.download(12), m.whole()};
    const std::string one = export_of(downloads, {0, 1, 2}, "a.db");
    EXPECT_EQ(one, export_of(downloads, {2, 1, 0}, "b.db"));
    EXPECT_EQ(one, export_of(downloads, {1, 2, 0}, "c.db"));
    EXPECT_EQ(lines(one), record_count({m}));
    EXPECT_EQ(test::sql_query(db("a.db"), "SELECT sum(pulses) FROM interval"), std::to_string(14 * 100 + 13 * 14 / 2));
}

TEST_F(MemoryMerge, RecordsBeforeTheFirstTimestampBelongToTheirMemory) {
    // Two memories, each with intervals and a dose alarm before its first
    // timestamp, at the same stand-in times.
    const Memory a = memory(7, 5, 100, 3);
    const Memory b = memory(12, 5, 100, 3);
    const std::string both = export_of({a.whole(), b.whole()}, {0, 1}, "ab.db");
    EXPECT_EQ(both, export_of({a.whole(), b.whole()}, {1, 0}, "ba.db"));
    EXPECT_EQ(test::sql_query(db("ab.db"), "SELECT count(*) FROM event WHERE kind = 'dose_alarm'"), "2");
    EXPECT_EQ(test::sql_query(db("ab.db"), "SELECT count(*) FROM interval"), "16");
    EXPECT_EQ(lines(both), record_count({a, b}));
}

TEST_F(MemoryMerge, AnyOrderOfRandomDownloadsGivesTheUnionOfTheMemories) {
    std::mt19937 gen(18);
    for (int round = 0; round < 6; ++round) {
        // One to three memories, each cleared before the next began; the
        // later ones often start before the earlier one's end.
        const int count_of_memories = 1 + static_cast<int>(gen() % 3);
        std::vector<Memory> memories;
        std::vector<std::string> downloads;
        int hour = 1;
        for (int k = 0; k < count_of_memories; ++k) {
            const int n = 8 + static_cast<int>(gen() % 20);
            memories.push_back(memory(hour, n, 100 + 50 * k, static_cast<int>(gen() % 3), gen() % 2 == 0));
            hour += static_cast<int>(gen() % 5);
            const Memory& m = memories.back();
            // Downloads from just after the first timestamp up to the whole
            // memory, and one re-download of the same bytes.
            const std::size_t first = m.first_timestamp + 1;
            for (int d = 0; d < 2; ++d) downloads.push_back(m.download(first + gen() % (m.records.size() - first + 1)));
            downloads.push_back(m.whole());
        }
        downloads.push_back(downloads.front());
        std::vector<std::size_t> order(downloads.size());
        std::iota(order.begin(), order.end(), 0);
        const std::string reference = export_of(downloads, order, "reference.db");
        EXPECT_EQ(lines(reference), record_count(memories)) << "round " << round;
        for (int o = 0; o < 5; ++o) {
            std::shuffle(order.begin(), order.end(), gen);
            ASSERT_EQ(export_of(downloads, order, "shuffled.db"), reference) << "round " << round << ", order " << o;
        }
    }
}

TEST_F(MemoryMerge, AHeaderDataErrorIsKeptOncePerMemory) {
    // A serial number below the valid range: a data error of the version
    // line in every download of the counter, no protocol record.
    const Memory m = memory(7, 12, 100);
    test::Sections710 bad;
    bad.serial = "100";
    Bytes part, whole;
    for (std::size_t i = 0; i < m.records.size(); ++i) (i < 8 ? part : whole) = (i < 8 ? part : whole) + m.records[i];
    whole = part + whole;
    const std::vector<std::string> downloads = {test::dump_710(part, bad).text(), test::dump_710(whole, bad).text()};
    const std::string one = export_of(downloads, {0, 1}, "a.db");
    EXPECT_EQ(one, export_of(downloads, {1, 0}, "b.db"));
    EXPECT_EQ(test::sql_query(db("a.db"),
                              "SELECT count(*), min(position) < 0, max(time_utc) IS NULL FROM event "
                              "WHERE kind = 'data_error'"),
              "1|1|1");
    // The first download: the interval change, the timestamp, an alarm and
    // the data error; the second: one alarm more, the four known.
    EXPECT_EQ(test::sql_query(db("a.db"), "SELECT new_events, known_events FROM dump ORDER BY id"), "4|0\n1|4");
}

TEST_F(MemoryMerge, ACutDownloadThenTheFullDownloadOfTheSameMemoryCompletesItWithoutConflicts) {
    const std::string full = memory(7, 40, 100).whole();
    // The transfer stopped inside the listing's last line.
    const std::string cut = full.substr(0, full.size() - 40);
    Store s = Store::open(db(), OpenMode::kCreate);
    const ImportResult a = s.add("cut.dmp", cut, std::nullopt);
    ASSERT_TRUE(a.listing_cut) << a.message;
    EXPECT_GT(a.intervals.added, 0u);
    const ImportResult b = s.add("full.dmp", full, std::nullopt);
    EXPECT_EQ(b.match, MatchKind::kContinues);
    EXPECT_EQ(b.memory, a.memory);
    EXPECT_EQ(b.intervals.conflicting + b.events.conflicting, 0u);
    EXPECT_EQ(b.intervals.known, a.intervals.added);
    EXPECT_TRUE(s.dumps().at(0).cut);
    Store only = Store::open(db("full.db"), OpenMode::kCreate);
    only.add("full.dmp", full, std::nullopt);
    EXPECT_EQ(exported(s), exported(only));
}

TEST_F(MemoryMerge, AForgottenClockOffsetIsMendedWithoutLosingAnything) {
    const Memory m = memory(7, 20, 100);
    Store right = Store::open(db("right.db"), OpenMode::kCreate);
    right.add("a.dmp", m.download(10), 3600);
    right.add("b.dmp", m.whole(), std::nullopt);  // takes the memory's offset
    EXPECT_EQ(right.dumps().at(1).clock_offset, 3600);

    Store s = Store::open(db(), OpenMode::kCreate);
    const ImportResult a = s.add("a.dmp", m.download(10), std::nullopt);
    EXPECT_EQ(a.match, MatchKind::kBegins);
    // The next week's import with the offset contradicts the memory's.
    try {
        s.add("b.dmp", m.whole(), 3600);
        ADD_FAILURE() << "a contradicting offset was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::kOffsetMismatch);
        const std::string what = e.what();
        EXPECT_NE(what.find("b.dmp: the clock offset +01:00 contradicts the offset +00:00 of memory"),
                  std::string::npos)
            << what;
        EXPECT_NE(what.find("mvprot history offset"), std::string::npos) << what;
    }
    EXPECT_EQ(s.dumps().size(), 1u);
    EXPECT_EQ(s.set_offset(a.dump_id, 3600), a.memory);
    const ImportResult b = s.add("b.dmp", m.whole(), 3600);
    EXPECT_EQ(b.match, MatchKind::kContinues);
    EXPECT_EQ(b.memory, a.memory);
    EXPECT_EQ(exported(s), exported(right));
    // Back and forth: the times follow the offset, nothing else changes.
    s.set_offset(b.dump_id, 0);
    s.set_offset(b.dump_id, 3600);
    EXPECT_EQ(exported(s), exported(right));
}

TEST_F(MemoryMerge, RemovedDumpsLeaveWhatTheOthersMake) {
    const Memory m1 = memory(7, 20, 100, 1);
    const Memory m2 = memory(9, 10, 400);
    const std::vector<std::string> all = {m1.download(8), m1.whole(), m2.download(6), m2.whole()};
    Store s = Store::open(db(), OpenMode::kCreate);
    std::vector<std::int64_t> ids;
    for (std::size_t k = 0; k < all.size(); ++k) ids.push_back(s.add("d" + std::to_string(k), all[k], 0).dump_id);
    // Without the whole first memory and the first download of the second.
    s.remove({ids[1], ids[2]});
    Store rest = Store::open(db("rest.db"), OpenMode::kCreate);
    rest.add("d0", all[0], 0);
    rest.add("d3", all[3], 0);
    EXPECT_EQ(exported(s), exported(rest));
    EXPECT_EQ(s.dumps().size(), 2u);
    // A removed dump comes back, with another offset if need be.
    const ImportResult again = s.add("d1", all[1], std::nullopt);
    EXPECT_FALSE(again.already_imported);
    EXPECT_EQ(again.match, MatchKind::kContinues);
    // Unknown ids remove nothing; the last dump of a device takes it along.
    EXPECT_THROW(s.remove({ids[0], 999}), Error);
    EXPECT_EQ(s.dumps().size(), 3u);
    std::vector<std::int64_t> every;
    for (const DumpRow& d : s.dumps()) every.push_back(d.id);
    s.remove(every);
    EXPECT_TRUE(s.devices().empty());
    EXPECT_EQ(test::sql_query(db(),
                              "SELECT (SELECT count(*) FROM memory) + (SELECT count(*) FROM interval) + "
                              "(SELECT count(*) FROM event)"),
              "0");
}

TEST_F(MemoryMerge, ADryRunSaysWhatAnImportWouldDoAndChangesNoByte) {
    const Memory m = memory(7, 20, 100);
    {
        Store s = Store::open(db(), OpenMode::kCreate);
        s.add("a.dmp", m.download(10), 0);
    }
    // A store another program left without its -wal and -shm files.
    const std::string before = test::read_file(db());
    ASSERT_FALSE(std::filesystem::exists(db() + "-wal"));
    ImportResult dry;
    {
        Store s = Store::open(db(), OpenMode::kExisting);
        dry = s.add("b.dmp", m.whole(), std::nullopt, true);
        const ImportResult other = s.add("c.dmp", memory(12, 5, 100).whole(), std::nullopt, true);
        EXPECT_EQ(other.match, MatchKind::kBegins);
        EXPECT_EQ(other.intervals.added, 5u);
    }
    EXPECT_EQ(test::read_file(db()), before);
    EXPECT_FALSE(std::filesystem::exists(db() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(db() + "-shm"));
    Store s = Store::open(db(), OpenMode::kCreate);
    const ImportResult real = s.add("b.dmp", m.whole(), std::nullopt);
    EXPECT_EQ(dry.match, MatchKind::kContinues);
    EXPECT_EQ(dry.memory, real.memory);
    EXPECT_EQ(dry.intervals.added, real.intervals.added);
    EXPECT_EQ(dry.intervals.known, real.intervals.known);
    EXPECT_EQ(dry.events.added, real.events.added);
    EXPECT_EQ(real.intervals.added, 13u);  // 7 of the 20 intervals were in the first download
}

TEST_F(MemoryMerge, InputsThatAreNoDumpAreNotStored) {
    Store s = Store::open(db(), OpenMode::kCreate);
    for (const std::string& input : {std::string(), std::string("hello\r\nworld\r\n"), std::string("\r\n\r\n")}) {
        const ImportResult r = s.add("x", input, std::nullopt);
        EXPECT_TRUE(r.not_a_dump) << input;
    }
    EXPECT_TRUE(s.devices().empty());
    EXPECT_TRUE(s.dumps().empty());
}

TEST_F(MemoryMerge, TheNewestDumpSpeaksForTheDevice) {
    const Bytes p = test::ten_minute_protocol(2021, 11, 3, 7, 5);
    test::Sections710 newer, older;
    newer.date_time = "05.11.2021 08:00:00";
    older.date_time = "04.11.2021 08:00:00";
    Store s = Store::open(db(), OpenMode::kCreate);
    s.add("new.dmp", test::dump_710(p + counts(2, 300), newer).text(), 0);
    s.add("old.dmp", test::dump_710(p, older).text(), 0);  // imported last
    const MergedHistory h = s.load({});
    EXPECT_EQ(std::string(h.records.device.dump_date.view()), "05.11.2021");
    EXPECT_NE(cli::history::history_page(h, "x.db").find("time (UTC, the device's clock)"), std::string::npos);
}

TEST_F(MemoryMerge, ThePageCountsTheStoppedDumpsOfItsRangeAndSaysTrueUtc) {
    Store s = Store::open(db(), OpenMode::kCreate);
    // A memory of November 2021, and one of December whose dump stopped.
    s.add("nov.dmp", device_dump(test::ten_minute_protocol(2021, 11, 3, 7, 5)), std::nullopt);
    s.add("dec.dmp", device_dump(test::ten_minute_protocol(2021, 12, 3, 7, 5) + Bytes{0xF0, 0x00}), std::nullopt);
    EXPECT_EQ(s.load({}).stopped_dumps, 1u);
    Selection november;
    november.to = 1638316800;  // 2021-12-01
    const MergedHistory h = s.load(november);
    EXPECT_EQ(h.stopped_dumps, 0u);
    EXPECT_EQ(h.dumps, 1u);
    EXPECT_EQ(h.records.message, "");
    EXPECT_FALSE(h.clock_offset);
    s.set_offset(1, 3600);
    const MergedHistory shifted = s.load({});
    EXPECT_TRUE(shifted.clock_offset);
    const std::string page = cli::history::history_page(shifted, "x.db");
    EXPECT_NE(page.find(">time (UTC)<"), std::string::npos);
    EXPECT_EQ(page.find("device's clock"), std::string::npos);
}

}  // namespace
}  // namespace mvprot::history
