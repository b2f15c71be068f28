// The report run: splitting a dump text into the line table with its two
// overflow rules, the texts handed to the row callback, the CSV header, the
// error line and the state a run leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/mvprotparse.h"
#include "UnmanagedWrap/output/output.h"
#include "UnmanagedWrap/run/Unmanaged.h"
#include "mvprot/report.h"
#include "support/comma_locale.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

// Feeds dump texts to split_into_lines alone and to whole runs through run_report, then compares
// the status, the pieces handed to the callback, the row count and the interval with exact values.
// An accepted text goes on to the decoder, while an overflowing one ends the run with a single
// error line. The line table and the output sink outlive a call, so the tests read them straight
// after the call that filled them. Expected texts are spelled out byte for byte, line ends
// included, so a change of wording or a lost carriage return fails here.
const std::string kRcsidLine = "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $\r\n";
// Six columns make five semicolons, which is why an event line without values starts with ";;;;;"
// to put its text under comment.
const std::string kCsvHeader = "date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n";
// The overflow lines begin with "ERROR:" in capitals, whereas a decoder message is handed over
// behind "Error:", so the two kinds of failure stay apart in the text.
const std::string kRowOverflow = "ERROR: Input buffer Row overflow\r\n";
const std::string kColOverflow = "ERROR: Input buffer Col overflow\r\n";

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// ------------------------------------------------------------ splitting

struct SplitCase {
    // Becomes part of the test's name, where GoogleTest accepts just letters, digits and
    // underscores and needs each name to be unique.
    const char* name;
    // Reaches the splitter through c_str(), so a zero byte inside it would end the text early.
    std::string text;
    std::int32_t status;
    int lines;  // line count when accepted
};

// Test names in CTest show the case name, not the bytes of the case.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; each case of the list below goes through both TEST_P bodies, first
// the splitter alone and then the whole run.
class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, StatusAndLineCount) {
    const SplitCase& c = GetParam();
    // Starts at a count that no case expects. With 0 as the start, the cases of zero lines would
    // pass even if the splitter never wrote the count.
    std::uint16_t n = 0xFFFF;
    EXPECT_EQ(split_into_lines(c.text.c_str(), &n), c.status);
    if (c.status == kRunOk) {
        EXPECT_EQ(n, c.lines);
    }
}

TEST_P(Split, RunReachesTheDecoderOrHandsOverOnlyTheOverflowLine) {
    const SplitCase& c = GetParam();
    if (c.status == kRunOk) {
        // An accepted text reaches the decoder: its first line is always there.
        for (std::int32_t type : {0, 1}) {
            // Most accepted texts are no valid dumps, so the decoder may well stop on them. The
            // point is that it was reached, hence both statuses pass.
            const Report r = run_report(c.text, type);
            EXPECT_TRUE(r.status == kRunOk || r.status == kRunStopped) << "type " << type;
            // Has to be an ASSERT, because the next line reads element 0.
            ASSERT_FALSE(r.pieces.empty());
            // rfind with position 0 can match only at the start, so this is a prefix test; the
            // piece may hold more report text behind its first line.
            EXPECT_EQ(r.pieces[0].rfind(type == 0 ? kCsvHeader : kRcsidLine, 0), 0u) << "type " << type;
        }
        return;
    }
    // Accepted cases have returned above, so whatever is not a row overflow here is a column
    // overflow.
    const std::string& line = c.status == kRunRowOverflow ? kRowOverflow : kColOverflow;
    for (std::int32_t type : {0, 1, 3}) {
        const Report r = run_report(c.text, type);
        EXPECT_EQ(r.status, c.status) << "type " << type;
        // Comparing the whole vector checks the number of pieces along with the text: a header
        // handed over before the overflow line would fail.
        EXPECT_EQ(r.pieces, std::vector<std::string>{line}) << "type " << type << ": no header, no report";
        EXPECT_EQ(r.rows, 0);
        EXPECT_EQ(r.interval, 0);
    }
}

// Three lengths around the limit. 122 characters fit as a line, 123 fit only as a trailing piece
// without line feed, and 124 fit as neither.
const std::string k122(kMaxLineChars, 'x');
const std::string k123(kMaxLineChars + 1, 'x');
const std::string k124(kMaxLineChars + 2, 'x');
// The lines of the largest dump that the run takes, as the table counts them.
constexpr int kLines = static_cast<int>(kMaxDumpLines);

// A line feed ends a line and carriage returns are dropped before counting, so 122 times "x\r" is
// 244 bytes but 122 characters. A complete line may have 122 characters, and a trailing piece may
// have 123, yet it is not counted in n. After the 2485th line feed no row is left, so one more
// byte overflows, even a carriage return that would not be stored. The overflow met first in the
// text decides the status: a long first line gives the column overflow although too many lines
// follow.
INSTANTIATE_TEST_SUITE_P(
    LineTable, Split,
    testing::Values(
        SplitCase{"empty_text_has_no_lines", "", kRunOk, 0},
        SplitCase{"line_of_122_with_crlf_is_accepted", k122 + "\r\n", kRunOk, 1},
        SplitCase{"line_of_123_with_crlf_overflows", k123 + "\r\n", kRunColOverflow, 0},
        SplitCase{"line_of_123_with_lf_overflows", k123 + "\n", kRunColOverflow, 0},
        SplitCase{"carriage_returns_inside_a_line_do_not_count", repeat("x\r", kMaxLineChars) + "\n", kRunOk, 1},
        SplitCase{"carriage_returns_alone_make_no_line", "\r\r\r", kRunOk, 0},
        SplitCase{"empty_lines_count", "\n\r\n\n", kRunOk, 3},
        SplitCase{"trailing_piece_of_123_bytes_passes", "v\n" + k123, kRunOk, 1},
        SplitCase{"trailing_piece_of_124_bytes_overflows", "v\n" + k124, kRunColOverflow, 0},
        SplitCase{"2485_lines_are_accepted", repeat("\n", kMaxDumpLines), kRunOk, kLines},
        SplitCase{"2485_full_lines_are_accepted", repeat(k122 + "\r\n", kMaxDumpLines), kRunOk, kLines},
        SplitCase{"2486_lines_overflow", repeat("\n", kMaxDumpLines + 1), kRunRowOverflow, 0},
        SplitCase{"lone_cr_after_the_2485th_line_feed_overflows", repeat("\n", kMaxDumpLines) + "\r", kRunRowOverflow,
                  0},
        SplitCase{"any_byte_after_the_2485th_line_feed_overflows", repeat("\n", kMaxDumpLines) + "x", kRunRowOverflow,
                  0},
        SplitCase{"trailing_piece_after_2484_lines_passes", repeat("\n", kMaxDumpLines - 1) + k123, kRunOk, kLines - 1},
        SplitCase{"long_trailing_piece_after_2484_lines_overflows", repeat("\n", kMaxDumpLines - 1) + k124,
                  kRunColOverflow, 0},
        SplitCase{"long_line_before_too_many_lines_is_a_column_overflow", k123 + "\n" + repeat("\n", 2500),
                  kRunColOverflow, 0}),
    [](const testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });

TEST(SplitRows, BytesAreCopiedUnchangedWithoutCarriageReturns) {
    // Mixes a control byte, a byte above 0x7F and a tab, then an empty line, a full line and a
    // piece without line feed.
    const std::string text = std::string("a\x01\xff\tb\r\n") + "\r\n" + k122 + "\n" + "rest";
    std::uint16_t n = 0;
    ASSERT_EQ(split_into_lines(text.c_str(), &n), kRunOk);
    // Three line feeds give n = 3; "rest" lies in row 3, just behind the counted lines.
    ASSERT_EQ(n, 3);
    const LineTable& D = line_table();
    EXPECT_STREQ(D[0], "a\x01\xff\tb");
    EXPECT_STREQ(D[1], "");
    // Building a string from the row relies on a terminator after the 122nd character, so a full
    // line uses all 123 columns.
    EXPECT_EQ(std::string(D[2]), k122);
    // Compares four bytes only, because a trailing piece need not be terminated.
    EXPECT_EQ(std::memcmp(D[3], "rest", 4), 0) << "the trailing piece is stored in row n";
}

TEST(SplitRows, TrailingPieceFillsItsWholeRowUnterminated) {
    std::uint16_t n = 0;
    ASSERT_EQ(split_into_lines(("v\n" + k123).c_str(), &n), kRunOk);
    EXPECT_EQ(n, 1);
    // The length is given explicitly: 123 characters leave no column for a terminator, and reading
    // the row as a C string would run on into the next one.
    EXPECT_EQ(std::string(line_table()[1], kLineCols), k123);
}

// ------------------------------------------------------------ the run

TEST(ReportRun, EmptyDumpGivesTheFirstLineAndEndOfDump) {
    struct Case {
        std::int32_t type;
        std::string first;
    };
    for (const Case& c : {Case{0, kCsvHeader}, Case{1, kRcsidLine}, Case{3, kRcsidLine}}) {
        const Report r = run_report("", c.type);
        EXPECT_EQ(r.status, kRunStopped) << "type " << c.type;
        // A stopped run hands over two pieces, the report so far and then the error line; a
        // complete run hands over one.
        EXPECT_EQ(r.pieces, (std::vector<std::string>{c.first, "Error: end of dump reached\r\n"})) << "type " << c.type;
        EXPECT_EQ(r.rows, 0);
        EXPECT_EQ(r.interval, 0);
    }
}

TEST(ReportRun, MissingTextIsTheEmptyDump) {
    std::vector<std::string> got;
    // Static, so that the lambda can use it without a capture; a lambda with captures does not
    // convert to a plain function pointer.
    static std::vector<std::string>* sink_of = nullptr;
    // Set on each execution, since the static initializer runs just once and the vector of an
    // earlier repetition would be gone.
    sink_of = &got;
    Unmanaged run;
    const std::int32_t status = run.NativeParseReport(
        nullptr,
        [](const char* t) -> std::int32_t {
            // Makes a std::string of the text during the call, so the test does not depend on the
            // pointer afterwards.
            sink_of->push_back(t);
            return 0;
        },
        1);
    EXPECT_EQ(status, kRunStopped);
    EXPECT_EQ(got, (std::vector<std::string>{kRcsidLine, "Error: end of dump reached\r\n"}));
}

TEST(ReportRun, CompleteDumpIsHandedOverInOneCall) {
    const std::string dump = small_complete_dump();
    ASSERT_FALSE(dump.empty());
    for (std::int32_t type : {0, 1, 3}) {
        const Report r = run_report(dump, type);
        EXPECT_EQ(r.status, kRunOk) << r.text;
        ASSERT_EQ(r.pieces.size(), 1u) << "type " << type;
        EXPECT_EQ(r.pieces[0].rfind(type == 0 ? kCsvHeader : kRcsidLine, 0), 0u) << "type " << type;
        EXPECT_EQ(r.rows, 8);
        // The CSV run reports interval 0 even though the same dump gives 60 in the other types.
        EXPECT_EQ(r.interval, type == 0 ? 0 : 60);
    }
    EXPECT_EQ(run_report(dump, 3).text, run_report(dump, 1).text);
}

TEST(ReportRun, OverflowAfterAFullRunLeavesCountersAndPositionAtZero) {
    const std::string dump = small_complete_dump();
    // The first text overflows the rows, the second the columns, so both ways out are checked for
    // leftovers.
    for (const std::string& bad : {repeat("\n", kMaxDumpLines + 1), k123 + "\n"}) {
        // A full run first brings the counters to 8 and 60. Without it the zeros below could
        // simply be the starting values.
        const Report before = run_report(dump, 3);
        ASSERT_EQ(before.rows, 8);
        ASSERT_EQ(before.interval, 60);
        const Report r = run_report(bad, 3);
        EXPECT_EQ(r.rows, 0);
        EXPECT_EQ(r.interval, 0);
        EXPECT_EQ(sink().TmpOutIndex, 0u);
    }
}

TEST(ReportRun, LastLineWithoutLineFeedIsNotDecoded) {
    const std::string version = "Version 7.10Cb03 12345 23 01.01.2021 10:00:00";
    // Without its line feed the version text is a trailing piece: the table counts one line, "v",
    // and the decoder runs out of lines. The single "\n" added below makes the same text a counted
    // line.
    const Report without = run_report("v\n" + version, 1);
    EXPECT_EQ(without.text, kRcsidLine + "Error: end of dump reached\r\n");
    const Report with = run_report("v\n" + version + "\n", 1);
    EXPECT_NE(with.text.find("Dump info  : " + version + "\r\n"), std::string::npos) << with.text;
}

TEST(ReportRun, CsvHeaderOnlyInReportTypeZero) {
    EXPECT_EQ(run_report("", 0).pieces[0], kCsvHeader);
    // 2 and -1 stand for values without a case of their own: they begin like type 1, so only 0
    // selects the CSV header.
    for (std::int32_t type : {1, 2, 3, -1}) {
        const Report r = run_report("", type);
        EXPECT_EQ(r.pieces[0], kRcsidLine) << "type " << type;
    }
}

// A version line with one field too many: the decoder's message quotes it.
std::string crap_dump(std::size_t field_length) {
    // The text before the field takes 46 characters, so a field of 76 fills the line limit of 122;
    // a longer one would end in a column overflow and never reach the decoder.
    return Dump().version("Version 7.10Cb03 12345 23 01.01.2021 10:00:00 " + std::string(field_length, 'k')).text();
}

TEST(ErrorLine, MessageOf118CharactersGivesExactly127) {
    const std::string message = "parse_v: output contains additional crap: \"" + std::string(74, 'k') + "\"";
    // 43 characters up to and including the opening quote, 74 of the field and the closing quote
    // make 118. With "Error: " (7) and the line end (2) that is 127, the longest error line.
    ASSERT_EQ(message.size(), 118u);
    const Report r = run_report(crap_dump(74), 1);
    EXPECT_EQ(r.status, kRunStopped);
    ASSERT_EQ(r.pieces.size(), 2u);
    EXPECT_EQ(r.pieces[1], "Error: " + message + "\r\n");
    EXPECT_EQ(r.pieces[1].size(), 127u);
}

TEST(ErrorLine, LongerMessageIsCutTo125AndKeepsItsLineEnd) {
    struct Case {
        const char* name;
        std::string dump;
        std::string message;
    };
    // Messages that quote a version line end at 120 characters, so the longer case takes a listing
    // line instead: 37 characters of text plus the full 122 give 159.
    const std::string long_line(kMaxLineChars, '0');
    const Case cases[] = {
        {"message of 119 characters", crap_dump(75),
         "parse_v: output contains additional crap: \"" + std::string(75, 'k') + "\""},
        {"message of 159 characters",
         Dump()
             .version("Version 7.10Cb03 12345 23 01.01.2021 10:00:00")
             .hw("MSP430F149")
             .status("StatC 00")
             .calibration(calibration_710())
             .line("b")
             .line("MIRVALDETIX Protokoll")
             .line(long_line)
             .text(),
         "parse_prot: dumpline6: improper len: " + long_line},
    };
    for (const Case& c : cases) {
        const Report r = run_report(c.dump, 0);
        EXPECT_EQ(r.status, kRunStopped) << c.name;
        ASSERT_EQ(r.pieces.size(), 2u) << c.name;
        // The cut falls on the message, not on the line end: 7 + 118 = 125 characters, then
        // "\r\n". The message of 119 loses just its closing quote.
        EXPECT_EQ(r.pieces[1], "Error: " + c.message.substr(0, 118) + "\r\n") << c.name;
        EXPECT_EQ(r.pieces[1].size(), 127u) << c.name;
    }
}

TEST(LongVersionLine, DumpInfoLineIsCutAndTheReportGoesOnOnItsOwnLine) {
    const std::string version = "Version 7.10Cb03 12345 23 01.01.2021 10:00:00 " + std::string(76, 'k');
    ASSERT_EQ(version.size(), kMaxLineChars);
    const Report r = run_report(Dump().version(version).text(), 1);
    const auto lines = report_lines(r.text);
    ASSERT_GE(lines.size(), 3u) << r.text;
    // The same limit of 125 applies here: the label takes 13 characters, which leaves 112 of the
    // 122, so the last ten are dropped.
    EXPECT_EQ(lines[1], "Dump info  : " + version.substr(0, 112));
    EXPECT_EQ(lines[2], "Device fw  : 7.10Cb03");
    EXPECT_EQ(r.text.find("kk\r\nDump info"), std::string::npos);
}

// The flag byte 0xFF of the newer event codes gives the most report text per
// protocol byte: three event lines of 26 + 23 + 27 characters.
std::string all_flags_dump() { return dump_710(Bytes(0xFFFF, 0xFF)).text(); }

TEST(LargestReport, WorstDumpIsReportedWithoutCut) {
    struct Case {
        std::int32_t type;
        std::string flags;  // the three lines of one flag byte
    };
    const std::string dump = all_flags_dump();
    const Case cases[] = {
        {1, "\t\t      dH/dt overflowed\r\n\t\t      H alarm fired\r\n\t\t      dH/dt alarm fired\r\n"},
        {0, ";;;;;dH/dt overflowed\r\n;;;;;H alarm fired\r\n;;;;;dH/dt alarm fired\r\n"},
    };
    for (const Case& c : cases) {
        const Report r = run_report(dump, c.type);
        EXPECT_EQ(r.status, kRunOk) << "type " << c.type;
        ASSERT_EQ(r.pieces.size(), 1u);
        const std::size_t events = r.text.find(c.flags);
        // An ASSERT, because npos in the sums below would wrap round and give a meaningless size.
        ASSERT_NE(events, std::string::npos);
        // Counts without a search: everything from the first event to the end must be 65535 equal
        // blocks, which for the text report is 65535 * 76 = 4980660 bytes.
        EXPECT_EQ(r.text.size(), events + 65535 * c.flags.size()) << "type " << c.type << ": every event is there";
        EXPECT_EQ(r.text.substr(r.text.size() - c.flags.size()), c.flags);
        // The strict bound shows that the report ended by itself and did not just fill the buffer.
        EXPECT_LT(r.text.size(), kOutBufSize - 1);
    }
    EXPECT_EQ(cases[0].flags.size(), 76u);
}

TEST(HostLocale, ReportsAreTheSameUnderACommaLocale) {
    if (!comma_locale_available()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // The first dump prints dose rates with decimals, the second a firmware number in brackets, so
    // each has a decimal point that a locale could turn into a comma.
    const std::string dumps[] = {small_complete_dump(), Dump().version("Version 2.0a").text()};
    for (const std::string& dump : dumps) {
        for (std::int32_t type : {0, 1, 3}) {
            const Report in_c = run_report(dump, type);
            Report in_comma;
            {
                // The inner block limits the comma locale to this one run; the comparisons and the
                // next plain run come after it has ended.
                const CommaLocale comma;
                in_comma = run_report(dump, type);
            }
            EXPECT_EQ(in_comma.text, in_c.text) << "type " << type;
            EXPECT_EQ(in_comma.status, in_c.status);
            EXPECT_EQ(in_comma.rows, in_c.rows);
        }
    }
    EXPECT_NE(run_report(dumps[1], 1).text.find("Device fw  : 2.0a (2.01)\r\n"), std::string::npos)
        << run_report(dumps[1], 1).text;
}

}  // namespace
}  // namespace mvprot::test
