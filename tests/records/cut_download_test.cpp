// A download cut short (a cable pulled, a transfer timed out): the memory
// listing ends early, its lines run out or its last line is cut. The typed
// records keep what arrived, every complete record up to the last whole
// byte, and say so; the three reports stay exactly what they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "mvprot/records.h"
#include "support/dump_builder.h"
#include "support/files.h"
#include "support/json_check.h"
#include "support/reference_formatters.h"
#include "support/report.h"
#include "support/tool_process.h"

namespace mvprot::test {
namespace {

using Lines = std::vector<std::string>;

Lines split_crlf(const std::string& text) {
    Lines out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

std::string joined(const Lines& lines, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += lines[i] + "\r\n";
    return out;
}

// The records as comparable lines, intervals and events apart.
struct RecordLines {
    Lines intervals, events;
};

RecordLines record_lines(const Records& r) {
    RecordLines out;
    char line[160];
    for (const Interval& i : r.intervals) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &i.rate, sizeof bits);
        std::snprintf(line, sizeof line, "%" PRId64 " %" PRIu64 " %" PRIu32 " %08" PRIx32, i.end, i.pulses, i.seconds,
                      bits);
        out.intervals.emplace_back(line);
    }
    for (const Event& e : r.events) {
        std::snprintf(line, sizeof line, "%u %d %" PRId64 " %" PRIu32 " %u %" PRIu32, unsigned(e.kind), e.timed ? 1 : 0,
                      e.time, e.value, unsigned{e.value2}, e.intervals_before);
        out.events.emplace_back(line);
    }
    return out;
}

bool is_prefix(const Lines& part, const Lines& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A sample dump and how its listing is laid out.
struct Sample {
    const char* file;
    bool dumpline5;
    Lines lines;               // the dump's lines, without line ends
    std::size_t first = 0;     // the index of the first listing line (dumpline5: the line of address 0x000)
    std::size_t valid = 0;     // the valid bytes of the whole dump
    std::size_t line_len = 0;  // 66 or 52

    // The protocol bytes that arrive whole when the dump ends `length`
    // characters into listing line k (counted from the listing's first).
    std::size_t arrived(std::size_t k, std::size_t length) const {
        std::size_t n;
        if (dumpline5) {
            if (k < 16) return 0;  // the header area holds no protocol byte
            const std::size_t in_line = length >= 7 ? std::min<std::size_t>(16, (length - 7) / 3 + 1) : 0;
            n = 16 * (k - 16) + in_line;
        } else {
            n = 32 * k + std::min<std::size_t>(32, length / 2);
        }
        return std::min(n, valid);
    }

    // The same dump, whole, with only the first n protocol bytes valid: the
    // size field of the version line (dumpline6), or the protocol pointer
    // (dumpline5), says n, and the listing has the lines that n needs.
    std::string with_valid_bytes(std::size_t n) const {
        Lines l = lines;
        std::size_t listing_lines;
        if (dumpline5) {
            char pointer[6];
            std::snprintf(pointer, sizeof pointer, "%02X %02X", unsigned((0x100 + n) & 0xFF),
                          unsigned((0x100 + n) >> 8));
            l[first + 2].replace(5, 5, pointer);
            listing_lines = 16 + (n + 15) / 16;
        } else {
            for (std::string& v : l) {
                if (v.rfind("Version ", 0) != 0) continue;
                // Version FW SERIAL SIZE DATE TIME: the fourth field.
                std::size_t at = 0;
                for (int f = 0; f < 3; ++f) at = v.find(' ', at) + 1;
                v.replace(at, v.find(' ', at) - at, hex(n));
                break;
            }
            listing_lines = (n + 31) / 32;
        }
        l.resize(first + listing_lines);
        return joined(l, l.size());
    }
};

Sample load(const char* file, bool dumpline5) {
    Sample s{file, dumpline5, split_crlf(read_file(sample_path(file)))};
    for (std::size_t i = 0; i < s.lines.size(); ++i)
        if (s.lines[i] == "MIRVALDETIX Protokoll") s.first = i + (dumpline5 ? 2 : 1);
    s.line_len = dumpline5 ? 52 : 66;
    const Records& r = read_records(joined(s.lines, s.lines.size()).c_str());
    s.valid = r.device.valid_bytes;
    return s;
}

// Every cut point of the last two listing lines of a sample: the text ends
// after each character of them, without a line end (the transfer stopped
// there) and with one (a line that arrived short). The records are those
// of the same dump whole with only the bytes that arrived valid: every
// complete record up to the last whole byte, an event cut at the end
// dropped; they begin the whole dump's records. The reports stop in the
// listing, before any record, with the message that the records keep.
void check_every_cut_point(const Sample& s) {
    SCOPED_TRACE(s.file);
    const std::string whole = joined(s.lines, s.lines.size());
    const RecordLines all = record_lines(read_records(whole.c_str()));
    ASSERT_GT(all.intervals.size(), 50u);
    const std::size_t last = s.lines.size() - 1;
    int cut_inside_an_event = 0;
    std::size_t previous_intervals = 0;
    for (std::size_t line = last - 1; line <= last; ++line) {
        for (std::size_t length = 0; length <= s.line_len; ++length) {
            for (const bool line_end : {false, true}) {
                const std::string cut =
                    joined(s.lines, line) + s.lines[line].substr(0, length) + (line_end ? "\r\n" : "");
                SCOPED_TRACE("line " + std::to_string(line) + ", " + std::to_string(length) + " characters" +
                             (line_end ? ", line end" : ""));
                const RecordLines got = record_lines(read_records(cut.c_str()));
                const Records& r = read_records(cut.c_str());
                if (line_end && length == s.line_len && line == last) {
                    EXPECT_FALSE(r.cut);  // the whole dump
                    continue;
                }
                const std::size_t n = s.arrived(line - s.first, length);
                ASSERT_TRUE(r.cut);
                EXPECT_EQ(r.status, kRunStopped);
                ASSERT_TRUE(r.device.valid_bytes_known);
                EXPECT_EQ(r.device.valid_bytes, n);

                const std::string oracle_dump = s.with_valid_bytes(n);
                const Records& oracle = read_records(oracle_dump.c_str());
                ASSERT_FALSE(oracle.cut);
                if (oracle.message.find("premature eop") != std::string::npos) ++cut_inside_an_event;
                const RecordLines want = record_lines(oracle);
                EXPECT_EQ(got.intervals, want.intervals);
                EXPECT_EQ(got.events, want.events);
                EXPECT_TRUE(is_prefix(got.intervals, all.intervals));
                EXPECT_TRUE(is_prefix(got.events, all.events));
                EXPECT_GE(got.intervals.size(), previous_intervals);
                previous_intervals = got.intervals.size();

                // The reports: no record, and the records' message as their
                // error line.
                const Report text = run_report(cut, kReportText);
                EXPECT_EQ(text.status, kRunStopped);
                EXPECT_EQ(text.text.find(" pulses in "), std::string::npos);
                ASSERT_EQ(text.pieces.size(), 2u);
                EXPECT_EQ(text.pieces[1], ref::line("Error: %s\r\n", read_records(cut.c_str())->message.c_str()));
                EXPECT_EQ(run_report(cut, kReportPreCheck).rows, 0);
            }
        }
    }
    // The cut points fall inside events too: those are dropped.
    EXPECT_GT(cut_inside_an_event, 0);
    // A last line that lost only its line end brings every byte.
    EXPECT_EQ(previous_intervals, all.intervals.size());
}

TEST(CutDownload, RecordsOfEveryCutPointOfADumpline6Listing) { check_every_cut_point(load("demo.dmp", false)); }

TEST(CutDownload, RecordsOfEveryCutPointOfADumpline5Listing) { check_every_cut_point(load("fw550.dmp", true)); }

// Whole listing lines running out, from all of them to none: the records
// of the lines that arrived.
TEST(CutDownload, LinesRunningOutKeepTheLinesThatArrived) {
    for (const auto& [file, dumpline5] : {std::pair{"demo.dmp", false}, {"fw650.dmp", false}, {"fw550.dmp", true}}) {
        const Sample s = load(file, dumpline5);
        SCOPED_TRACE(file);
        for (std::size_t lines = s.first; lines < s.lines.size(); ++lines) {
            const std::string cut = joined(s.lines, lines);
            const Records& r = read_records(cut.c_str());
            ASSERT_TRUE(r.cut) << lines << " lines";
            EXPECT_EQ(r.message, "end of dump reached");
            const std::size_t n = s.arrived(lines - s.first, 0);
            EXPECT_EQ(r.device.valid_bytes, n);
            const RecordLines got = record_lines(r);
            const RecordLines want = record_lines(read_records(s.with_valid_bytes(n).c_str()));
            EXPECT_EQ(got.intervals, want.intervals) << lines << " lines";
            EXPECT_EQ(got.events, want.events) << lines << " lines";
        }
    }
}

// The reports of cut downloads, byte for byte those that the library gave
// before the records kept cut listings (tests/records/cut_downloads/NAME.txt, .csv
// and .check were written then, by the tool): demo_cut ends inside an
// out-of-band event without a line end, fw550_cut with a dumpline5 line
// cut inside a byte pair, fw650_cut with its last two lines missing.
TEST(CutDownload, ReportsAreThoseOfBefore) {
    const std::string dir = MVPROT_SOURCE_DIR "/tests/records/cut_downloads/";
    for (const std::string name : {"demo_cut", "fw550_cut", "fw650_cut"}) {
        SCOPED_TRACE(name);
        const std::string dump = read_file(dir + name + ".dmp");
        ASSERT_FALSE(dump.empty());
        for (int round = 0; round < 2; ++round) {
            // The second round after the records were read: they leave
            // nothing behind that a report would see.
            EXPECT_TRUE(read_records(dump.c_str())->cut);
            EXPECT_FALSE(read_records(dump.c_str())->intervals.empty());
            EXPECT_EQ(run_report(dump, kReportText).text, read_file(dir + name + ".txt"));
            EXPECT_EQ(run_report(dump, kReportCsv).text, read_file(dir + name + ".csv"));
            const Report check = run_report(dump, kReportPreCheck);
            char line[128];
            std::snprintf(line, sizeof line, "{\"status\": %d, \"rows\": %d, \"interval\": %d}\n", check.status,
                          check.rows, check.interval);
            EXPECT_EQ(line, read_file(dir + name + ".check"));
        }
        for (const auto& [command, suffix] : {std::pair{"text", ".txt"}, {"csv", ".csv"}, {"check", ".check"}}) {
            const ToolRun r = run_tool(MVPROT_TOOL, {command, dir + name + ".dmp"});
            EXPECT_EQ(r.exit_code, 1) << command;
            EXPECT_EQ(r.out, read_file(dir + name + suffix)) << command;
        }
    }
}

// What is a cut and what stays the fault it is: only a listing that ends
// at the end of the text is cut; a bad line with more after it, a line too
// long, a checksum error of a whole line and a dump that never reached its
// listing are not.
TEST(CutDownload, OnlyAListingThatEndsAtTheEndOfTheTextIsCut) {
    Bytes protocol = interval(0x0B) + timestamp6(2021, 1, 1, 0, 0, 0);
    for (int k = 0; k < 40; ++k) protocol = protocol + count(static_cast<std::uint16_t>(10 + k));
    const Lines whole = split_crlf(dump_710(protocol).text());  // 88 bytes: three listing lines
    const std::size_t first = whole.size() - 3;
    ASSERT_EQ(whole[first - 1], "MIRVALDETIX Protokoll");
    const auto with = [&](std::size_t lines, const Lines& more, const char* end = "\r\n") {
        std::string text = joined(whole, lines);
        for (std::size_t i = 0; i < more.size(); ++i) text += more[i] + (i + 1 < more.size() ? "\r\n" : end);
        return text;
    };
    std::string bad_sum = whole[first + 1];
    bad_sum[65] = bad_sum[65] == '0' ? '1' : '0';
    const std::string second = whole[first + 1];
    struct Case {
        const char* name;
        std::string dump;
        bool cut;
        int valid_bytes;  // -1: not reported
    };
    const Case cases[] = {
        {"a short line followed by a whole one", with(first + 1, {second.substr(0, 40), whole[first + 2]}), false, -1},
        {"a short line followed by a section line", with(first + 1, {second.substr(0, 40), "c"}), false, -1},
        {"a short last line followed by empty lines", with(first + 1, {second.substr(0, 40), "", ""}), true, 52},
        {"a short last line followed by text without a line end", with(first + 1, {second.substr(0, 40), "x"}, ""),
         false, -1},
        {"a last line too long", with(first + 1, {second + "0"}), false, -1},
        {"a checksum error in the last whole line", with(first + 1, {bad_sum}), false, -1},
        {"a whole last line without its line end", with(first + 1, {second}, ""), true, 64},
        {"the same with a checksum error: none of its bytes", with(first + 1, {bad_sum}, ""), true, 32},
        {"a cut line with a character that is no digit", with(first + 1, {second.substr(0, 10) + "x1" + "23"}), true,
         37},
        {"the lines run out after the header line", with(first, {}), true, 0},
        {"no header line after the section line", with(first - 1, {}), false, -1},
        {"a cut header line", with(first - 1, {"MIRVALDETIX Proto"}), false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Records& r = read_records(c.dump.c_str());
        EXPECT_EQ(r.cut, c.cut);
        EXPECT_EQ(r.status, kRunStopped);
        EXPECT_EQ(r.device.valid_bytes_known ? int{r.device.valid_bytes} : -1, c.valid_bytes);
        if (!c.cut) {
            EXPECT_TRUE(r.intervals.empty());
        }
        const Report text = run_report(c.dump, kReportText);
        ASSERT_EQ(text.pieces.size(), 2u);
        EXPECT_EQ(text.pieces[1], ref::line("Error: %s\r\n", r.message.c_str()));
    }
}

// The events of the bytes that arrived stop at a fault before the cut: the
// records end there with that fault, as those of the full download do; the
// reports stop in the listing with their own message.
TEST(CutDownload, AFaultBeforeTheCutIsTheMessage) {
    Bytes protocol = interval(0x0B);
    for (int k = 0; k < 10; ++k) protocol = protocol + count(static_cast<std::uint16_t>(k));
    protocol = protocol + Bytes{0xF5, 0x99};  // an unknown event code
    for (int k = 0; k < 30; ++k) protocol = protocol + count(static_cast<std::uint16_t>(k));
    const std::string whole = dump_710(protocol).text();
    const std::string cut = whole.substr(0, whole.size() - 20);
    const Records& w = read_records(whole.c_str());
    ASSERT_FALSE(w.cut);
    const std::string whole_message = w.message;
    const std::size_t whole_intervals = w.intervals.size();
    EXPECT_EQ(whole_message, "parse_prot: unknown event code: 99");
    const Records& r = read_records(cut.c_str());
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(r.message, whole_message);
    EXPECT_EQ(r.intervals.size(), whole_intervals);
    EXPECT_EQ(run_report(cut, kReportText).pieces.back(), "Error: end of dump reached\r\n");
}

// A dumpline5 line that arrived with another address than the expected one
// brings none of its bytes; the lines before it are kept.
TEST(CutDownload, ACutDumpline5LineGivesBytesOnlyUnderItsOwnAddress) {
    const Sample s = load("fw550.dmp", true);
    const std::size_t last = s.lines.size() - 1;
    for (const auto& [line, want] : {std::pair{std::string("02B0 FE 03 12"), s.arrived(last - s.first, 13)},
                                     {std::string("02C0 FE 03 12"), s.arrived(last - s.first, 0)},
                                     {std::string("02B"), s.arrived(last - s.first, 0)}}) {
        const Records& r = read_records((joined(s.lines, last) + line + "\r\n").c_str());
        EXPECT_TRUE(r.cut) << line;
        EXPECT_EQ(r.device.valid_bytes, want) << line;
    }
}

// The tool: export writes the records that arrived and says where the
// listing was cut; the JSON summary has the flag; history add says it too.
TEST(CutDownload, ToolSaysTheListingWasCut) {
    const std::string dir = MVPROT_SOURCE_DIR "/tests/records/cut_downloads/";
    const Records& r = read_records(read_file(dir + "fw650_cut.dmp").c_str());
    ASSERT_TRUE(r.cut);
    const std::size_t intervals = r.intervals.size();
    const std::string bytes = std::to_string(r.device.valid_bytes);

    const ToolRun e = run_tool(MVPROT_TOOL, {"export", dir + "fw650_cut.dmp"});
    EXPECT_EQ(e.exit_code, 1);
    EXPECT_EQ(static_cast<std::size_t>(std::count(e.out.begin(), e.out.end(), '\n')), intervals + 1);
    EXPECT_NE(e.err.find("fw650_cut.dmp: the memory listing was cut after " + bytes +
                         " bytes: exported what decoded from the bytes that arrived\n"),
              std::string::npos)
        << e.err;
    EXPECT_EQ(e.err.find("exported what decoded before"), std::string::npos) << e.err;

    for (const auto& [file, cut] : {std::pair{dir + "fw650_cut.dmp", true}, {sample_path("fw650.dmp"), false}}) {
        const ToolRun s = run_tool(MVPROT_TOOL, {"summary", "--json", file});
        JsonValue j;
        std::string error;
        ASSERT_TRUE(parse_json(s.out, &j, &error)) << error;
        EXPECT_EQ(j["listing_cut"].kind, JsonValue::kBool) << file;
        EXPECT_EQ(j["listing_cut"].boolean, cut) << file;
        if (cut) {
            EXPECT_EQ(j["intervals"].number, static_cast<double>(intervals));
        }
    }

    const ToolRun text = run_tool(MVPROT_TOOL, {"summary", dir + "fw650_cut.dmp"});
    EXPECT_NE(text.out.find("cut after " + bytes + " bytes: the figures are those of the bytes that arrived\n"),
              std::string::npos)
        << text.out;

#if MVPROT_WITH_HISTORY
    // The store keeps what arrived; the full download of the same memory
    // later brings the rest, every record of the cut one known.
    TempDir tmp;
    const ToolRun h = run_tool(MVPROT_TOOL, {"history", "add", tmp / "h.db", dir + "fw650_cut.dmp"});
    EXPECT_EQ(h.exit_code, 1);
    EXPECT_NE(h.out.find(": " + std::to_string(intervals) + " new intervals, 0 known, 0 conflicting"),
              std::string::npos)
        << h.out;
    EXPECT_NE(h.err.find("fw650_cut.dmp: the memory listing was cut after " + bytes +
                         " bytes: stored what decoded from the bytes that arrived\n"),
              std::string::npos)
        << h.err;
    const std::size_t all = read_records(read_file(sample_path("fw650.dmp")).c_str())->intervals.size();
    const ToolRun full = run_tool(MVPROT_TOOL, {"history", "add", tmp / "h.db", sample_path("fw650.dmp")});
    EXPECT_EQ(full.exit_code, 0);
    EXPECT_NE(full.out.find(": " + std::to_string(all - intervals) + " new intervals, " + std::to_string(intervals) +
                            " known, 0 conflicting"),
              std::string::npos)
        << full.out;
#endif
}

}  // namespace
}  // namespace mvprot::test
