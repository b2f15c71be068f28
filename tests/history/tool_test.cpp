// The tool's history commands as a user runs them: outputs read back with
// strict readers, the lines and exit statuses, refused files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "mvprot/history.h"
#include "mvprot/records.h"
#include "mvprot/report.h"
#include "sql_query.h"
#include "support/export_readers.h"
#include "support/files.h"
#include "support/history_dumps.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

// Drives the tool through import, dry run, offset change, removal, export, summary and page, and
// checks texts, exit codes and the files left behind. The dumps are built from protocol bytes: a
// longer protocol with the same beginning plays a later download of one counter and overlaps the
// first. Calls share state only through files, so later calls in a test rest on the imports before
// them, down to the dump IDs. Expected values come from counting ten-minute intervals or from a
// second path to the same data, such as a plain `export` of the union.
ToolRun tool(const std::vector<std::string>& args, const std::string& stdin_text = "") {
    return run_tool(MVPROT_TOOL, args, stdin_text);
}

// googletest builds a new fixture for each test, so a test starts with its own folder and no
// store. db() only names the store; the first `history add` creates it.
class HistoryCommand : public ::testing::Test {
protected:
    // The stem of this name returns in the default output names, such as counter.csv, that a later
    // test expects.
    std::string db() const { return dir_ / "counter.db"; }
    // Returns the full path, so that a dump can be written right inside a command's argument list.
    std::string file(const std::string& name, const std::string& bytes) const {
        write_file(dir_ / name, bytes);
        return dir_ / name;
    }
    TempDir dir_;
};

TEST_F(HistoryCommand, AddPrintsALinePerFileAndTheLargestStatus) {
    // Ten intervals, the first ending at 07:10 and the last at 08:40. The interval change and the
    // timestamp ahead of them are the two events counted below.
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 10);
    const std::string a = file("a.dmp", device_dump(p));
    // Begins with all of a's bytes and adds four intervals, so an import after a finds 10 known
    // and 4 new.
    const std::string b = file("b.dmp", device_dump(p + counts(4, 500)));
    // The same ten intervals, then a code the decoder does not accept: what came before the stop
    // is still imported and compared.
    const std::string stopped = file("stopped.dmp", device_dump(p + Bytes{0xF0, 0x00}));
    // Not "nul.dmp": on Windows that name opens the system's NUL device.
    const std::string nul = file("with-nul.dmp", std::string("v\r\n\0", 4));
    const ToolRun r = tool({"history", "add", db(), a, b, a, stopped, nul, dir_ / "missing.dmp"});
    // The stopped dump gives 1, the NUL byte 65 and the missing file 66. The largest is the exit
    // code, and the files that can be imported still are.
    EXPECT_EQ(r.exit_code, 66) << r.err;
    // The totals are the sums of the lines: 10 + 4 + 0 = 14 new intervals and 0 + 10 + 10 = 20
    // known. The second a adds to neither, and the stopped dump counts among the 3 added.
    EXPECT_EQ(r.out, a + ": 10 new intervals, 0 known, 0 conflicting, 2 new events\n" + b +
                         ": 4 new intervals, 10 known, 0 conflicting, 0 new events\n" + a +
                         ": already imported as dump 1 with clock offset +00:00, nothing added (mvprot history "
                         "remove deletes that dump, mvprot history offset changes its clock offset)\n" +
                         stopped +
                         ": 0 new intervals, 10 known, 0 conflicting, 0 new events\n"
                         "3 dumps added (1 stopped with an error), 1 already imported, 1 unreadable, "
                         "1 with a NUL byte; 14 new intervals, 20 known, 0 conflicting, 2 new events\n");
    EXPECT_NE(r.err.find("stopped.dmp: status 1, the decoder stopped: parse_prot: bad 0xF? code: F0"),
              std::string::npos)
        << r.err;
    // Offset 3 is the byte right after "v\r\n". The content was built with its length, 4, because
    // a plain C string would have ended before the NUL.
    EXPECT_NE(r.err.find("with-nul.dmp: NUL byte at offset 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missing.dmp: cannot read"), std::string::npos) << r.err;
    // The NUL byte's line and count are the batch's for the same file.
    const ToolRun batch = tool({"check", "-o", dir_ / "checks", nul, a});
    EXPECT_EQ(batch.exit_code, 65);
    // nul is the first input of the batch, so the first line of its error stream is the one about
    // the NUL byte. It has to occur word for word, line feed included, in what the import wrote.
    EXPECT_NE(r.err.find(batch.err.substr(0, batch.err.find('\n') + 1)), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find(", 1 with a NUL byte\n"), std::string::npos) << batch.err;
    // Without the unreadable ones, the largest status is the stopped dump's.
    EXPECT_EQ(tool({"history", "add", db(), a, stopped}).exit_code, 1);
    EXPECT_EQ(tool({"history", "add", db(), a}).exit_code, 0);

    const ToolRun dumps = tool({"history", "dumps", db()});
    ASSERT_EQ(dumps.exit_code, 0);
    std::vector<std::string> lines;
    // Cuts the table at its line feeds. The last row ends in one too, so the step past it ends the
    // loop.
    for (std::size_t at = 0; at < dumps.out.size();) {
        const std::size_t end = dumps.out.find('\n', at);
        lines.push_back(dumps.out.substr(at, end - at));
        at = end + 1;
    }
    // The header and three dumps: the repeated imports added no row, and the file with the NUL
    // byte and the missing one were not stored.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "id\tfile\tdevice\timported\tstatus\tmessage\tnew_intervals\tmemory\tclock_offset\tcut");
    // The 2 covers the ID "1" and the tab before the path.
    EXPECT_EQ(lines[1].substr(0, 2 + a.size()), "1\t" + a);
    // Status, message and new_intervals are neighbouring columns, so one search checks all three:
    // status 1, the decoder's text and 0 new intervals.
    EXPECT_NE(lines[3].find("\t1\tparse_prot: bad 0xF? code: F0\t0"), std::string::npos) << lines[3];

    const ToolRun devices = tool({"history", "devices", db()});
    // The union has 10 + 4 = 14 intervals. The last ends 13 steps of ten minutes after 07:10, at
    // 09:20. The stopped dump counts among the 3 although it brought nothing new.
    EXPECT_EQ(devices.out,
              "serial\tfirmware\tfirst_interval_end\tlast_interval_end\tintervals\tdumps\n"
              "23456\t7.10Cb03\t2021-11-03T07:10:00Z\t2021-11-03T09:20:00Z\t14\t3\n");
    // One of a kind: "1 dump", "1 new interval", "1 new event": a new memory
    // of one interval (after its interval change and timestamp), then a
    // later download of it with one alarm more.
    const Bytes one_protocol = ten_minute_protocol(2021, 12, 1, 7, 1);
    // A day in December continues nothing stored so far, so its interval and both its events are
    // new.
    const std::string one = file("one.dmp", device_dump(one_protocol));
    const ToolRun single = tool({"history", "add", db(), one});
    EXPECT_EQ(single.out, one +
                              ": 1 new interval, 0 known, 0 conflicting, 2 new events\n"
                              "1 dump added (0 stopped with an error), 0 already imported, 0 unreadable; "
                              "1 new interval, 0 known, 0 conflicting, 2 new events\n")
        << single.err;
    // The same protocol with an alarm appended: the interval is known and only the alarm is new,
    // which gives the singular for events alone.
    const std::string alarm = file("alarm.dmp", device_dump(one_protocol + test::flags(test::kRateAlarm)));
    EXPECT_EQ(tool({"history", "add", db(), alarm}).out,
              alarm +
                  ": 0 new intervals, 1 known, 0 conflicting, 1 new event\n"
                  "1 dump added (0 stopped with an error), 0 already imported, 0 unreadable; "
                  "0 new intervals, 1 known, 0 conflicting, 1 new event\n");
}

TEST_F(HistoryCommand, DryRunOffsetRemoveAndRebuild) {
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 10);
    const std::string a = file("a.dmp", device_dump(p));
    const std::string b = file("b.dmp", device_dump(p + counts(4, 500)));
    ASSERT_EQ(tool({"history", "add", db(), a}).exit_code, 0);
    // The store's bytes before the dry run, for the comparison after it.
    const std::string stored = read_file(db());

    // A dry run prints the import's line and the memory; the store stays.
    const ToolRun dry = tool({"history", "add", "--dry-run", db(), b, a});
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    // b continues a's protocol and would therefore join memory 1. The sums use the words of a real
    // import, with only the opening "dry run, nothing stored" to tell them apart.
    EXPECT_EQ(
        dry.out,
        b + ": 4 new intervals, 10 known, 0 conflicting, 0 new events; would continue memory 1\n" + a +
            ": already imported as dump 1 with clock offset +00:00, nothing added (mvprot history remove deletes that "
            "dump, mvprot history offset changes its clock offset)\n"
            "dry run, nothing stored: 1 dump added (0 stopped with an error), 1 already imported, "
            "0 unreadable; 4 new intervals, 10 known, 0 conflicting, 0 new events\n");
    // Compared byte for byte, so even a write that changes no exported row would show.
    EXPECT_EQ(read_file(db()), stored);
    // A dry run needs a store to compare with and must not create one, unlike a real import, which
    // does.
    EXPECT_EQ(tool({"history", "add", "--dry-run", dir_ / "none.db", a}).exit_code, 66);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.db"));

    // An offset that contradicts the memory's is refused, naming the way out.
    const ToolRun refused = tool({"history", "add", "--clock-offset", "+01:00", db(), b});
    // b continues memory 1, whose times were derived with +00:00; one memory has a single offset,
    // so the dump is refused rather than stored with another.
    EXPECT_EQ(refused.exit_code, 65);
    EXPECT_NE(refused.err.find("b.dmp: the clock offset +01:00 contradicts the offset +00:00 of memory 1"),
              std::string::npos)
        << refused.err;
    // The hint is a complete command with this store, the dump's ID and the offset just asked for.
    EXPECT_NE(refused.err.find("mvprot history offset " + db() + " 1 +01:00"), std::string::npos) << refused.err;
    EXPECT_NE(refused.out.find("1 refused for their clock offset"), std::string::npos) << refused.out;
    // The ID given is a dump's, but the change applies to the whole memory that dump belongs to.
    const ToolRun offset = tool({"history", "offset", db(), "1", "-01:00"});
    EXPECT_EQ(offset.exit_code, 0) << offset.err;
    EXPECT_EQ(offset.out, "memory 1 (of dump 1): clock offset -01:00, its times derived anew\n");
    // The import refused above passes now that the offsets agree. The refusal used up no ID, so b
    // becomes dump 2, the one removed below.
    EXPECT_EQ(tool({"history", "add", "--clock-offset", "-01:00", db(), b}).exit_code, 0);
    // The first interval ends at 07:10 by the clock: 08:10 UTC.
    EXPECT_NE(tool({"history", "export", db()}).out.find(",2021-11-03T08:10:00Z,"), std::string::npos);

    // Undo: the store exports what the remaining dump makes.
    const ToolRun removed = tool({"history", "remove", db(), "2"});
    EXPECT_EQ(removed.exit_code, 0) << removed.err;
    EXPECT_EQ(removed.out, "dump 2 removed\n");
    const std::string only_a = file("only_a.db", "");
    // Only the path was wanted: the empty file goes away so that the import starts from no store
    // at all.
    std::filesystem::remove(only_a);
    // The reference store: a alone, imported with -01:00 from the start. The other store reached
    // that offset by a later change, and both must export the same.
    tool({"history", "add", "--clock-offset", "-01:00", only_a, a});
    // After the removal, b's four intervals must be gone while the ten it shared with a stay.
    EXPECT_EQ(tool({"history", "export", db(), "--events", "--format", "ndjson"}).out,
              tool({"history", "export", only_a, "--events", "--format", "ndjson"}).out);
    EXPECT_EQ(tool({"history", "rebuild", db()}).exit_code, 0);
    // A rebuild must not change what is exported, so the same reference store serves again.
    EXPECT_EQ(tool({"history", "export", db()}).out, tool({"history", "export", only_a}).out);

    // Faults: a bad id, an unknown dump, a store that is not there.
    EXPECT_EQ(tool({"history", "remove", db(), "x"}).exit_code, 64);
    // 9 is a well-formed ID that no dump has, hence 66, where "x" above is a fault of usage, 64.
    EXPECT_EQ(tool({"history", "remove", db(), "9"}).exit_code, 66);
    // An offset needs its sign: "01:00" is refused, not read as +01:00.
    EXPECT_EQ(tool({"history", "offset", db(), "1", "01:00"}).exit_code, 64);
    EXPECT_EQ(tool({"history", "offset", db(), "1"}).exit_code, 64);
    // Only an import may create a store; a rebuild of a missing one fails and leaves no file.
    EXPECT_EQ(tool({"history", "rebuild", dir_ / "none.db"}).exit_code, 66);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.db"));
}

TEST_F(HistoryCommand, InputsThatAreNoDumpAreNamedAndCountedApart) {
    const std::string text = file("notes.txt", "shopping list\n");
    // Standard input is empty here, so each "-" reads as an empty file. With /dev/null and the
    // text file that makes the 4 counted below.
    const ToolRun r = tool({"history", "add", db(), "/dev/null", text, "-", "-"});
    EXPECT_EQ(r.exit_code, 65) << r.err;
    EXPECT_NE(r.err.find("/dev/null: not a dump (no version line): not imported"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("notes.txt: not a dump"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("0 dumps added (0 stopped with an error), 0 already imported, 0 unreadable, 4 not a dump;"),
              std::string::npos)
        << r.out;
    // The store exists although nothing was imported, and lists as a header without rows.
    EXPECT_EQ(tool({"history", "devices", db()}).out,
              "serial\tfirmware\tfirst_interval_end\tlast_interval_end\tintervals\tdumps\n");
}

TEST_F(HistoryCommand, ExportOfTheMergedHistoryBySelection) {
    const Bytes p = ten_minute_protocol(2021, 11, 3, 22, 12);  // 22:10 to 00:00
    // The same protocol under two serials: equal times on different devices must not be merged.
    tool({"history", "add", db(), file("a.dmp", device_dump(p)), file("b.dmp", device_dump(p, "777"))});
    // A date alone as --to takes in the whole day: intervals ending by midnight.
    const ToolRun day =
        tool({"history", "export", db(), "--device", "23456", "--from", "2021-11-03", "--to", "2021-11-03"});
    ASSERT_EQ(day.exit_code, 0) << day.err;
    const CsvTable t = csv_of(day.out);
    // The header and twelve intervals of the one device; the other's twelve are left out.
    ASSERT_EQ(t.size(), 13u);
    // Row 12 is the last, and it ends exactly at midnight: an interval counts for the day in which
    // it lies, not for the date of its end.
    EXPECT_EQ(t[12][2], "2021-11-04T00:00:00Z");
    const ToolRun late = tool({"history", "export", db(), "--from", "2021-11-03T23:30Z", "--format=ndjson"});
    const std::vector<JsonValue> lines = ndjson_of(late.out);
    // The interval that ends at 23:30 lies before --from and is left out, which leaves three for
    // each of two devices.
    ASSERT_EQ(lines.size(), 6u);  // 23:40, 23:50, 00:00 of both devices, in time order
    // Both devices have an interval ending at 23:40, so the first two lines share a time and
    // differ in the device.
    EXPECT_EQ(lines[0]["device"].text, "23456");
    EXPECT_EQ(lines[1]["device"].text, "777");
    EXPECT_EQ(lines[5]["end"].text, "2021-11-04T00:00:00Z");

    const struct {
        std::vector<std::string> args;
        int exit_code;
        // 64 stands for a command that is wrong in itself or leaves the device open, 66 for a
        // device, dump or store that is not there.
        const char* says;
    } faults[] = {
        {{"history", "export", db(), "--device", "999"}, 66, "no device \"999\""},
        {{"history", "export", db(), "--from", "yesterday"}, 64, "--from needs a UTC time"},
        {{"history", "export", db(), "--from", "2021-11-04", "--to", "2021-11-02"}, 64, "--from lies after --to"},
        {{"history", "export", dir_ / "none.db"}, 66, "no such history database"},
        {{"history", "summary", db()},
         64,
         ": the history holds 2 devices, \"23456\", \"777\": choose one with --device\n"},
        {{"history", "html", db()},
         64,
         ": the history holds 2 devices, \"23456\", \"777\": choose one with --device\n"},
        {{"history", "dump", db(), "7"}, 66, "no dump with the ID 7"},
        {{"history", "dump", db(), "x"}, 64, "is a number"},
        {{"history", "frobnicate", db()}, 64, "unknown history subcommand"},
        {{"history", "add", db()}, 64, "needs the dump files"},
    };
    for (const auto& f : faults) {
        const ToolRun r = tool(f.args);
        EXPECT_EQ(r.exit_code, f.exit_code) << f.args[1] << " " << r.err;
        EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
    }
    // The failed export above must not have created the store it was asked to read.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none.db"));
}

// Daily exports take every interval and every event once: the interval
// that ends at midnight is the day's, the event at midnight the next day's.
TEST_F(HistoryCommand, ADateAloneAsToEndsAtTheDaysLastSecond) {
    // The first dump ends at midnight and the second begins there, so the boundary between the two
    // days has an interval before it and an event on it.
    tool({"history", "add", db(), file("a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 22, 12))),
          file("b.dmp", device_dump(ten_minute_protocol(2021, 11, 4, 0, 3)))});
    // Gives the rows without the header, so that sizes are counts and front() and back() are data.
    const auto rows = [&](const char* from, const char* to, bool events) {
        std::vector<std::string> args = {"history", "export", db(), "--from", from, "--to", to};
        if (events) args.emplace_back("--events");
        const ToolRun r = tool(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        CsvTable t = csv_of(r.out);
        // An empty output has no header to drop; the size checks of the callers then report it.
        if (!t.empty()) t.erase(t.begin());
        return t;
    };
    const CsvTable day3 = rows("2021-11-03", "2021-11-03", false), day4 = rows("2021-11-04", "2021-11-04", false);
    // 22:10 to 00:00 in steps of ten minutes is twelve intervals, and the one ending at midnight
    // is the last of them.
    ASSERT_EQ(day3.size(), 12u);
    EXPECT_EQ(day3.back()[2], "2021-11-04T00:00:00Z");
    ASSERT_EQ(day4.size(), 3u);
    // The interval ending at midnight is not repeated here: the day starts with the one from 00:00
    // to 00:10.
    EXPECT_EQ(day4.front()[2], "2021-11-04T00:10:00Z");
    const CsvTable events3 = rows("2021-11-03", "2021-11-03", true), events4 = rows("2021-11-04", "2021-11-04", true);
    // Times in this form sort as text in time order, and "2021-11-04T00:00:00Z" is greater than
    // its own beginning "2021-11-04", so an event at midnight would fail here.
    for (const auto& e : events3) EXPECT_LT(e[1], "2021-11-04") << e[1] << " " << e[2];
    ASSERT_FALSE(events4.empty());
    EXPECT_EQ(events4.front()[1], "2021-11-04T00:00:00Z");
    // The two days together have as many events as the range over both, so none is lost or
    // exported twice at the boundary.
    EXPECT_EQ(events3.size() + events4.size(), rows("2021-11-03", "2021-11-04", true).size());
    // A time of day as --to stays the very second given.
    const CsvTable upto = rows("2021-11-03", "2021-11-04T00:00:00Z", true);
    // With the time written out, the event at midnight is included, while the date 2021-11-03
    // alone stopped one second before it.
    EXPECT_EQ(upto.back()[1], "2021-11-04T00:00:00Z");

    // --from after --to, for every command that takes them; the same day
    // as both ends is a day.
    for (const std::string command : {"export", "summary", "html"})
        for (const auto& [from, to] :
             {std::pair{"2021-11-04", "2021-11-03"}, std::pair{"2021-11-04T00:00:01Z", "2021-11-04T00:00"}}) {
            // The second pair differs by one second and leaves out the seconds and the Z of --to,
            // so the comparison must be made on times, not on the texts.
            std::vector<std::string> args = {"history", command, db(), "--from", from, "--to", to};
            const ToolRun r = tool(args);
            EXPECT_EQ(r.exit_code, 64) << command << " " << from << " " << to;
            EXPECT_NE(r.err.find("--from lies after --to"), std::string::npos) << r.err;
        }
    EXPECT_EQ(tool({"history", "summary", db(), "--from", "2021-11-04", "--to", "2021-11-04"}).exit_code, 0);
}

// A file of carriage returns alone is no dump text: its own line and count,
// not a NUL byte's, and the store stays without it.
TEST_F(HistoryCommand, AFloodOfCarriageReturnsIsNoDumpText) {
    // 16 MiB, far beyond the 305655 carriage returns that are accepted, so reading must stop early
    // and not at the end of the file.
    const std::string crs = file("crs.dmp", std::string(16 << 20, '\r'));
    const std::string a = file("a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 2)));
    for (const bool from_stdin : {false, true}) {
        // Each round needs an empty store; otherwise a would be "already imported" in the second
        // and the count of 1 added would fail.
        std::filesystem::remove(db());
        const ToolRun r = from_stdin ? run_tool(MVPROT_TOOL, {"history", "add", db(), "-", a},
                                                ToolStreams::from_pipe(std::string(16 << 20, '\r')))
                                     : tool({"history", "add", db(), crs, a});
        EXPECT_EQ(r.exit_code, 65) << r.err;
        // The search starts at the colon because the name before it differs between the file and
        // standard input. Offset 305656 is one past the limit: reading stops at the first byte too
        // many.
        EXPECT_NE(r.err.find(": more than 305655 carriage returns without a line feed (read up to offset 305656): "
                             "not a dump text\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("NUL"), std::string::npos) << r.err;
        // a follows the refused input and is still imported, so one bad file does not end the run.
        EXPECT_NE(r.out.find("1 dump added (0 stopped with an error), 0 already imported, 0 unreadable, 1 with too "
                             "many carriage returns;"),
                  std::string::npos)
            << r.out;
    }
}

// The C0 and C1 controls of a line for a person, as UTF-8 or as a byte of
// no UTF-8 sequence; "" when there is none.
std::string controls_in(const std::string& text) {
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // char may be signed, and a byte such as 0x9B would then be negative and pass the
        // comparisons below wrongly.
        const auto b = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are written in UTF-8 as C2 followed by 80 to 9F, so C2 9B is found here
        // while C2 A0 is not.
        const bool c1_utf8 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        // A byte from 80 to 9F on its own counts too, unless a lead byte stands before it: the 80
        // in E2 80 BA belongs to a character, the 9B in "x\x9B" does not.
        const bool c1_byte = b >= 0x80 && b < 0xA0 && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0xC2);
        // Line feed and tab are left out because they structure the tool's own lines and tables.
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F || c1_utf8 || c1_byte)
            found += "offset " + std::to_string(i) + " ";
    }
    // The offsets go into the failure message, which makes the place visible without printing the
    // control itself.
    return found;
}

// A serial number made to attack a terminal and a spreadsheet: ESC, BEL,
// an OSC title sequence, the byte 0x81 (U+0081 once read as text), and a
// formula.
TEST_F(HistoryCommand, ASerialMadeToAttackReachesNoTerminalAndNoSpreadsheetRaw) {
    const std::string serial = "=HYPERLINK(\x1B]0;pwned\x07\x81\x9D\x7F)";
    const std::string dump = file("a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 3), serial));
    ASSERT_EQ(tool({"history", "add", db(), dump}).exit_code, 0);
    // The last command asks for a device that does not exist, so its argument comes back in the
    // error message: text from the command line has to be cleared of controls as well as text from
    // a dump.
    const std::vector<std::vector<std::string>> for_a_person = {
        {"summary", dump},
        {"history", "summary", db()},
        {"history", "devices", db()},
        {"history", "dumps", db()},
        {"history", "export", db(), "--device", "\x1B]0;x\x07\xC2\x9B\x9B"},
    };
    for (const auto& args : for_a_person) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const ToolRun r = tool(args);
        EXPECT_EQ(controls_in(r.out), "") << r.out;
        EXPECT_EQ(controls_in(r.err), "") << r.err;
#if defined(_WIN32)
        // A Windows command line is UTF-16: the argument, no valid UTF-8 for
        // its last byte, reaches the tool with U+FFFD for that byte.
        const std::string device_shown = "\"?]0;x??\xEF\xBF\xBD\"";
#else
        // The final 9B has no lead byte, so the argument is no valid UTF-8 and its bytes are read
        // one by one as Windows-1252: C2 becomes C3 82 and each 9B becomes E2 80 BA. ESC and BEL
        // turn into question marks.
        const std::string device_shown = "\"?]0;x?\xC3\x82\xE2\x80\xBA\xE2\x80\xBA\"";
#endif
        // Only the export with --device has five arguments. In the serial, ESC gives the first
        // question mark, and BEL, 81, 9D and DEL give the four before the bracket.
        const std::string shown = args.size() == 5 ? device_shown : "=HYPERLINK(?]0;pwned" + std::string(4, '?') + ")";
        // The tables go to standard output and the unknown device to the error stream, so both are
        // searched.
        EXPECT_NE((r.out + r.err).find(shown), std::string::npos) << r.out << r.err;
    }
    // CSV cells get the leading quote; NDJSON and JSON keep the text, escaped
    // as JSON escapes it.
    const std::string as_text = "=HYPERLINK(\x1B]0;pwned\x07\xC2\x81\xC2\x9D\x7F)";
    // The first element spells out its type, from which the list's element type is deduced; the
    // braces after it could not give one.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", dump},
                                                 {"export", dump, "--events"},
                                                 {"history", "export", db()},
                                                 {"history", "export", db(), "--events"}}) {
        const ToolRun r = tool(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const CsvTable t = csv_of(r.out);
        // At least one row below the header, or the loop over the rows would check nothing.
        ASSERT_GE(t.size(), 2u) << r.out;
        // A cell starting with "=" would be taken as a formula; the quote before it makes a
        // spreadsheet treat it as text. The controls stay, since this output is data and not a
        // line for a person.
        for (std::size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i][0], "'" + as_text);
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", dump, "--format", "ndjson"},
                                                 {"history", "export", db(), "--format", "ndjson"}}) {
        const ToolRun r = tool(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<JsonValue> lines = ndjson_of(r.out);
        ASSERT_FALSE(lines.empty());
        // No quote here: a reader of JSON must get the device's text back unchanged.
        for (const JsonValue& v : lines) EXPECT_EQ(v["device"].text, as_text);
    }
}

TEST_F(HistoryCommand, AnInputBeyondTheDecodersLimitsIsKeptUpToTheByteThatDecided) {
    // A line of 200 characters: the byte after its 123rd decides status 3;
    // what follows is never read, however long the file.
    const std::string head = "v\r\n" + std::string(200, 'A');
    const std::string path = file("long.dmp", head + "\r\n" + std::string(1 << 20, 'B'));
    // /dev/zero never ends, so this returns only because reading stops at the first NUL byte.
    const ToolRun r = tool({"history", "add", db(), path, "/dev/zero"});
    // The largest status again: 65 for the NUL byte outweighs the 3 of the long line.
    EXPECT_EQ(r.exit_code, 65) << r.err;  // /dev/zero: a NUL byte at offset 0
    EXPECT_NE(r.err.find("/dev/zero: NUL byte at offset 0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("long.dmp: status 3"), std::string::npos) << r.err;
    // What is kept is the 3 bytes of "v\r\n" and kMaxLineChars + 2 characters of the long line,
    // the last of them being the byte that decided.
    EXPECT_EQ(tool({"history", "dump", db(), "1"}).out, head.substr(0, 3 + kMaxLineChars + 2));
}

TEST_F(HistoryCommand, DumpGivesTheImportedBytesBack) {
    // The byte order mark in front is no part of the dump's text, so it would be missing if the
    // store kept the decoded text and not the bytes.
    const std::string d = "\xEF\xBB\xBF" + read_file(sample_path("fw650.dmp"));
    tool({"history", "add", db(), file("x.dmp", d)});
    const ToolRun r = tool({"history", "dump", db(), "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, d);
    // The same bytes must come out through a file as through standard output.
    ASSERT_EQ(tool({"history", "dump", db(), "1", "-o", dir_ / "again.dmp"}).exit_code, 0);
    EXPECT_EQ(read_file(dir_ / "again.dmp"), d);
}

TEST_F(HistoryCommand, RefusedDatabaseFilesAreLeftAsTheyWere) {
    const std::string text = file("notes.txt", "not a database\n");
    const std::string dump = file("x.dmp", read_file(sample_path("demo.dmp")));
    for (const std::string sub : {"add", "devices", "export"}) {
        std::vector<std::string> args = {"history", sub, text};
        // Only `add` takes dump files after the store; the others would refuse the extra argument
        // before looking at the database.
        if (sub == "add") args.push_back(dump);
        const ToolRun r = tool(args);
        EXPECT_EQ(r.exit_code, 65) << sub << r.err;
        EXPECT_NE(r.err.find("not an SQLite database"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(text), "not a database\n");
    }
    // Just notes.txt and x.dmp: opening the refused file must leave no journal or other SQLite
    // file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(HistoryCommand, SummaryAndPageOfTheMergedHistory) {
    // The alarm comes after the six intervals and before b's three further ones, so both dumps
    // contain it.
    const Bytes p = ten_minute_protocol(2021, 11, 3, 7, 6) + flags(kRateAlarm);
    tool({"history", "add", db(), file("a.dmp", device_dump(p)), file("b.dmp", device_dump(p + counts(3, 400)))});
    const ToolRun s = tool({"history", "summary", db(), "--json"});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    JsonValue v;
    std::string error;
    ASSERT_TRUE(parse_json(s.out, &v, &error)) << error;
    // 6 + 3 intervals, the last ending at 08:30; adding up the dumps instead of merging them would
    // give 15.
    EXPECT_EQ(v["intervals"].number, 9);
    // The alarm is in both dumps and must be counted once.
    EXPECT_EQ(v["events"]["dose_rate_alarms"].number, 1);
    EXPECT_EQ(v["last_interval_end"].text, "2021-11-03T08:30:00Z");
    const ToolRun html = tool({"history", "html", db(), "-o", dir_ / "page.html"});
    ASSERT_EQ(html.exit_code, 0) << html.err;
    const std::string page = read_file(dir_ / "page.html");
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("2 dumps"), std::string::npos);
}

TEST_F(HistoryCommand, OutputsIntoAFolderThatIsNotThereYetMakeIt) {
    const std::string a = file("a.dmp", device_dump(ten_minute_protocol(2021, 11, 3, 7, 6)));
    ASSERT_EQ(tool({"history", "add", db(), a}).exit_code, 0);
    const struct {
        std::vector<std::string> args;
        const char* name;  // of the output in the folder
    } cases[] = {
        {{"history", "export", db()}, "counter.csv"},
        {{"history", "export", db(), "--format", "ndjson"}, "counter.ndjson"},
        {{"history", "html", db()}, "counter.html"},
        {{"history", "dump", db(), "1"}, "dump1.dmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slash at the end marks a folder, and "new" does not exist at first either, so two
        // levels have to be made.
        const std::string folder = dir_ / ("new/" + std::string(c.name) + "-folder/");
        // A copy, because the arguments without -o are run again below.
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", folder});
        const ToolRun r = tool(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Without -o the same command writes to standard output, and the file must hold exactly
        // that.
        EXPECT_EQ(read_file(folder + c.name), tool(c.args).out);
    }
}

}  // namespace
}  // namespace mvprot::test

namespace mvprot::test {
namespace {

// The merged history by period and as line protocol: two overlapping dumps
// of one counter give the periods and lines of their union, each interval
// once, and --from/--to select as for the rows.
TEST(HistoryExportPeriods, TheUnionOfOverlappingDumpsByDayAndAsLines) {
    // Each merged result is compared with a plain export of one dump that holds the whole union,
    // so the expected numbers need not be written out.
    TempDir dir;
    const Bytes p = ten_minute_protocol(2021, 11, 3, 22, 12);  // 22:10 to 00:00 and on, across midnight
    write_file(dir / "a.dmp", device_dump(p));
    write_file(dir / "b.dmp", device_dump(p + counts(6, 300)));
    // The same bytes as b.dmp: since b continues a, it already is the union, and a's intervals
    // must change nothing.
    write_file(dir / "union.dmp", device_dump(p + counts(6, 300)));
    const std::string db = dir / "h.db";
    ASSERT_EQ(run_tool(MVPROT_TOOL, {"history", "add", db, dir / "a.dmp", dir / "b.dmp"}).exit_code, 0);
    for (const char* by : {"hour", "day", "week", "month"}) {
        const ToolRun merged = run_tool(MVPROT_TOOL, {"history", "export", db, "--by", by});
        const ToolRun one = run_tool(MVPROT_TOOL, {"export", "--by", by, dir / "union.dmp"});
        ASSERT_EQ(merged.exit_code, 0) << merged.err;
        // If the twelve shared intervals were counted twice, the sums of the periods would differ
        // here.
        EXPECT_EQ(merged.out, one.out) << by;
        // The first line feed is not the last character, so rows follow the header; two empty
        // tables would also be equal.
        EXPECT_NE(merged.out.find('\n'), merged.out.size() - 1) << "a header and rows";
    }
    const ToolRun day = run_tool(MVPROT_TOOL, {"history", "export", db, "--by", "day", "--from", "2021-11-04"});
    const CsvTable t = csv_of(day.out);
    // The header and one day: the interval ending at midnight belongs to the 3rd and brings no row
    // for that day.
    ASSERT_EQ(t.size(), 2u) << day.out;
    EXPECT_EQ(t[1][1], "2021-11-04T00:00:00Z");
    EXPECT_EQ(t[1][3], "6");  // the six intervals after midnight, wholly in the range
    const ToolRun lines = run_tool(MVPROT_TOOL, {"history", "export", db, "--format", "influx"});
    const ToolRun one = run_tool(MVPROT_TOOL, {"export", "--format", "influx", dir / "union.dmp"});
    // The history writes the timed events in time order, the dump in protocol
    // order: the same lines either way.
    auto sorted_lines = [](const std::string& text) {
        std::vector<std::string> v;
        // Ends when no further line feed is found.
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            v.push_back(text.substr(at, end - at));
        std::sort(v.begin(), v.end());
        return v;
    };
    // Sorting keeps duplicates, so a line written twice by one side would still show as a
    // difference.
    EXPECT_EQ(sorted_lines(lines.out), sorted_lines(one.out));
    // An unknown period is a fault of usage, not replaced by a default.
    EXPECT_EQ(run_tool(MVPROT_TOOL, {"history", "export", db, "--by", "fortnight"}).exit_code, 64);
}

}  // namespace
}  // namespace mvprot::test
