#include "report_properties.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UnmanagedWrap/decoder/mvprotparse.h"
#include "UnmanagedWrap/decoder/walk.h"
#include "UnmanagedWrap/output/output.h"
#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/run/binding.h"
#include "mvprot/report.h"
#include "support/reference_formatters.h"

namespace mvprot::fuzz {

namespace {

constexpr std::int32_t kTypes[3] = {kReportCsv, kReportText, kReportPreCheck};
constexpr const char kCsvHeader[] = "date;time;puls;interval[s];dH/dt[uSv/h];comment";
constexpr const char kRowOverflow[] = "ERROR: Input buffer Row overflow\r\n";
constexpr const char kColOverflow[] = "ERROR: Input buffer Col overflow\r\n";
constexpr std::size_t kMaxLine = 127;  // characters of a report line with its "\r\n"

[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fail(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::fputs("report property broken: ", stderr);
    std::vfprintf(stderr, format, ap);
    std::fputc('\n', stderr);
    va_end(ap);
    std::abort();
}

struct Run {
    std::int32_t status = -1;
    std::vector<std::string> pieces;  // each text the row callback received
    std::int32_t rows = 0;
    std::int32_t interval = 0;

    bool operator==(const Run&) const = default;
};

std::int32_t collect(const char* text) {
    RunBinding<Run>::current().pieces.emplace_back(text);
    return 0;
}

thread_local std::size_t t_report_end = kOutBufSize;

// Fills the areas a run works in with junk, so that a run that reads a byte
// it did not write this time gives a different report from a run after
// other junk. No junk byte is a line end or a terminator: a read that runs
// past a line of the line table runs on through the junk. Only the part
// an input of `lines` lines can reach is filled, and two rows more.
void fill_with_junk(char junk, std::size_t lines) {
    const std::size_t rows = std::min<std::size_t>(kLineRows, lines + 2);
    std::memset(line_table(), junk, rows * kLineCols);
    // The listing holds at most 32 protocol bytes per line.
    std::memset(memory_image(), junk, std::min<std::size_t>(65536, 32 * lines + 64));
    OutputSink& o = sink();
    // The report of the last run on this thread ends where it stopped
    // writing; beyond that lies what older runs left, which differs between
    // the threads anyway. Before the thread's first run all of it is filled.
    std::memset(o.cTmpOutArr, junk, std::min<std::size_t>(kOutBufSize, t_report_end + 256));
    std::memset(o.cTmpArr, junk, kLineBufSize);
}

std::size_t line_feeds(const char* text) {
    std::size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) n += *p == '\n';
    return n;
}

Run run_once(const char* text, std::int32_t type, char junk) {
    fill_with_junk(junk, line_feeds(text));
    Run r;
    Unmanaged run;
    {
        const RunBinding<Run> bound(r);
        r.status = run.NativeParseReport(text, collect, type);
    }
    r.rows = run.GetumRowCount();
    r.interval = run.GetumInterval();
    t_report_end = sink().TmpOutIndex;
    return r;
}

// clang-tidy 14 takes the loop variable of the defaulted comparison of an
// array member (__i0) for a name of ours.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct AllTypes {
    Run by_type[3];
    bool operator==(const AllTypes&) const = default;
};

AllTypes run_all(const char* text, char junk) {
    AllTypes a;
    for (int t = 0; t < 3; ++t) a.by_type[t] = run_once(text, kTypes[t], junk);
    return a;
}

// A second thread that runs an input in all report types while this thread
// runs it too: its report state must be its own.
class Worker {
public:
    Worker() : thread_([this] { loop(); }) { thread_.detach(); }

    void start(const char* text) {
        std::lock_guard<std::mutex> lock(m_);
        text_ = text;
        done_ = false;
        cv_.notify_all();
    }
    AllTypes wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return done_; });
        return result_;
    }

private:
    void loop() {
        for (;;) {
            const char* text = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [this] { return text_ != nullptr; });
                text = text_;
            }
            AllTypes r = run_all(text, 'y');
            std::lock_guard<std::mutex> lock(m_);
            result_ = std::move(r);
            text_ = nullptr;
            done_ = true;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    const char* text_ = nullptr;
    bool done_ = false;
    AllTypes result_;
    std::thread thread_;
};

Worker& worker() {
    // Never destroyed: the thread waits for work until the process ends.
    static Worker* w = new Worker;
    return *w;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}
bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The lines of one text, each without its "\r\n"; checks the line ends.
std::vector<std::string> lines_of(const std::string& piece, const char* what) {
    if (!ends_with(piece, "\r\n")) fail("%s does not end with \\r\\n", what);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < piece.size()) {
        const std::size_t end = piece.find("\r\n", start);
        std::string line = piece.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos) fail("%s holds a stray CR or LF: %s", what, line.c_str());
        if (line.size() + 2 > kMaxLine)
            fail("%s has a line of %zu characters: %s", what, line.size() + 2, line.c_str());
        lines.push_back(std::move(line));
        start = end + 2;
    }
    return lines;
}

// One data row: pulses, interval and dose rate as the report prints them
// (the dose rate without its padding, "NaN" when there is none).
struct DataRow {
    std::string pulses, interval, rate;
    bool operator==(const DataRow&) const = default;
};

std::string trim_left(const std::string& s) {
    const std::size_t p = s.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : s.substr(p);
}

// A text-layout data row begins with the timestamp text (a digit of the
// day, or the conversion failure text) and carries " pulses in ". Every
// other line that can begin with a digit is a timed event without it; the
// lines that carry dump text begin with their label.
bool text_row(const std::string& line, DataRow* row) {
    const bool timed =
        (!line.empty() && line[0] >= '0' && line[0] <= '9') || starts_with(line, "(ts conversion failed!!)");
    const std::size_t a = line.find(" pulses in ");
    if (!timed || a == std::string::npos) return false;
    const std::size_t b = line.find("s, dH/dt = ", a);
    if (b == std::string::npos) fail("text row without its dose rate: %s", line.c_str());
    std::size_t p = a;
    while (p > 0 && line[p - 1] >= '0' && line[p - 1] <= '9') --p;
    row->pulses = line.substr(p, a - p);
    row->interval = trim_left(line.substr(a + 11, b - (a + 11)));
    const std::string rest = line.substr(b + 11);
    if (rest == "NaN") {
        row->rate = "NaN";
    } else {
        if (!ends_with(rest, " uSv/h") || rest.size() < 6 + 11)
            fail("text row with a malformed dose rate: %s", line.c_str());
        row->rate = trim_left(rest.substr(0, rest.size() - 6));
    }
    if (!all_digits(row->pulses) || !all_digits(row->interval) || row->rate.empty())
        fail("malformed text row: %s", line.c_str());
    return true;
}

std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = line.find(';', start);
        f.push_back(line.substr(start, p - start));
        if (p == std::string::npos) return f;
        start = p + 1;
    }
}

// A row counts when its rate is zero or more: not "NaN" (no rate), nor the
// C library's "nan" or "-nan".
bool counted_rate(const std::string& rate) { return rate != "NaN" && rate.find("nan") == std::string::npos; }

struct Reading {
    std::vector<DataRow> rows;
    std::int32_t counted = 0;   // rows with a dose rate
    std::int32_t interval = 0;  // last protocol interval line (text layout)
};

Reading read_text(const std::vector<std::string>& lines) {
    Reading r;
    const std::string now = std::string(22, ' ') + "Protocol interval now ";
    const std::string stopped = std::string(22, ' ') + "Protocol has been stopped";
    for (const std::string& line : lines) {
        DataRow row;
        if (text_row(line, &row)) {
            if (counted_rate(row.rate)) ++r.counted;
            r.rows.push_back(std::move(row));
        } else if (line == stopped) {
            r.interval = 0;
        } else if (starts_with(line, now.c_str()) && ends_with(line, " sec")) {
            r.interval = static_cast<std::int32_t>(std::strtoul(line.c_str() + now.size(), nullptr, 10));
        }
    }
    return r;
}

Reading read_csv(const std::vector<std::string>& lines) {
    Reading r;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = csv_fields(lines[i]);
        if (f.size() != 6) fail("CSV line with %zu fields: %s", f.size(), lines[i].c_str());
        if (i == 0 || !f[5].empty()) continue;  // header, events
        DataRow row{f[2], f[3], f[4]};
        if (!all_digits(row.pulses) || !all_digits(row.interval) || row.rate.empty())
            fail("malformed CSV row: %s", lines[i].c_str());
        if (counted_rate(row.rate)) ++r.counted;
        r.rows.push_back(std::move(row));
    }
    return r;
}

// What the callback received must be what the status promises. Returns
// the report's lines (none after an overflow).
std::vector<std::string> check_pieces(const Run& r, std::int32_t type) {
    const char* name = type == kReportCsv ? "CSV report" : type == kReportText ? "text report" : "pre-check";
    switch (r.status) {
        case kRunRowOverflow:
        case kRunColOverflow: {
            const char* expected = r.status == kRunRowOverflow ? kRowOverflow : kColOverflow;
            if (r.pieces.size() != 1 || r.pieces[0] != expected)
                fail("%s: status %d without its one overflow line", name, r.status);
            if (r.rows != 0 || r.interval != 0) fail("%s: counters set after an overflow", name);
            return {};
        }
        case kRunOk:
        case kRunStopped: break;
        default: fail("%s: status %d outside 0..3", name, r.status);
    }
    const std::size_t expected_pieces = r.status == kRunOk ? 1 : 2;
    if (r.pieces.size() != expected_pieces)
        fail("%s: status %d with %zu texts handed over", name, r.status, r.pieces.size());
    if (r.status == kRunStopped) {
        const std::string& e = r.pieces[1];
        if (!starts_with(e, "Error: ")) fail("%s: error line does not begin with \"Error: \"", name);
        const std::vector<std::string> l = lines_of(e, "error line");
        if (l.size() != 1) fail("%s: error line of %zu lines", name, l.size());
    }
    std::vector<std::string> lines = lines_of(r.pieces[0], name);
    const std::string first = type == kReportCsv ? kCsvHeader : rcsid;
    if (lines.empty() || lines[0] != first) fail("%s does not begin with its first line", name);
    return lines;
}

// The report must be byte for byte what the C library's formatted printing
// makes of the same decoder calls (the reference formatters of the tests).
void check_against_printf(const char* text, const AllTypes& a) {
    for (int t = 0; t < 3; ++t) {
        const test::Report ref = test::ref::report(text, kTypes[t]);
        const Run& r = a.by_type[t];
        if (r.status != ref.status || r.pieces != ref.pieces || r.rows != ref.rows || r.interval != ref.interval) {
            std::size_t i = 0;
            const std::string got = r.pieces.empty() ? std::string() : r.pieces[0];
            const std::string want = ref.pieces.empty() ? std::string() : ref.pieces[0];
            while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
            const std::size_t from = got.rfind('\n', i) == std::string::npos ? 0 : got.rfind('\n', i) + 1;
            fail("report type %d differs from printf's text at byte %zu: \"%s\" instead of \"%s\"", kTypes[t], i,
                 got.substr(from, 80).c_str(), want.substr(from, 80).c_str());
        }
    }
}

// The pre-check without its text (run_precheck, the counting table) must
// give the status and the counters of the pre-check run, appending nothing.
void check_counting_walk(const char* text, const Run& pre) {
    const PreCheck p = run_precheck(text);
    const OutputSink& o = sink();
    if (o.TmpOutIndex != 0) fail("the counting walk appended text");
    if (p.status != pre.status || p.rows != pre.rows || p.interval != pre.interval)
        fail("counting walk: status %d, rows %d, interval %d; pre-check: %d, %d, %d", p.status, p.rows, p.interval,
             pre.status, pre.rows, pre.interval);
    if (o.ncheckedRowCount != p.rows || o.ncheckedInterval != p.interval)
        fail("counting walk: the thread's counters differ from its result");
    // Its message is the one of the run's error line (cut to 125 characters
    // and the line end there) or overflow line.
    std::string line;
    if (p.status == kRunStopped) {
        line = std::string("Error: ") + (p.message != nullptr ? p.message : "(null)");
        if (line.size() > 125) line.resize(125);
        line += "\r\n";
        if (pre.pieces.size() != 2 || pre.pieces[1] != line) fail("counting walk: message %s", line.c_str());
    } else if (p.status == kRunRowOverflow || p.status == kRunColOverflow) {
        line = std::string("ERROR: ") + (p.message != nullptr ? p.message : "(null)") + "\r\n";
        if (pre.pieces.empty() || pre.pieces[0] != line) fail("counting walk: message %s", line.c_str());
    } else if (p.message != nullptr) {
        fail("counting walk: a message after status 0");
    }
}

void check_one_input(const AllTypes& a) {
    const Run& csv = a.by_type[0];
    const Run& text = a.by_type[1];
    const Run& pre = a.by_type[2];

    const std::vector<std::string> csv_lines = check_pieces(csv, kReportCsv);
    const std::vector<std::string> text_lines = check_pieces(text, kReportText);
    check_pieces(pre, kReportPreCheck);

    if (!(pre == text)) fail("the pre-check differs from the text report");
    if (csv.status != text.status) fail("CSV status %d, text status %d", csv.status, text.status);
    if (csv.pieces.size() != text.pieces.size()) fail("CSV and text handed over different numbers of texts");
    if (csv.status != kRunOk && csv.pieces.back() != text.pieces.back())
        fail("CSV and text end with different error lines: %s / %s", csv.pieces.back().c_str(),
             text.pieces.back().c_str());
    if (csv.status == kRunRowOverflow || csv.status == kRunColOverflow) return;

    const Reading rt = read_text(text_lines);
    const Reading rc = read_csv(csv_lines);
    if (rt.counted != text.rows)
        fail("row counter %d, text report has %d rows with a dose rate", text.rows, rt.counted);
    if (rc.counted != csv.rows) fail("row counter %d, CSV has %d rows with a dose rate", csv.rows, rc.counted);
    if (rt.interval != text.interval)
        fail("interval counter %d, last protocol interval line says %d", text.interval, rt.interval);
    if (csv.interval != 0) fail("interval counter %d after a CSV run", csv.interval);
    if (rt.rows.size() != rc.rows.size()) fail("text has %zu data rows, CSV %zu", rt.rows.size(), rc.rows.size());
    for (std::size_t i = 0; i < rt.rows.size(); ++i) {
        if (!(rt.rows[i] == rc.rows[i]))
            fail("data row %zu: text %s pulses, %ss, %s; CSV %s, %s, %s", i, rt.rows[i].pulses.c_str(),
                 rt.rows[i].interval.c_str(), rt.rows[i].rate.c_str(), rc.rows[i].pulses.c_str(),
                 rc.rows[i].interval.c_str(), rc.rows[i].rate.c_str());
    }
    if (text.status == kRunOk) {
        bool valid_bytes = false;
        for (const std::string& l : text_lines) valid_bytes = valid_bytes || starts_with(l, "Valid bytes: ");
        if (!valid_bytes) fail("a report decoded to its end without its \"Valid bytes\" line");
    }
}

}  // namespace

void check_report_properties(const std::uint8_t* data, std::size_t size) {
    // The run reads a zero-terminated text: a heap copy with exactly one
    // terminator, so that a read past it is a heap overflow.
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size != 0) std::memcpy(text.get(), data, size);
    text[size] = '\0';

    const AllTypes first = run_all(text.get(), 'x');
    check_one_input(first);
    check_against_printf(text.get(), first);
    check_counting_walk(text.get(), first.by_type[2]);

    worker().start(text.get());
    const AllTypes second = run_all(text.get(), 'z');
    const AllTypes other_thread = worker().wait();
    if (!(second == first)) fail("the same input gave a different report on its second run");
    if (!(other_thread == first)) fail("the same input gave a different report on a second thread");
}

}  // namespace mvprot::fuzz
