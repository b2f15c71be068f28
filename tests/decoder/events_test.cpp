// The protocol events: both event sets, the firmware rules that change them,
// every message, and the counters a pre-check reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "UnmanagedWrap/decoder/walk.h"
#include "support/dump_builder.h"
#include "support/report.h"

namespace mvprot::test {
namespace {

using Calls = std::vector<std::string>;

// Calibration items that make the dose rate equal to the scaled rate R:
// gain 1, denom 1, no dead time. Table 1 (firmware above 7.08) doubles it.
const char kCdiRateIsR[] = "FFFFFFFF000001000100";
const char kCdiRateIs2R[] = "FFFFFFFF000001000200";

// A dump of firmware fw whose protocol memory holds events. Firmware from
// 6.0195 on carries the size in its version line, which must be at least 7:
// shorter event lists get a filler in front that reports nothing (ignored
// event codes below 6.9, a diagnostic block from 6.9 on).
std::string event_dump(const std::string& fw, Bytes events) {
    // The version is compared as a double here, so "6.90" is not below 6.9 and "7.08" is not above
    // 7.08: the first gets the calibration layout with the SoftCal line, the second a single
    // table. Texts below 6.0055, such as 5.50, 5.99 and 6.00, go into the dumpline5 listing, whose
    // version line carries no size, so those events are never padded.
    const double v = std::stod(fw);
    if (v < 6.0055) return Dump().version("Version " + fw).listing5(events).text();
    // The filler goes in front so that the bytes under test stay the last valid ones. A row such
    // as {0xF5} on 7.10 needs this to run out of bytes right after F5; a filler behind it would
    // supply the missing vn.
    if (events.size() < 7) {
        const Bytes ignored = {0xF5, 0xF0};  // an ignored event code below 6.9
        // Below 6.9 the four copies of a two-byte event make eight bytes, which is enough even for
        // an empty event list. From 6.9 on F5 F0 is no longer an ignored code, so the filler has
        // to change with the version.
        events = (v < 6.9 ? ignored + ignored + ignored + ignored : diagnostic(Bytes(6, 0x00))) + events;
    }
    Dump d;
    if (v < 6.9) {
        d.version(version_line(fw + "Lb03", events.size())).calibration({"B0 01 0001", kCdiRateIsR});
    } else if (v < 7.0005) {
        d.version(version_line(fw + "Lb03 HW", events.size()))
            .calibration({"MIRVALDETIX SoftCal gueltig", "B0 00 01 01", kCdiRateIsR});
    } else {
        d.version(version_line(fw + "Lb03", events.size())).hw("MSP430").status("OK");
        // The second calibration set is what a change to table 1 switches to. Since it doubles the
        // rate, a test can tell from the rate alone which table was in use.
        if (v > 7.08)
            d.calibration(
                {"MIRVALDETIX SoftCal gueltig", "B0 00 01 01 00", kCdiRateIsR, "B0 00 01 01 00", kCdiRateIs2R});
        else
            d.calibration({"MIRVALDETIX SoftCal gueltig", "B0 00 01 01 00", kCdiRateIsR});
    }
    return d.listing6(events).text();
}

// The calls after out_valid_bytes, that is, the events.
Calls event_calls(const std::string& dump, std::string* message, bool keep_rates) {
    // Message is filled even if the walk stops early, and the calls made before the fault are
    // kept, so a caller can check both how far the walk got and why it ended.
    const Calls all = decoder_calls(dump, message);
    Calls out;
    bool events = false;
    for (const auto& c : all) {
        // With keep_rates false a rate shrinks to the bare "out_dr", so rows need not state its
        // value but still fix its place after the record. The prefix includes the parenthesis,
        // which leaves out_dr_ov() and out_dr_alarm() whole.
        if (events) out.push_back(!keep_rates && c.rfind("out_dr(", 0) == 0 ? "out_dr" : c);
        // The flag is set after the push above, so out_valid_bytes itself stays out of the result.
        // Swapping the two lines would put it at the head of every expected list.
        if (c.rfind("out_valid_bytes(", 0) == 0) events = true;
    }
    return out;
}

// Times as readable texts: "2009-12-25 14:30:00" to seconds since 1970.
long long at(const char* when) {
    std::tm tm{};
    std::sscanf(when, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
    // A std::tm counts years from 1900 and months from 0, so 2009-12 becomes year 109 and month
    // 11.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
#if defined(_WIN32)
    return static_cast<long long>(_mkgmtime64(&tm));
#else
    return static_cast<long long>(timegm(&tm));
#endif
}
std::string ts(const char* when) { return "out_ts(" + std::to_string(at(when)) + ")"; }
// The time t is the end of the record, not its start: a first record of 600 s is expected at t =
// 600, with d = 600 as its length.
std::string pulses(long long t, unsigned long long p, unsigned d) {
    return "out_pulses(" + std::to_string(t) + "," + std::to_string(p) + "," + std::to_string(d) + ")";
}
std::string pulses(const char* when, unsigned long long p, unsigned d) { return pulses(at(when), p, d); }
// The time here is the moment at which the out-of-band interval is announced. The event does not
// move the clock; the record that uses the interval does.
std::string oob_pi(long long t, unsigned d) {
    return "out_oob_pi(" + std::to_string(t) + "," + std::to_string(d) + ")";
}
std::string pi(unsigned d) { return "out_new_pi(" + std::to_string(d) + ")"; }

// One protocol and what the walk must make of it. Calls holds the events with rates shortened to
// "out_dr"; message is empty when the walk reaches the end of the protocol. In a fault row, calls
// lists what was reported before the fault.
struct Row {
    const char* name;
    const char* fw;
    Bytes events;
    Calls calls;
    std::string message;
};

// The first check also fills msg, so it has to come before the second. Both are EXPECTs, so a
// failing row does not hide the rows after it.
void run_rows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        std::string msg;
        EXPECT_EQ(event_calls(event_dump(r.fw, r.events), &msg, false), r.calls) << r.name << " (" << r.fw << ")";
        EXPECT_EQ(msg, r.message) << r.name << " (" << r.fw << ")";
    }
}

// Expected whenever a count word arrives with no regular interval in force: before the first
// interval event, after a protocol stop, and also when nothing but an out-of-band interval is
// pending.
const char* const kUndefined = "parse_prot: protocol interval undefined";

// ---------------------------------------------------------------------------
// Older event codes (firmware below 5.99).

TEST(OlderEvents, EveryEventKind) {
    // The clock starts at 0 and each record adds its interval: two 60 s records end at 60 and 120,
    // and a 600 s record after them at 720. A count word has its exponent in the top 5 bits and
    // its mantissa in the low 11: 08 01 is 1 x 2^1 = 2. The largest exponent is 29, because a
    // first byte from F0 on is a control byte. Out-of-band lengths are minutes, low byte first: 05
    // 00 is 5 x 60 = 300 s.
    run_rows({
        {"F2 then count word 00 05",
         "5.50",
         older_interval(0xF2) + count(5),
         {pi(3600), pulses(3600, 5, 3600), "out_dr"},
         ""},
        {"interval bytes F0 to F4",
         "5.50",
         {0xF0, 0xF1, 0xF2, 0xF3, 0xF4},
         {pi(604800), pi(86400), pi(3600), pi(600), pi(60)},
         ""},
        {"count word 08 01 is 2 pulses",
         "5.50",
         older_interval(0xF3) + Bytes{0x08, 0x01},
         {pi(600), pulses(600, 2, 600), "out_dr"},
         ""},
        {"count word EF FF is 2047 x 2^29 pulses",
         "5.50",
         older_interval(0xF3) + Bytes{0xEF, 0xFF},
         {pi(600), pulses(600, 2047ull << 29, 600), "out_dr"},
         ""},
        {"count word 00 00 is a record of 0 pulses",
         "5.50",
         older_interval(0xF3) + Bytes{0x00, 0x00},
         {pi(600), pulses(600, 0, 600), "out_dr"},
         ""},
        {"records move the time on by their interval",
         "5.50",
         older_interval(0xF4) + count(1) + count(2) + older_interval(0xF3) + count(3),
         {pi(60), pulses(60, 1, 60), "out_dr", pulses(120, 2, 60), "out_dr", pi(600), pulses(720, 3, 600), "out_dr"},
         ""},
        {"timestamp 30 14 25 12 09, then a 600 s record",
         "5.50",
         older_interval(0xF3) + Bytes{0xFE, 0x30, 0x14, 0x25, 0x12, 0x09} + count(5),
         {pi(600), ts("2009-12-25 14:30:00"), pulses("2009-12-25 14:40:00", 5, 600), "out_dr"},
         ""},
        {"FC is a dose-rate overflow", "5.50", {0xFC}, {"out_dr_ov()"}, ""},
        {"FF 00 00: the next count word is carried into the one after",
         "5.50",
         older_interval(0xF2) + Bytes{0xFF, 0x00, 0x00} + count(7) + count(3),
         {pi(3600), oob_pi(0, 0), pulses(3600, 10, 3600), "out_dr"},
         ""},
        {"FF 05 00 is 300 s, used once",
         "5.50",
         older_interval(0xF2) + Bytes{0xFF, 0x05, 0x00} + count(1) + count(2),
         {pi(3600), oob_pi(0, 300), pulses(300, 1, 300), "out_dr", pulses(3900, 2, 3600), "out_dr"},
         ""},
        {"FF FF FF is 65535 minutes",
         "5.50",
         older_interval(0xF2) + Bytes{0xFF, 0xFF, 0xFF} + count(1),
         {pi(3600), oob_pi(0, 3932100), pulses(3932100, 1, 3932100), "out_dr"},
         ""},
        {"two out-of-band events in a row: the second counts",
         "5.50",
         older_interval(0xF2) + older_oob(300) + older_oob(120) + count(1),
         {pi(3600), oob_pi(0, 300), oob_pi(0, 120), pulses(120, 1, 120), "out_dr"},
         ""},
        {"out-of-band interval starts at the current time",
         "5.50",
         older_interval(0xF3) + count(1) + older_oob(60) + count(2),
         {pi(600), pulses(600, 1, 600), "out_dr", oob_pi(600, 60), pulses(660, 2, 60), "out_dr"},
         ""},
    });
}

// A cut event must report nothing of itself: the calls end with the last complete event. An
// out-of-band interval does not replace the regular one, so a count word after it alone is still
// refused, although the interval itself has been reported.
TEST(OlderEvents, Faults) {
    std::vector<Row> rows = {
        {"count word before any interval", "5.50", count(5), {}, kUndefined},
        {"count word with only an out-of-band interval",
         "5.50",
         older_oob(300) + count(1),
         {oob_pi(0, 300)},
         kUndefined},
        {"count word cut after its first byte",
         "5.50",
         older_interval(0xF3) + Bytes{0x12},
         {pi(600)},
         "parse_prot: premature eop (no vn, v = 12)"},
        {"timestamp cut",
         "5.50",
         older_interval(0xF3) + Bytes{0xFE, 0x30, 0x14},
         {pi(600)},
         "parse_prot: premature eop (fti 5)"},
        {"out-of-band interval cut",
         "5.50",
         older_interval(0xF3) + Bytes{0xFF, 0x05},
         {pi(600)},
         "parse_prot: premature eop (oob 5)"},
    };
    // These are the control bytes without a meaning in the older set; F0 to F4, FC, FE and FF are
    // covered above. The two zero bytes behind each one make sure that the refusal is not caused
    // by missing payload.
    for (const std::uint8_t v : {0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFD}) {
        char m[64];
        std::snprintf(m, sizeof m, "parse_prot: bad 0xF? code: %02X", v);
        // Row keeps its message as a std::string, so it copies m, which goes out of scope with
        // each turn of the loop. The name is a bare pointer and must stay a string literal.
        rows.push_back({"bad control byte", "5.50", older_interval(0xF3) + Bytes{v, 0x00, 0x00}, {pi(600)}, m});
    }
    run_rows(rows);
}

// Each version sits at or next to a limit. In single precision 5.99 is about 5.9899998, 6.90 about
// 6.9000001 and 7.08 about 7.0799999, which agrees with the side on which each row expects it. F2,
// FC and F5 EA are useful probes because their meaning or validity changes with the set.
TEST(EventSets, VersionTextRulesChooseTheSet) {
    run_rows({
        // 5.99 rounds to just below 5.99: the older codes, where F2 is one byte.
        {"5.99 counts as below 5.99", "5.99", Bytes{0xF2} + count(5), {pi(3600), pulses(3600, 5, 3600), "out_dr"}, ""},
        {"6.00: F2 takes its vn and is refused", "6.00", Bytes{0xF2} + count(5), {}, "parse_prot: bad 0xF? code: F2"},
        {"6.00: FC is a dose-rate alarm", "6.00", {0xFC}, {"out_dr_alarm()"}, ""},
        {"6.00: F5 05 is 1 hour", "6.00", interval(0x05) + count(5), {pi(3600), pulses(3600, 5, 3600), "out_dr"}, ""},
        {"6.90 counts as 6.9: F8 is a diagnostic block",
         "6.90",
         diagnostic({0x00}) + flags(kRateAlarm),
         {"out_dr_alarm()"},
         ""},
        {"7.08 is not above 7.08: no calibration set change",
         "7.08",
         {0xF5, 0xEA},
         {},
         "parse_prot: unknown event code: ea"},
        {"7.10: F5 EA is a calibration set change", "7.10", {0xF5, 0xEA}, {"out_cds_changed(0)"}, ""},
    });
}

// ---------------------------------------------------------------------------
// Newer event codes (firmware 5.99 and above).

TEST(NewerEvents, ProtocolIntervalCodes) {
    // What each interval code means on the two sides of 7.0005: from 7.0005
    // on the codes move up by one, so that 0x00 stops the protocol and 0x0D
    // is new.
    constexpr unsigned kMinute = 60, kHour = 3600, kDay = 86400;
    // Each value in the right column is the left value of the row above, which is the shift by
    // one: code 05 is 3600 s on 6.50 and 7200 s on 7.05. A zero means something different in each
    // column, so the two must not be handled alike.
    const struct {
        std::uint8_t code;
        unsigned below_7_0005;  // seconds; 0: the code is unknown there
        unsigned from_7_0005;   // seconds; 0: the protocol stops
    } codes[] = {
        {0x00, 7 * kDay, 0},
        {0x01, 3 * kDay, 7 * kDay},
        {0x02, kDay, 3 * kDay},
        {0x03, 12 * kHour, kDay},
        {0x04, 2 * kHour, 12 * kHour},
        {0x05, kHour, 2 * kHour},
        {0x06, 30 * kMinute, kHour},
        {0x07, 10 * kMinute, 30 * kMinute},
        {0x08, 5 * kMinute, 10 * kMinute},
        {0x09, 2 * kMinute, 5 * kMinute},
        {0x0A, kMinute, 2 * kMinute},
        {0x0B, 30, kMinute},
        {0x0C, 10, 30},
        {0x0D, 0, 10},
    };
    for (const auto& c : codes) {
        std::string msg;
        // Code 0D has no meaning below 7.0005, so the loop leaves it out on 6.50; the first row
        // after the loop checks that it is refused there.
        if (c.below_7_0005 != 0) {
            EXPECT_EQ(event_calls(event_dump("6.50", interval(c.code)), &msg, false), Calls{pi(c.below_7_0005)})
                << "6.50, code " << int{c.code};
            EXPECT_EQ(msg, "");
        }
        // No exception is needed for code 00: a stop is reported as a new interval of 0 s, which
        // is the value in the table.
        EXPECT_EQ(event_calls(event_dump("7.05", interval(c.code)), &msg, false), Calls{pi(c.from_7_0005)})
            << "7.05, code " << int{c.code};
        EXPECT_EQ(msg, "");
    }
    // After a stop the earlier interval is gone, so the next count word is refused instead of
    // being given the old length of 60 s.
    run_rows({
        {"F5 0D below 7.0005 is unknown", "6.95", interval(0x0D), {}, "parse_prot: unknown event code: 0d"},
        {"F5 00 from 7.0005 stops the protocol",
         "7.05",
         interval(0x0B) + protocol_stop() + count(5),
         {pi(60), pi(0)},
         kUndefined},
        {"an interval change keeps a pending out-of-band interval",
         "7.05",
         interval(0x06) + oob(60) + interval(0x0B) + count(1) + count(1),
         {pi(3600), oob_pi(0, 60), pi(60), pulses(60, 1, 60), "out_dr", pulses(120, 1, 60), "out_dr"},
         ""},
    });
}

// The low three bits of F8 to FF are flags: 1 is the rate overflow, 2 the dose alarm, 4 the rate
// alarm. FD is F8 + 1 + 4, so it gives the overflow and then the rate alarm. FA is the exception:
// below 7.0005 it reports an overflow instead of a dose alarm, while FF there still gives all
// three calls.
TEST(NewerEvents, FlagEvents) {
    run_rows({
        {"F9", "7.05", {0xF9}, {"out_dr_ov()"}, ""},
        {"FA from 7.0005", "7.05", {0xFA}, {"out_d_alarm()"}, ""},
        {"FA below 7.0005 is an overflow only", "6.95", {0xFA}, {"out_dr_ov()"}, ""},
        {"FA on 6.00", "6.00", {0xFA}, {"out_dr_ov()"}, ""},
        {"FB", "7.05", {0xFB}, {"out_dr_ov()", "out_d_alarm()"}, ""},
        {"FC", "7.05", {0xFC}, {"out_dr_alarm()"}, ""},
        {"FD", "7.05", {0xFD}, {"out_dr_ov()", "out_dr_alarm()"}, ""},
        {"FE", "7.05", {0xFE}, {"out_d_alarm()", "out_dr_alarm()"}, ""},
        {"FF calls all three in bit order", "7.05", {0xFF}, {"out_dr_ov()", "out_d_alarm()", "out_dr_alarm()"}, ""},
        {"FF on 6.00", "6.00", {0xFF}, {"out_dr_ov()", "out_d_alarm()", "out_dr_alarm()"}, ""},
    });
}

// The length is a 16-bit number, low byte first, in steps of 10 s: 06 00 is 60 s and FF FF is
// 655350 s. Length 0 makes the next count word a carry, which gives no record and no rate and
// leaves the clock alone. Carries add up until a record takes them: 7 + 5 + 3 = 15 pulses at 600
// s. Even a carry needs a regular interval, as the last row shows.
TEST(NewerEvents, OutOfBandIntervalsAndCarriedPulses) {
    run_rows({
        {"F5 EE 06 00 is 60 s, used once",
         "7.05",
         interval(0x06) + Bytes{0xF5, 0xEE, 0x06, 0x00} + count(1) + count(2),
         {pi(3600), oob_pi(0, 60), pulses(60, 1, 60), "out_dr", pulses(3660, 2, 3600), "out_dr"},
         ""},
        {"F5 EE FF FF is 655350 s",
         "7.05",
         interval(0x06) + Bytes{0xF5, 0xEE, 0xFF, 0xFF} + count(1),
         {pi(3600), oob_pi(0, 655350), pulses(655350, 1, 655350), "out_dr"},
         ""},
        {"length 0: pulses carried, time kept",
         "7.05",
         interval(0x06) + oob(0) + count(7) + count(3),
         {pi(3600), oob_pi(0, 0), pulses(3600, 10, 3600), "out_dr"},
         ""},
        {"two carries add up",
         "6.50",
         interval(0x07) + oob(0) + count(7) + oob(0) + count(5) + count(3),
         {pi(600), oob_pi(0, 0), oob_pi(0, 0), pulses(600, 15, 600), "out_dr"},
         ""},
        {"a carry goes into an out-of-band record",
         "7.05",
         interval(0x06) + oob(0) + count(7) + oob(120) + count(3),
         {pi(3600), oob_pi(0, 0), oob_pi(0, 120), pulses(120, 10, 120), "out_dr"},
         ""},
        {"out-of-band interval cut",
         "7.05",
         interval(0x06) + Bytes{0xF5, 0xEE, 0x06},
         {pi(3600)},
         "parse_prot: premature eop (oob 6)"},
        {"pending length 0 and no interval", "7.05", oob(0) + count(7), {oob_pi(0, 0)}, kUndefined},
    });
}

TEST(NewerEvents, CarriedPulsesKeepAll64Bits) {
    // 2^32 pulses carried (count word B4 00: mantissa 1024, exponent 22)
    // plus 5: a 32-bit carry would report 5.
    std::string msg;
    // The rate is kept here because it must be computed from the full sum as well.
    // Single-precision numbers of this size are 64 apart, so 610839794 becomes the nearest
    // multiple of 64, 610839808.
    EXPECT_EQ(event_calls(event_dump("7.05", interval(0x06) + oob(0) + count(1024, 22) + count(5)), &msg, true),
              (Calls{pi(3600), oob_pi(0, 0), pulses(3600, 4294967301ull, 3600),
                     // R = 512 x 4294967301 / 3600, rounded: 610839794, in single precision.
                     "out_dr(610839808)"}));
    EXPECT_EQ(msg, "");
    // Two carries of 2047 x 2^29 each and one pulse.
    EXPECT_EQ(
        event_calls(event_dump("7.05", interval(0x06) + oob(0) + count(2047, 29) + oob(0) + count(2047, 29) + count(1)),
                    &msg, false),
        (Calls{pi(3600), oob_pi(0, 0), oob_pi(0, 0), pulses(3600, 2 * (2047ull << 29) + 1, 3600), "out_dr"}));
    EXPECT_EQ(msg, "");
}

// The event code and the length of a timestamp depend on the version: F5 EF with five bytes below
// 7.0005, F5 ED with six from there on. Above 7.08 EF is a calibration set change instead. A
// timestamp sets the clock, so a 600 s record after 14:30:00 ends at 14:40:00. The message for a
// cut timestamp is the same for both lengths.
TEST(NewerEvents, Timestamps) {
    run_rows({
        {"F5 EF: 5-byte form below 7.0005", "6.50", timestamp5(2009, 12, 25, 14, 30), {ts("2009-12-25 14:30:00")}, ""},
        {"F5 ED: 6-byte form from 7.0005",
         "7.05",
         timestamp6(2009, 12, 25, 14, 30, 15),
         {ts("2009-12-25 14:30:15")},
         ""},
        {"F5 ED above 7.08", "7.10", timestamp6(2009, 12, 25, 14, 30, 15), {ts("2009-12-25 14:30:15")}, ""},
        {"F5 ED below 7.0005 is unknown",
         "6.50",
         timestamp6(2009, 12, 25, 14, 30, 15),
         {},
         "parse_prot: unknown event code: ed"},
        {"F5 EF from 7.0005 up to 7.08 is unknown",
         "7.05",
         timestamp5(2009, 12, 25, 14, 30),
         {},
         "parse_prot: unknown event code: ef"},
        {"6-byte timestamp cut",
         "7.05",
         interval(0x0B) + Bytes{0xF5, 0xED, 0x15, 0x30},
         {pi(60)},
         "parse_prot: premature eop (fti6)"},
        {"5-byte timestamp cut",
         "6.95",
         interval(0x0A) + Bytes{0xF5, 0xEF, 0x30},
         {pi(60)},
         "parse_prot: premature eop (fti6)"},
        {"a record after a timestamp ends one interval later",
         "7.05",
         interval(0x08) + timestamp6(2009, 12, 25, 14, 30, 0) + count(5),
         {pi(600), ts("2009-12-25 14:30:00"), pulses("2009-12-25 14:40:00", 5, 600), "out_dr"},
         ""},
    });
}

// The byte after F8 counts itself: 03 skips two more bytes and 01 none, while 00 wraps round to
// 255. The skipped bytes are F5, which would be misread as events if the skip were too short, and
// the alarm behind them shows that it ends at the right place. The vn is fetched before the
// control byte is judged, so a lone F0 is reported as cut and not as a bad code.
TEST(NewerEvents, OtherCodes) {
    std::vector<Row> rows = {
        {"F8 03 skips two bytes", "6.95", {0xF8, 0x03, 0xF5, 0xF5, 0xFC}, {"out_dr_alarm()"}, ""},
        {"F8 01 skips nothing", "7.10", {0xF8, 0x01, 0xFC}, {"out_dr_alarm()"}, ""},
        {"F8 00 skips 255 bytes", "7.05", Bytes{0xF8, 0x00} + Bytes(255, 0xF5) + Bytes{0xFC}, {"out_dr_alarm()"}, ""},
        {"diagnostic block cut",
         "7.05",
         interval(0x0B) + Bytes{0xF8, 0x05, 0x00, 0x00},
         {pi(60)},
         "parse_prot: premature eop (diag)"},
        {"F8 below 6.9 is refused after its vn", "6.50", {0xF8, 0x03, 0x00, 0x00}, {}, "parse_prot: bad 0xF? code: F8"},
        {"ignored codes below 6.9", "6.50", {0xF5, 0xF0, 0xF5, 0xF3, 0xF5, 0xFE, 0xFC}, {"out_dr_alarm()"}, ""},
        {"F5 FF below 6.9 is unknown", "6.50", {0xF5, 0xFF}, {}, "parse_prot: unknown event code: ff"},
        {"F5 F3 from 6.9 is unknown", "6.95", {0xF5, 0xF3}, {}, "parse_prot: unknown event code: f3"},
        {"F5 EC is no calibration set code", "7.10", {0xF5, 0xEC}, {}, "parse_prot: unknown event code: ec"},
        {"F5 EE above 7.08 stays an out-of-band interval", "7.10", oob(60), {oob_pi(0, 60)}, ""},
        {"F0 as the last valid byte: its vn is missing",
         "6.95",
         {0xF0},
         {},
         "parse_prot: premature eop (no vn, v = F0)"},
        {"F5 as the last valid byte", "7.10", {0xF5}, {}, "parse_prot: premature eop (no vn, v = F5)"},
        {"F8 as the last valid byte", "7.05", {0xF8}, {}, "parse_prot: premature eop (no vn, v = F8)"},
        {"count word cut", "7.05", {0x0A}, {}, "parse_prot: premature eop (no vn, v = 0A)"},
        {"count word before any interval", "7.05", count(5), {}, kUndefined},
    };
    // The gaps in this list are F5, which introduces an event code, and F8, which opens a
    // diagnostic block. F9 to FF are flag events without a vn.
    for (const std::uint8_t v : {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF6, 0xF7}) {
        char m[64];
        std::snprintf(m, sizeof m, "parse_prot: bad 0xF? code: %02X", v);
        rows.push_back({"bad control byte with its vn", "7.05", {v, 0x00}, {}, m});
    }
    // The set number is the code minus 0xEA: EF gives 5 and FF gives 21. EC, ED and EE do not
    // follow this rule; EC is unknown, ED is the timestamp and EE the out-of-band interval.
    const std::pair<std::uint8_t, unsigned> cds[] = {{0xEA, 0},  {0xEB, 1},  {0xEF, 5}, {0xFA, 16},
                                                     {0xFB, 17}, {0xFE, 20}, {0xFF, 21}};
    for (const auto& [code, number] : cds)
        rows.push_back(
            {"calibration set code", "7.10", {0xF5, code}, {"out_cds_changed(" + std::to_string(number) + ")"}, ""});
    run_rows(rows);
}

TEST(NewerEvents, CalibrationSetChangeSwitchesTheTable) {
    // Table 0 gives R, table 1 twice R; 60 pulses in 60 s are R = 512.
    std::string msg;
    // A change acts on the records after it and leaves the clock and the interval alone. Set 17 is
    // reported under its own number but uses table 1, so the same 60 pulses give 1024 instead of
    // 512, and set 0 brings 512 back.
    EXPECT_EQ(event_calls(event_dump("7.10", interval(0x0B) + count(60) + cds(17) + count(60) + cds(0) + count(60)),
                          &msg, true),
              (Calls{pi(60), pulses(60, 60, 60), "out_dr(512)", "out_cds_changed(17)", pulses(120, 60, 60),
                     "out_dr(1024)", "out_cds_changed(0)", pulses(180, 60, 60), "out_dr(512)"}));
    EXPECT_EQ(msg, "");
}

// ---------------------------------------------------------------------------
// The payload check: "premature eop" or, below 6.9, "eodm" past the end of
// the device's memory.

TEST(PayloadCheck, EndOfDeviceMemory) {
    // The end of the payload is offset + needed, and the memory end itself is still allowed: 0x6FB
    // + 5 = 0x700 is a premature end, 0x6FC + 5 = 0x701 lies past the memory. A null result means
    // that enough valid bytes are left.
    struct Case {
        const char* name;
        double fw;
        unsigned offset;  // of the first payload byte
        std::uint16_t v_valid, needed;
        const char* result;
    };
    const Case cases[] = {
        {"enough bytes", 5.5, 0x10, 5, 5, nullptr},
        {"ends before the memory end", 5.5, 0x10, 4, 5, "parse_prot: premature eop"},
        {"ends exactly at 0x700", 5.5, 0x6FB, 4, 5, "parse_prot: premature eop"},
        {"ends at 0x701", 5.5, 0x6FC, 3, 5, "parse_prot: eodm"},
        {"dumpline6 below 6.9 ends at 0xFF00", 6.5, 0xFEFF, 0, 1, "parse_prot: premature eop"},
        {"dumpline6 below 6.9 ends at 0xFF01", 6.5, 0xFF00, 0, 1, "parse_prot: eodm"},
        {"from 6.9 on never eodm", 6.9, 0xFFFF, 0, 2, "parse_prot: premature eop"},
    };
    for (const Case& c : cases) {
        // The version goes through float and back, so the check sees it as a single-precision
        // value: 6.9 becomes about 6.9000001 and stays on the upper side of its limit, while 5.5
        // and 6.5 are exact.
        const char* r = check_v_valid(static_cast<double>(static_cast<float>(c.fw)), memory_image() + c.offset,
                                      c.v_valid, c.needed);
        // EXPECT_STREQ takes two null pointers as equal and a null pointer and a text as
        // different, so the row with enough bytes needs no special case.
        EXPECT_STREQ(r, c.result) << c.name;
    }
}

TEST(PayloadCheck, MessagesThroughTheWalk) {
    // 0x6FF valid bytes of firmware 5.50: interval bytes, then a timestamp
    // byte whose payload would end at 0x700 or 0x701.
    const auto older = [](std::size_t fe_offset) {
        // F4 is a complete event of one byte, so the walk meets every offset and reads the FE as a
        // control byte wherever it is put.
        Bytes b(0x6FF, 0xF4);
        b[fe_offset] = 0xFE;
        return b;
    };
    std::string msg;
    // The payload starts one byte after the FE: from 0x6FB five bytes end at 0x700, still inside
    // the memory. One offset further they end at 0x701 and the message changes.
    event_calls(event_dump("5.50", older(0x6FA)), &msg, false);
    EXPECT_EQ(msg, "parse_prot: premature eop (fti 5)");
    event_calls(event_dump("5.50", older(0x6FB)), &msg, false);
    EXPECT_EQ(msg, "parse_prot: eodm (fti 5)");
    event_calls(event_dump("5.50", older(0x6FE)), &msg, false);
    EXPECT_EQ(msg, "parse_prot: eodm (fti 5)");
    // The same byte at offset 0x0F of 16 valid bytes: the protocol ends early.
    Bytes short16(16, 0xF4);
    // Here the payload would end at 0x15, far below the memory end, so the fault is a protocol
    // that is too short.
    short16[15] = 0xFE;
    event_calls(event_dump("5.50", short16), &msg, false);
    EXPECT_EQ(msg, "parse_prot: premature eop (fti 5)");
    // Newer codes on the dumpline5 listing: a count word byte at 0x6FE.
    // Newer codes on the dumpline5 listing: an F5 EF timestamp whose event
    // code is the last valid byte.
    Bytes newer(0x6FF, 0xFC);
    // FC is a one-byte event in this set, so the walk arrives exactly at the F5. The payload would
    // begin at 0x6FF and its five bytes would end at 0x704, past 0x700.
    newer[0x6FD] = 0xF5;
    newer[0x6FE] = 0xEF;
    event_calls(event_dump("6.00", newer), &msg, false);
    EXPECT_EQ(msg, "parse_prot: eodm (fti6)");

    // dumpline6 below 6.9: the memory end is 0xFF00.
    const auto pairs = [](std::size_t n) {
        Bytes b;
        for (std::size_t i = 0; i < n; ++i) b.insert(b.end(), {0xF5, 0xF0});
        return b;
    };
    // 0x7F80 pairs fill 0xFF00 bytes, so the count byte lies at 0xFF00 and its second byte would
    // end at 0xFF02, past the memory end. With one pair less it would end at exactly 0xFF00, which
    // is the premature end expected next.
    event_calls(event_dump("6.50", pairs(0x7F80) + Bytes{0x00}), &msg, false);
    EXPECT_EQ(msg, "parse_prot: eodm (no vn, v = 00)");
    event_calls(event_dump("6.50", pairs(0x7F7F) + Bytes{0x00}), &msg, false);
    EXPECT_EQ(msg, "parse_prot: premature eop (no vn, v = 00)");
    // F9 is a one-byte event, so the count byte again lies at 0xFF00. The missing byte is past the
    // limit used below 6.9, yet from 6.9 on the message stays a premature end.
    Bytes diag = Bytes(0xFF00, 0xF9);
    diag.push_back(0x00);
    event_calls(event_dump("6.95", diag), &msg, false);
    EXPECT_EQ(msg, "parse_prot: premature eop (no vn, v = 00)");
}

// ---------------------------------------------------------------------------
// process_time: BCD fields, substitutes for invalid ones, day carry.

TEST(ProcessTime, FieldsSubstitutesAndDayCarry) {
    // The bytes run from the smallest unit to the largest, and the 6-byte form puts the seconds
    // first. Time and date are judged separately: one bad field replaces its whole half and leaves
    // the other half alone. Two-digit years up to 69 belong to 2000 and from 70 on to 1900. The
    // day is checked against 1 to 31 whatever the month, and a surplus runs over: 31 February 2010
    // is three days past the 28th, so 3 March.
    struct Case {
        const char* name;
        Bytes bytes;  // 5 or 6
        Calls calls;
    };
    // Kind 2 stands for an invalid time of day and kind 3 for an invalid date. If both are bad,
    // the time is reported first.
    const auto bad = [](int kind) { return "out_bad_data(" + std::to_string(kind) + ",1)"; };
    const Case cases[] = {
        {"5-byte form has seconds 0", {0x30, 0x14, 0x25, 0x12, 0x09}, {ts("2009-12-25 14:30:00")}},
        {"6-byte form", {0x59, 0x59, 0x23, 0x31, 0x12, 0x68}, {ts("2068-12-31 23:59:59")}},
        {"year 69 is 2069", {0x00, 0x00, 0x01, 0x01, 0x69}, {ts("2069-01-01 00:00:00")}},
        {"year 70 is 1970", {0x00, 0x00, 0x01, 0x01, 0x70}, {ts("1970-01-01 00:00:00")}},
        {"year 99 is 1999", {0x00, 0x00, 0x01, 0x01, 0x99}, {ts("1999-01-01 00:00:00")}},
        {"minutes 60: time 01:23:44, date kept", {0x60, 0x14, 0x25, 0x12, 0x09}, {bad(2), ts("2009-12-25 01:23:44")}},
        {"hours 24", {0x00, 0x24, 0x25, 0x12, 0x09}, {bad(2), ts("2009-12-25 01:23:44")}},
        {"seconds 60", {0x60, 0x00, 0x10, 0x25, 0x12, 0x09}, {bad(2), ts("2009-12-25 01:23:44")}},
        {"minutes 5A read as 60", {0x5A, 0x14, 0x25, 0x12, 0x09}, {bad(2), ts("2009-12-25 01:23:44")}},
        {"day 00: 26 April 1986, time kept", {0x30, 0x14, 0x00, 0x12, 0x09}, {bad(3), ts("1986-04-26 14:30:00")}},
        {"day 32", {0x30, 0x14, 0x32, 0x12, 0x09}, {bad(3), ts("1986-04-26 14:30:00")}},
        {"month 00", {0x30, 0x14, 0x25, 0x00, 0x09}, {bad(3), ts("1986-04-26 14:30:00")}},
        {"month 13", {0x30, 0x14, 0x25, 0x13, 0x09}, {bad(3), ts("1986-04-26 14:30:00")}},
        {"time and date both invalid", {0x99, 0x99, 0x00, 0x00, 0x09}, {bad(2), bad(3), ts("1986-04-26 01:23:44")}},
        {"31 February 2010 is 3 March", {0x00, 0x12, 0x31, 0x02, 0x10}, {ts("2010-03-03 12:00:00")}},
        {"31 February 2012 is 2 March", {0x00, 0x12, 0x31, 0x02, 0x12}, {ts("2012-03-02 12:00:00")}},
        {"31 April is 1 May", {0x00, 0x00, 0x31, 0x04, 0x21}, {ts("2021-05-01 00:00:00")}},
    };
    for (const Case& c : cases) {
        // The list of recorded calls is shared, so without this the calls of earlier cases would
        // be compared too.
        recorded_calls().clear();
        const std::uint8_t* p = c.bytes.data();
        std::int64_t t = 0;
        process_time(recording_table(), static_cast<std::uint8_t>(c.bytes.size()), &p, &t);
        EXPECT_EQ(recorded_calls(), c.calls) << c.name;
        // The pointer must pass the whole field even if its contents are invalid; otherwise the
        // walk would read the leftover bytes as events.
        EXPECT_EQ(p, c.bytes.data() + c.bytes.size()) << c.name;
    }
}

TEST(ProcessTime, Bcd2binAndNpe16) {
    EXPECT_EQ(bcd2bin(0x00), 0);
    EXPECT_EQ(bcd2bin(0x59), 59);
    EXPECT_EQ(bcd2bin(0x99), 99);
    // Digits above 9 are not rejected but computed as they are: 5 x 10 + 10 = 60, and FF gives 15
    // x 10 + 15 = 165. This is how a minute byte of 5A ends up out of range in process_time.
    EXPECT_EQ(bcd2bin(0x5A), 60);
    EXPECT_EQ(bcd2bin(0xFF), 165);
    const std::uint8_t b[] = {0x34, 0x12, 0xFF, 0xFF};
    const std::uint8_t* p = b;
    // The low byte comes first, so 34 12 reads as 0x1234, and each call moves the pointer on by
    // two bytes.
    EXPECT_EQ(npe16(&p), 0x1234);
    EXPECT_EQ(npe16(&p), 0xFFFF);
    EXPECT_EQ(p, b + 4);
}

// ---------------------------------------------------------------------------
// Rows, interval and the ordering rule as a report shows them.

std::string counters_dump(const Bytes& events) {
    // Table 1 is empty: after a change to set 1 every record has no rate.
    return dump_710(events, {.fw = "7.10Lb03",
                             .hw = "MSP430",
                             .status = "OK",
                             .calibration = {"B0 00 01 01 00", kCdiRateIsR, "B0 00 00 00 00"}})
        .text();
}

TEST(Counters, RowsWithARateAndTheLastInterval) {
    // The records end at 600, 1200, 1800, 1860 and 1920 s. The third falls under the empty table 1
    // and is printed without counting as a row. The last one holds the carried pulse and its own
    // two, 3 in all, so six count words give five records and four rows.
    const Bytes events = interval(0x08) + count(5) + count(6) + cds(1) + count(7) + cds(0) + interval(0x0B) + count(8) +
                         oob(0) + count(1) + count(2);
    const std::string dump = counters_dump(events);
    const Report text = run_report(dump, 1);
    // This has to be an ASSERT: the code below takes the last ten lines of the report, which a
    // failed run might not have.
    ASSERT_EQ(text.status, 0) << text.text;
    // Five records: one without a rate (table 1 empty).
    EXPECT_EQ(text.rows, 4);
    // The interval is the last one set, 60 s; the earlier 600 s and the out-of-band length of 0 do
    // not show up in it.
    EXPECT_EQ(text.interval, 60);
    const Report check = run_report(dump, 3);
    EXPECT_EQ(check.text, text.text);
    EXPECT_EQ(check.rows, 4);
    EXPECT_EQ(check.interval, 60);
    const Report csv = run_report(dump, 0);
    EXPECT_EQ(csv.rows, 4);
    EXPECT_EQ(csv.interval, 0) << "the CSV layout keeps no interval";

    const auto lines = report_lines(text.text);
    const std::vector<std::string> tail(lines.end() - 10, lines.end());
    // The printed rates are the scaled rates rounded to whole numbers: 512 x 5 / 600 = 4.27 gives
    // 4, 512 x 8 / 60 = 68.27 gives 68 and 512 x 3 / 60 = 25.6 gives 26.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "                      Protocol interval now 600 sec",
                        "01.01.1970  00:10:00        5 pulses in     600s, dH/dt =    4.000000 uSv/h",
                        "01.01.1970  00:20:00        6 pulses in     600s, dH/dt =    5.000000 uSv/h",
                        "\t\t      CDS changed: 1",
                        "01.01.1970  00:30:00        7 pulses in     600s, dH/dt = NaN",
                        "\t\t      CDS changed: 0",
                        "                      Protocol interval now 60 sec",
                        "01.01.1970  00:31:00        8 pulses in      60s, dH/dt =   68.000000 uSv/h",
                        "01.01.1970  00:31:00  OOB protocol interval of 0 sec",
                        "01.01.1970  00:32:00        3 pulses in      60s, dH/dt =   26.000000 uSv/h",
                    }));
}

TEST(Counters, StoppedProtocolLeavesIntervalZero) {
    // Interval, record and stop make only six bytes, and counters_dump adds no filler of its own.
    // The three one-byte alarms bring the size to nine, above the minimum of seven for the version
    // line.
    const Report r = run_report(counters_dump(interval(0x08) + count(5) + protocol_stop() + flags(kRateAlarm) +
                                              flags(kRateAlarm) + flags(kRateAlarm)),
                                3);
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.interval, 0);
    EXPECT_NE(r.text.find("                      Protocol has been stopped\r\n"), std::string::npos);
}

TEST(Ordering, EveryRecordIsFollowedByItsRate) {
    // A mixed protocol of every record-making event and the events between
    // records, on each firmware family.
    struct Protocol {
        const char* fw;
        Bytes events;
        std::size_t records;
    };
    // The record counts leave out the carries: 5.50 has six count words but five records. In the
    // 7.10 protocol the carried 4 pulses must outlast a calibration set change and three flag
    // calls before the last record takes them.
    const Protocol protocols[] = {
        // A record, a timestamp, a record, an interval of length 0 whose pulses
        // the next record carries, an overflow, an out-of-band record and an
        // interval change.
        {"5.50",
         older_interval(0xF3) + count(1) + older_timestamp(2021, 2, 1, 10, 0) + count(2) + older_oob(0) + count(3) +
             count(4) + older_overflow() + older_oob(120) + count(5, 1) + older_interval(0xF4) + count(6),
         5},
        {"6.50",
         interval(0x07) + count(1) + timestamp5(2021, 2, 1, 10, 0) + count(2) + flags(kRateOverflow | kDoseAlarm) +
             oob(0) + count(3) + count(4) + Bytes{0xF5, 0xF3} /* ignored */ + count(5, 1),
         4},
        {"7.10",
         interval(0x08) + count(1) + timestamp6(2021, 2, 1, 10, 0, 0) + count(2) + diagnostic({0x00}) + cds(1) +
             count(3) + oob(0) + count(4) + cds(0) + flags(kRateOverflow | kDoseAlarm | kRateAlarm) + count(5, 1),
         4},
    };
    for (const auto& [fw, events, expected_records] : protocols) {
        std::string msg;
        // The full rates are kept, so the pairing is checked on the calls as the decoder made
        // them. An empty fault means that each record had its rate right behind it.
        const RecordRates check = check_record_rates(event_calls(event_dump(fw, events), &msg, true));
        EXPECT_EQ(msg, "") << fw;
        EXPECT_EQ(check.fault, "") << fw;
        EXPECT_EQ(check.records, expected_records) << fw;
    }
}

TEST(Ordering, HoldsOnRandomProtocols) {
    // Random bytes, biased towards control bytes and event codes, on every
    // family: whatever the walk meets, each record gets exactly its one rate
    // right after it, and a walk that stops names a protocol fault.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The result comes from the middle of the word because the low bits of such a generator
        // repeat after very few steps.
        return static_cast<std::uint8_t>(seed >> 16);
    };
    const std::uint8_t common[] = {0xF0, 0xF2, 0xF4, 0xF5, 0xF8, 0xFA, 0xFC, 0xFE, 0xFF, 0x00,
                                   0x05, 0x08, 0x0B, 0xEA, 0xEB, 0xED, 0xEE, 0xEF, 0x01};
    for (const char* fw : {"5.50", "6.00", "6.50", "6.95", "7.05", "7.10"}) {
        std::size_t records = 0;
        for (int round = 0; round < 40; ++round) {
            // Each protocol opens with a 600 s interval, so count words can make records from the
            // start instead of stopping the walk at once.
            Bytes events = std::stod(fw) < 5.99 ? older_interval(0xF3) : interval(0x08);
            // The length lies between 16 and 215 bytes, which is above the size at which
            // event_dump would add its filler.
            const std::size_t n = 16 + next() % 200;
            while (events.size() < n) {
                const std::uint8_t r = next();
                // About five bytes in eight come from the list, the rest are arbitrary. The
                // elements are single bytes, so sizeof gives their number.
                events.push_back(r < 160 ? common[r % sizeof common] : next());
            }
            std::string msg;
            const RecordRates check = check_record_rates(event_calls(event_dump(fw, events), &msg, true));
            // Random bytes may well stop the walk, so a message is allowed, but it must come from
            // the protocol walk and not from an earlier stage such as the version or the
            // calibration.
            EXPECT_TRUE(msg.empty() || msg.rfind("parse_prot: ", 0) == 0) << fw << " round " << round << ": " << msg;
            EXPECT_EQ(check.fault, "") << fw << " round " << round;
            records += check.records;
        }
        // Without this the test could pass with nothing checked, if every walk stopped before its
        // first record. It asks for more than one record per round on average.
        EXPECT_GT(records, 40u) << fw << ": the random protocols make records";
    }
}

}  // namespace
}  // namespace mvprot::test
