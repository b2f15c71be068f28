// The typed records of a dump hold what the text report shows: written out
// again by the C library's formatted printing, in protocol order, the
// records give the report's lines byte for byte, for every sample, every
// input of the fuzz corpus (faults and overflows among them) and generated
// dumps of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/util/thread_exit.h"
#include "mvprot/records.h"
#include "support/files.h"
#include "support/large_dump.h"
#include "support/reference_formatters.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

// The device information lines of the text report, by the item they show.
struct DeviceLine {
    const char* format;
    DeviceText DeviceInfo::*item;
};
constexpr DeviceLine kDeviceLines[] = {
    {"Dump info  : %s\r\n", &DeviceInfo::version_line}, {"Device fw  : %s\r\n", &DeviceInfo::firmware},
    {"Tube in fw : %s\r\n", &DeviceInfo::fw_tube},      {"Device type: %s\r\n", &DeviceInfo::device_type},
    {"Flags      : %s\r\n", &DeviceInfo::flags},        {"Device S/N : %s\r\n", &DeviceInfo::serial},
    {"Dump date  : %s\r\n", &DeviceInfo::dump_date},    {"Dump time  : %s\r\n", &DeviceInfo::dump_time},
    {"CPU/HW info: %s\r\n", &DeviceInfo::hw_info},      {"StatC      : %s\r\n", &DeviceInfo::status_section},
    {"Tube in cal: %s\r\n", &DeviceInfo::cal_tube},
};

bool is_device_line(const std::string& line) {
    if (line.starts_with("Valid bytes: ")) return true;
    for (const DeviceLine& d : kDeviceLines)
        if (line.compare(0, 13, d.format, 13) == 0) return true;
    return false;
}

// The last line of a report that begins with `label`, with its "\r\n";
// empty when there is none.
std::string last_line_with(const std::string& report, const std::string& label) {
    const std::size_t at = report.rfind("\r\n" + label);
    if (at == std::string::npos) return "";
    const std::size_t end = report.find("\r\n", at + 2);
    return report.substr(at + 2, end == std::string::npos ? end : end - at);
}

// The protocol lines of a text report: everything after the decoder's own
// first line except the device information, each with its "\r\n".
std::string protocol_lines(const std::string& report) {
    std::string out;
    std::size_t start = report.find("\r\n");
    if (start == std::string::npos) return out;
    for (start += 2; start < report.size();) {
        const std::size_t end = report.find("\r\n", start);
        const std::string line = report.substr(start, end == std::string::npos ? end : end + 2 - start);
        if (!is_device_line(line)) out += line;
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

std::string event_line(const Event& e) {
    switch (e.kind) {
        case EventKind::kOverflow: return "\t\t      dH/dt overflowed\r\n";
        case EventKind::kDoseAlarm: return "\t\t      H alarm fired\r\n";
        case EventKind::kDoseRateAlarm: return "\t\t      dH/dt alarm fired\r\n";
        case EventKind::kIntervalChange: return ref::new_pi(false, e.value);
        case EventKind::kOutOfBand:
            // The line shows the end of the announced interval.
            return ref::oob_pi(false, static_cast<std::int64_t>(static_cast<std::uint64_t>(e.time) - e.value), e.value);
        case EventKind::kTimestamp: return ref::ts_line(false, e.time);
        case EventKind::kCalibrationSet: return ref::cds_changed(false, static_cast<std::uint8_t>(e.value));
        case EventKind::kDataError: return ref::bad_data(false, static_cast<BD_E>(e.value), e.value2);
    }
    return "unknown event\r\n";
}

// The records in protocol order, as the text report writes them.
std::string written_out(const Records& r) {
    std::string out;
    std::size_t next_event = 0;
    const auto events_before = [&](std::size_t intervals) {
        while (next_event < r.events.size() && r.events[next_event].intervals_before <= intervals)
            out += event_line(r.events[next_event++]);
    };
    for (std::size_t i = 0; i < r.intervals.size(); ++i) {
        events_before(i);
        const Interval& v = r.intervals[i];
        out += ref::pulses(false, v.end, v.pulses, v.seconds) + ref::dr(false, v.rate);
    }
    events_before(r.intervals.size());
    return out;
}

// Reports the first line at which two texts part, not the whole texts.
void expect_same_lines(const std::string& got, const std::string& want) {
    if (got == want) return;
    const std::size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    const std::size_t from = got.rfind('\n', at) == std::string::npos ? 0 : got.rfind('\n', at) + 1;
    ADD_FAILURE() << "line " << std::count(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(from), '\n') + 1
                  << " written out from the records:\n  " << got.substr(from, got.find('\n', at) - from)
                  << "\nin the report:\n  " << want.substr(from, want.find('\n', at) - from);
}

void expect_records_show_the_report(const std::string& dump, const std::string& name) {
    SCOPED_TRACE(name);
    const Report text = run_report(dump, kReportText);
    const Report pre = run_report(dump, kReportPreCheck);
    const Records& r = read_records(dump.c_str());
    ASSERT_EQ(r.status, text.status);
    if (r.status == kRunRowOverflow || r.status == kRunColOverflow) {
        EXPECT_EQ(text.text, "ERROR: " + r.message + "\r\n");
        EXPECT_TRUE(r.intervals.empty());
        EXPECT_TRUE(r.events.empty());
        return;
    }
    if (r.status == kRunStopped) {
        ASSERT_EQ(text.pieces.size(), 2u);
        // A cut listing whose events stop at a fault before the cut gives
        // that fault; the report, which stops in the listing, its own.
        const bool cut_fault =
            r.cut && r.message != "end of dump reached" && r.message.find(": improper len: ") == std::string::npos;
        if (cut_fault)
            EXPECT_TRUE(text.pieces[1] == "Error: end of dump reached\r\n" ||
                        text.pieces[1].find(": improper len: ") != std::string::npos)
                << text.pieces[1];
        else
            EXPECT_EQ(text.pieces[1], ref::line("Error: %s\r\n", r.message.c_str()));
    } else {
        EXPECT_EQ(r.message, "");
    }
    // A cut listing stops the report before any record, where the records go
    // on with the bytes that arrived (cut_download_test.cpp shows them).
    if (r.cut) {
        EXPECT_EQ(r.status, kRunStopped);
        EXPECT_EQ(protocol_lines(text.pieces[0]), "");
        EXPECT_EQ(pre.rows, 0);
    } else {
        expect_same_lines(written_out(r), protocol_lines(text.pieces[0]));
        std::int32_t with_rate = 0;
        for (const Interval& i : r.intervals) with_rate += i.rate >= 0 ? 1 : 0;
        EXPECT_EQ(with_rate, pre.rows);
    }

    for (std::size_t i = 1; i < r.events.size(); ++i)
        ASSERT_LE(r.events[i - 1].intervals_before, r.events[i].intervals_before) << "event " << i;

    // Every item the records know stands in the report; of the serial
    // number, which a dump can show twice, the one the decoder reported last.
    for (const DeviceLine& d : kDeviceLines) {
        const DeviceText& t = r.device.*(d.item);
        const std::string line = last_line_with(text.pieces[0], std::string(d.format, 13));
        if (t.known)
            EXPECT_EQ(line, ref::line(d.format, t.text));
        else
            EXPECT_EQ(line, "") << d.format;
    }
    if (r.device.valid_bytes_known && !r.cut)
        EXPECT_NE(text.pieces[0].find(ref::valid_bytes(false, r.device.valid_bytes)), std::string::npos);
    else
        EXPECT_EQ(text.pieces[0].find("\r\nValid bytes: "), std::string::npos);
}

TEST(Records, ShowWhatTheTextReportShowsForEverySampleAndCorpusInput) {
    std::vector<std::filesystem::path> inputs = dump_files_in(MVPROT_SOURCE_DIR "/samples");
    ASSERT_GE(inputs.size(), 3u);
    const std::vector<std::filesystem::path> corpus = dump_files_in(MVPROT_SOURCE_DIR "/fuzz/corpus");
    ASSERT_GE(corpus.size(), 20u);
    inputs.insert(inputs.end(), corpus.begin(), corpus.end());
    for (const auto& p : inputs) expect_records_show_the_report(read_file(p.string()), p.filename().string());
}

TEST(Records, ShowWhatTheTextReportShowsForGeneratedDumps) {
    expect_records_show_the_report(typical_dump6(), "typical");
    expect_records_show_the_report(largest_dump6(), "largest");
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
        expect_records_show_the_report(generated_dump6(static_cast<std::uint16_t>(40 + 97 * seed), seed),
                                       "seed " + std::to_string(seed));
}

TEST(Records, AnIntervalStartsWhereTheOneBeforeEnded) {
    const Records& r = read_records(typical_dump6().c_str());
    ASSERT_GT(r.intervals.size(), 100u);
    // Intervals follow one another: each starts where the one before ended,
    // unless an event stands between them.
    std::size_t contiguous = 0;
    for (std::size_t k = 1; k < r.intervals.size(); ++k) contiguous += r.intervals[k].start() == r.intervals[k - 1].end;
    EXPECT_GT(contiguous, r.intervals.size() / 2);
}

TEST(Records, EmptyAndMissingDumpStopAtTheEndOfTheDump) {
    for (const char* dump : {"", static_cast<const char*>(nullptr)}) {
        const Records& r = read_records(dump);
        EXPECT_EQ(r.status, kRunStopped);
        EXPECT_EQ(r.message, "end of dump reached");
        EXPECT_FALSE(r.device.version_line.known);
        EXPECT_FALSE(r.device.valid_bytes_known);
        EXPECT_TRUE(r.intervals.empty());
    }
}

TEST(Records, EventKindNamesAreDistinctLowerCaseWords) {
    std::vector<std::string> names;
    for (int k = 0; k <= static_cast<int>(EventKind::kDataError); ++k) {
        const std::string n = event_kind_name(static_cast<EventKind>(k));
        EXPECT_EQ(n.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos) << n;
        EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
        names.push_back(n);
    }
    EXPECT_STREQ(event_kind_name(EventKind::kDoseRateAlarm), "dose_rate_alarm");
}

TEST(Records, EveryKindIsFoundByItsNameAndNoOtherNameIsAKind) {
    for (const EventKindInfo& k : kEventKinds) {
        EventKind found = EventKind::kDataError;
        ASSERT_TRUE(event_kind_of_name(k.name, &found)) << k.name;
        EXPECT_EQ(found, k.kind) << k.name;
        EXPECT_STREQ(event_kind_name(k.kind), k.name);
        EXPECT_EQ(&event_kind_info(k.kind), &k);
    }
    for (const char* name : {"", "Overflow", "overflow ", "dose-alarm", "unknown", "data_errors"}) {
        EventKind found = EventKind::kTimestamp;
        EXPECT_FALSE(event_kind_of_name(name, &found)) << '"' << name << '"';
        EXPECT_EQ(found, EventKind::kTimestamp) << "a name that is no kind leaves the kind alone";
    }
    // A number that is no kind (a damaged history row, say) gets a name and
    // words, and no value.
    const EventKindInfo& none = event_kind_info(static_cast<EventKind>(kEventKindCount));
    EXPECT_STREQ(none.name, "unknown");
    EXPECT_FALSE(none.has_value);
    EXPECT_STREQ(event_kind_name(static_cast<EventKind>(200)), "unknown");
}

TEST(Records, AThreadsRecordsAreFreedWhenTheThreadEnds) {
    read_records("");  // this thread's blocks first, so that only the other thread's count
    const std::size_t before = live_thread_blocks();
    std::size_t during = 0, intervals = 0;
    std::thread t([&] {
        intervals = read_records(typical_dump6().c_str())->intervals.size();
        during = live_thread_blocks();
    });
    t.join();
    EXPECT_GT(intervals, 0u);
    EXPECT_GT(during, before);
    EXPECT_EQ(live_thread_blocks(), before);
}

}  // namespace
}  // namespace mvprot::test
