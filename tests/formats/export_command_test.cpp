// mvprot export as a user runs it: every sample read back as its records by
// strict CSV and JSON readers, the clock offset, standard input and output
// files, a dump that stopped, refused inputs and usage errors. The command
// needs no history store: these run in every build, the Windows build too.
#include <gtest/gtest.h>

#include <cmath>

#include "mvprot/formats.h"
#include "mvprot/records.h"
#include "support/export_readers.h"
#include "support/files.h"
#include "support/history_dumps.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

// Runs the built tool through one helper, which passes the arguments and standard input and hands
// back the exit code, standard output and standard error that the tests judge. The expected values
// come from two places: the sample test decodes the same dump in-process with read_records and
// compares field by field, while the others use fixed times, codes and message fragments. Output
// is parsed by the support readers before it is compared, except where two runs must give
// identical bytes. Files the tests write go into a TempDir, and the samples are only read.
ToolRun tool(const std::vector<std::string>& args, const std::string& stdin_text = "") {
    return run_tool(MVPROT_TOOL, args, stdin_text);
}

TEST(ExportCommand, EverySampleAsCsvAndNdjsonReadsBackAsItsRecords) {
    for (const char* name : {"demo.dmp", "fw550.dmp", "fw650.dmp"}) {
        const std::string path = sample_path(name);
        const std::string dump = read_file(path);
        const Records& r = read_records(dump.c_str());
        const std::vector<Interval> intervals = r.intervals;
        const std::vector<Event> events = r.events;

        const ToolRun csv = tool({"export", path});
        ASSERT_EQ(csv.exit_code, 0) << name << csv.err;
        const CsvTable t = csv_of(csv.out);
        ASSERT_EQ(t.size(), intervals.size() + 1) << name;
        EXPECT_EQ(t[0], (std::vector<std::string>{"device", "start", "end", "seconds", "counts", "cpm", "usv_h",
                                                  "usv_h_u", "cpm_u"}));
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            const Interval& iv = intervals[i];
            const std::vector<std::string>& row = t[i + 1];
            ASSERT_EQ(row[0], std::string(r.device.serial.view())) << name;
            EXPECT_EQ(row[1], formats::iso_time_text(iv.start())) << name << " " << i;
            EXPECT_EQ(row[2], formats::iso_time_text(iv.end)) << name << " " << i;
            EXPECT_EQ(row[3], std::to_string(iv.seconds));
            EXPECT_EQ(row[4], std::to_string(iv.pulses));
            EXPECT_DOUBLE_EQ(std::stod(row[5]), static_cast<double>(iv.pulses) * 60.0 / iv.seconds);
            // Poisson: sqrt(N) pulses of N, a count of none as uncertain as one.
            const double counted = iv.pulses > 0 ? static_cast<double>(iv.pulses) : 1.0;
            EXPECT_NEAR(std::stod(row[8]), std::sqrt(counted) * 60.0 / iv.seconds, 1e-12);
            if (has_rate(iv)) {
                EXPECT_EQ(std::stof(row[6]), iv.rate) << name << " " << i << " " << row[6];
                EXPECT_FLOAT_EQ(std::stof(row[7]), static_cast<float>(iv.rate / std::sqrt(counted)));
            } else {
                EXPECT_EQ(row[6], "");
                EXPECT_EQ(row[7], "");
            }
        }

        const ToolRun nd = tool({"export", "--format", "ndjson", path});
        ASSERT_EQ(nd.exit_code, 0) << nd.err;
        const std::vector<JsonValue> lines = ndjson_of(nd.out);
        ASSERT_EQ(lines.size(), intervals.size() + events.size()) << name;
        // Protocol order: each event after the intervals that came before it.
        std::size_t seen_intervals = 0, e = 0;
        for (const JsonValue& v : lines) {
            if (v["type"].text == "interval") {
                EXPECT_EQ(v["counts"].number, static_cast<double>(intervals[seen_intervals].pulses));
                ++seen_intervals;
                continue;
            }
            ASSERT_EQ(v["type"].text, "event");
            ASSERT_LT(e, events.size());
            EXPECT_EQ(events[e].intervals_before, seen_intervals) << name << " event " << e;
            EXPECT_EQ(v["event"].text, event_kind_name(events[e].kind));
            EXPECT_EQ(v["time"].kind == JsonValue::kNull, !events[e].timed);
            ++e;
        }

        const ToolRun ev = tool({"export", "--events", path});
        ASSERT_EQ(ev.exit_code, 0);
        const CsvTable et = csv_of(ev.out);
        ASSERT_EQ(et.size(), events.size() + 1);
        EXPECT_EQ(et[0], (std::vector<std::string>{"device", "time", "event", "value"}));
    }
}

TEST(ExportCommand, ClockOffsetStandardInputAndOutputFile) {
    const std::string dump = read_file(sample_path("demo.dmp"));
    // The demo counter's clock ran on UTC+01:00: its 07:10 is 06:10 UTC.
    const ToolRun r = tool({"export", "--clock-offset=+01:00", "-"}, dump);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const CsvTable t = csv_of(r.out);
    EXPECT_EQ(t.at(1).at(2), "2021-11-03T06:10:00Z");
    const ToolRun west = tool({"export", "--clock-offset", "-05:30", "--events"}, dump);
    EXPECT_EQ(csv_of(west.out).at(1).at(1), "2021-11-03T12:30:00Z");

    TempDir dir;
    const ToolRun to_file = tool({"export", "-o", dir / "demo.csv", sample_path("demo.dmp")});
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read_file(dir / "demo.csv"), tool({"export", sample_path("demo.dmp")}).out);
    // -o into a folder: the output takes the input's name.
    ASSERT_EQ(tool({"export", "--format", "ndjson", "-o", dir.path() + "/", sample_path("demo.dmp")}).exit_code, 0);
    EXPECT_EQ(read_file(dir / "demo.ndjson"), tool({"export", "--format", "ndjson", sample_path("demo.dmp")}).out);
    // Every format's file in a folder has the format's extension.
    for (const formats::ExportFormat& f : formats::export_formats()) {
        const TempDir into;
        const std::vector<std::string> args = {"export", "--format", f.name, sample_path("demo.dmp")};
        std::vector<std::string> to_folder = args;
        to_folder.insert(to_folder.begin() + 1, {"-o", into.path() + "/"});
        ASSERT_EQ(tool(to_folder).exit_code, 0) << f.name;
        EXPECT_EQ(read_file(into / (std::string("demo") + f.extension)), tool(args).out) << f.name;
    }
    // A folder named with a final "/" that is not there yet is made, with
    // its parents, as the report commands make it.
    const ToolRun made = tool({"export", "-o", dir / "made/deeper/", sample_path("demo.dmp")});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(read_file(dir / "made/deeper/demo.csv"), tool({"export", sample_path("demo.dmp")}).out);
}

TEST(ExportCommand, AStoppedDumpExportsWhatDecodedAndExitsWithItsStatus) {
    const std::string d = device_dump(ten_minute_protocol(2021, 11, 3, 7, 4) + Bytes{0xF0, 0x00});  // F0: a bad code
    const ToolRun r = tool({"export"}, d);
    EXPECT_EQ(r.exit_code, 1);
    // The header and the four intervals decoded before the bad code; the fault is told on standard
    // error, so the rows stay parseable.
    EXPECT_EQ(csv_of(r.out).size(), 5u);
    EXPECT_NE(r.err.find("parse_prot: bad 0xF? code: F0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exported what decoded before"), std::string::npos) << r.err;
}

// --by and --format influx as a user runs them: the periods of a dump
// hold its intervals' seconds and pulses, the clock offset moves them, and
// every interval is a line at its end.
TEST(ExportCommand, PeriodsAndLineProtocolOfASample) {
    const std::string path = sample_path("demo.dmp");
    const std::string dump = read_file(path);
    const Records& r = read_records(dump.c_str());
    std::uint64_t seconds = 0, pulses = 0;
    for (const Interval& i : r.intervals) {
        seconds += i.seconds;
        pulses += i.pulses;
    }
    for (const char* offset : {"+00:00", "+05:30"}) {
        const ToolRun days = tool({"export", "--by", "day", "--clock-offset", offset, path});
        ASSERT_EQ(days.exit_code, 0) << days.err;
        const CsvTable t = csv_of(days.out);
        ASSERT_GE(t.size(), 2u);
        double s = 0, p = 0;
        for (std::size_t k = 1; k < t.size(); ++k) {
            EXPECT_EQ(t[k][1].substr(10), "T00:00:00Z") << offset;
            s += std::stod(t[k][4]);
            p += std::stod(t[k][6]);
        }
        EXPECT_EQ(s, static_cast<double>(seconds)) << offset;
        EXPECT_NEAR(p, static_cast<double>(pulses), 1e-6) << offset;
        // The first interval ends 07:10 by the clock: 01:40 UTC at +05:30,
        // still the same day; its start moves with it.
        const ToolRun hours = tool({"export", "--by", "hour", "--clock-offset", offset, path});
        EXPECT_EQ(csv_of(hours.out)[1][1],
                  std::string(offset) == "+00:00" ? "2021-11-03T07:00:00Z" : "2021-11-03T01:00:00Z");
    }
    const ToolRun lines = tool({"export", "--format", "influx", path});
    ASSERT_EQ(lines.exit_code, 0) << lines.err;
    std::size_t intervals = 0;
    for (std::size_t at = 0; (at = lines.out.find("radiation,device=23456 pulses=", at)) != std::string::npos; ++at)
        ++intervals;
    EXPECT_EQ(intervals, r.intervals.size());
    const std::string first_end = " " + std::to_string(r.intervals[0].end) + "\n";
    EXPECT_NE(lines.out.find(first_end), std::string::npos);
}

TEST(ExportCommand, RefusedInputsAndUsage) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string stdin_text;
        int exit_code;
        const char* says;
    } cases[] = {
        {{"export"}, std::string("v\r\n\0", 4), 65, "NUL byte at offset 3"},
        {{"export", dir / "missing.dmp"}, "", 66, "cannot read"},
        {{"export", "--format", "xml"}, "", 64, "--format is csv, ndjson or influx"},
        {{"export", "--clock-offset", "+1"}, "", 64, "--clock-offset needs"},
        {{"export", "--bogus"}, "", 64, "unknown option"},
        {{"export", "a.dmp", "b.dmp"}, "", 64, "more than one input file"},
        {{"export", "--clock-offset"}, "", 64, "needs a value"},
        {{"export", "--by", "year"}, "", 64, "--by is hour, day, week or month, not \"year\""},
        {{"export", "--by", "day", "--events"}, "", 64, "it takes no --events"},
        {{"export", "--by", "day", "--format", "influx"}, "", 64, "--by writes csv or ndjson, not influx"},
    };
    for (const auto& c : cases) {
        const ToolRun r = tool(c.args, c.stdin_text);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args.back() << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    const ToolRun help = tool({"export", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("device,start,end,seconds,counts,cpm,usv_h,usv_h_u,cpm_u"), std::string::npos);
    // The output may not be the input.
    write_file(dir / "d.dmp", read_file(sample_path("demo.dmp")));
    const ToolRun self = tool({"export", "-o", dir / "d.dmp", dir / "d.dmp"});
    EXPECT_EQ(self.exit_code, 73) << self.err;
    EXPECT_EQ(read_file(dir / "d.dmp"), read_file(sample_path("demo.dmp")));
}

}  // namespace
}  // namespace mvprot::test
