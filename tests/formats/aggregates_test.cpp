// Aggregates by hour, day, ISO week and month, checked against sums made
// here second by second with the standard library's own calendar, and
// the line protocol's rows and escapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "mvprot/formats.h"
#include "support/export_readers.h"
#include "support/files.h"

namespace mvprot::formats {
namespace {

using test::JsonValue;

// The period of a second, by the standard library's own calendar
// (std::chrono): a key that is the same for every second of one period.
std::int64_t reference_key(Period p, std::int64_t t) {
    using namespace std::chrono;
    const sys_seconds tp{seconds{t}};
    // floor rounds towards the past, so a time before 1970 lands in the right day: t = -1 gives
    // day -1, 1969-12-31, where a truncating cast would give day 0.
    const sys_days day = floor<days>(tp);
    switch (p) {
        case Period::kHour: return floor<hours>(tp).time_since_epoch().count();
        case Period::kDay: return day.time_since_epoch().count();
        // The difference of two weekdays is always 0 to 6 days, so a Sunday goes back six days to
        // its Monday and a Monday stays. Day 0, a Thursday, gives -3, which is 1969-12-29.
        case Period::kWeek: return (day - (weekday{day} - Monday)).time_since_epoch().count();
        case Period::kMonth: {
            const year_month_day ymd{day};
            // December 2021 gives 202112 and January 2022 gives 202201. Unlike the other keys this
            // is no count since 1970, so a key can be compared only with keys of the same period
            // and never with a start time.
            return static_cast<int>(ymd.year()) * 100 + static_cast<unsigned>(ymd.month());
        }
    }
    return 0;
}

// The sums of one device in one period. Seconds and pulses take in every interval, while the rate
// figures take in only those with a rate, which is why rated seconds are counted apart.
struct Reference {
    std::uint64_t seconds = 0;
    // The rate sum is rate times seconds and the variance is in the square of that unit. Dividing
    // the sum, or the root of the variance, by 3600 gives a dose; dividing by the rated seconds
    // gives a mean rate.
    double pulses = 0, rate_seconds = 0, variance = 0;
    std::uint64_t rated_seconds = 0;
    std::vector<float> rates;  // of the intervals with a second in it
    // Ties an entry to a row under test, as the map's key is not a start time. It has a meaning
    // only once a second has been counted.
    std::int64_t first_second = 0;
};

// Sums second by second: each second of an interval carries pulses/seconds
// of its pulses and its rate.
std::map<std::pair<std::string, std::int64_t>, Reference> reference_sums(const std::vector<IntervalRow>& rows,
                                                                         Period p) {
    std::map<std::pair<std::string, std::int64_t>, Reference> sums;
    for (const IntervalRow& r : rows) {
        std::map<std::int64_t, double> pulses_in;  // this interval's pulses per period
        // The end is exclusive: 3600 seconds ending at 00:20:00 run from 23:20:00 to 00:19:59. An
        // interval of no length never enters the loop, so the divisions by its seconds below are
        // not reached.
        for (std::int64_t t = r.end - r.seconds; t < r.end; ++t) {
            const auto key = std::make_pair(std::string(r.device), reference_key(p, t));
            Reference& s = sums[key];
            // A count of zero marks a fresh entry, whose first second is not yet set, so this must
            // come before the count goes up. The minimum is needed because rows may come out of
            // time order.
            s.first_second = s.seconds == 0 ? t : std::min(s.first_second, t);
            ++s.seconds;
            s.pulses += static_cast<double>(r.pulses) / r.seconds;
            pulses_in[key.second] += static_cast<double>(r.pulses) / r.seconds;
            if (r.has_rate) {
                s.rate_seconds += r.rate;
                ++s.rated_seconds;
            }
        }
        // An interval without a rate has already given its seconds and pulses. It must add no rate
        // and no variance, or it would pull the minimum down to 0.
        if (!r.has_rate) continue;
        // The rate enters once for each period the interval touches, however few of its seconds
        // lie there, so one interval can set the minimum or maximum of two periods.
        for (const auto& [key, share] : pulses_in) sums[{std::string(r.device), key}].rates.push_back(r.rate);
        // The variance of a period's share: (rate x seconds in it)^2 / its pulses.
        std::map<std::int64_t, std::uint64_t> seconds_in;
        for (std::int64_t t = r.end - r.seconds; t < r.end; ++t) ++seconds_in[reference_key(p, t)];
        for (const auto& [key, n] : seconds_in) {
            const double share = pulses_in[key];
            const double rs = r.rate * static_cast<double>(n);
            // With 360 pulses in 3600 seconds at 0.25, the 2400 seconds before midnight hold 240
            // pulses; rs is 600 and the variance 600 x 600 / 240 = 1500. A share of no pulses is
            // divided by 1 instead of 0. Variances of separate intervals add up, so the root is
            // taken only when the sums are compared.
            sums[{std::string(r.device), key}].variance += rs * rs / (share > 0 ? share : 1.0);
        }
    }
    return sums;
}

std::vector<IntervalRow> sample_rows(const Records& r, std::string_view device) {
    std::vector<IntervalRow> rows;
    // A missing rate becomes 0 with a false flag. The flag has to be carried along, because 0 is
    // also a rate an interval can really have.
    for (const Interval& i : r.intervals)
        rows.push_back({device, i.end, i.seconds, i.pulses, has_rate(i) ? i.rate : 0.0f, has_rate(i)});
    return rows;
}

TEST(Periods, StartsAndEndsOnTheCalendar) {
    // The inputs carry no zone and are read as UTC, as the expected texts show. Times that are
    // already a start must stay where they are, and the last second of a period must not slip into
    // the next.
    const struct {
        Period p;
        const char* t;
        const char* start;
        const char* next;
    } cases[] = {
        {Period::kHour, "2021-11-03T07:59:59", "2021-11-03T07:00:00Z", "2021-11-03T08:00:00Z"},
        {Period::kDay, "2021-11-03T00:00:00", "2021-11-03T00:00:00Z", "2021-11-04T00:00:00Z"},
        {Period::kWeek, "2021-11-03T07:00:00", "2021-11-01T00:00:00Z", "2021-11-08T00:00:00Z"},  // a Wednesday
        {Period::kWeek, "2021-11-07T23:59:59", "2021-11-01T00:00:00Z", "2021-11-08T00:00:00Z"},  // Sunday
        {Period::kWeek, "2021-11-08T00:00:00", "2021-11-08T00:00:00Z", "2021-11-15T00:00:00Z"},  // Monday
        {Period::kWeek, "1970-01-01T00:00:00", "1969-12-29T00:00:00Z", "1970-01-05T00:00:00Z"},
        {Period::kWeek, "2021-01-01T12:00:00", "2020-12-28T00:00:00Z", "2021-01-04T00:00:00Z"},  // ISO week 53
        {Period::kMonth, "2020-02-29T23:00:00", "2020-02-01T00:00:00Z", "2020-03-01T00:00:00Z"},
        {Period::kMonth, "2021-12-31T23:59:59", "2021-12-01T00:00:00Z", "2022-01-01T00:00:00Z"},
        {Period::kMonth, "1969-12-31T23:59:59", "1969-12-01T00:00:00Z", "1970-01-01T00:00:00Z"},
        {Period::kDay, "1969-12-31T23:59:59", "1969-12-31T00:00:00Z", "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        TimeArgument t;
        ASSERT_TRUE(parse_time_argument(c.t, &t)) << c.t;
        const std::int64_t start = period_start(c.p, t.t);
        EXPECT_EQ(iso_time_text(start), c.start) << c.t;
        // The next start is asked for from the start just found, not from the time itself, so a
        // wrong start shows up in both checks.
        EXPECT_EQ(iso_time_text(next_period_start(c.p, start)), c.next) << c.t;
    }
    Period p;
    // Names must match exactly: a capital, a plural or a trailing blank is refused. The period is
    // read only after a call that succeeded, since nothing sets it before.
    for (const char* bad : {"", "Day", "days", "year", "hour "}) EXPECT_FALSE(parse_period(bad, &p)) << bad;
    EXPECT_TRUE(parse_period("month", &p));
    EXPECT_EQ(p, Period::kMonth);
}

// The demo sample and a few intervals that cross an hour, a midnight, a
// Sunday night and a year's end, with one without a rate and one of no
// pulses, from two devices.
std::vector<IntervalRow> fixture_rows() {
    const std::string dump = test::read_file(test::sample_path("demo.dmp"));
    static const std::vector<IntervalRow> demo = sample_rows(read_records(dump.c_str()), "23456");
    // A copy, so the rows added below do not pile up in the static list from one call to the next.
    std::vector<IntervalRow> rows = demo;
    TimeArgument t;
    parse_time_argument("2022-01-01T00:20:00", &t);  // a Saturday: 2021-12-31 23:20 to 00:20 crosses all
    // The blank, comma and equals sign in the device's name make the CSV test depend on quoting.
    rows.push_back({"B=2, x", t.t, 3600, 360, 0.25f, true});
    rows.push_back({"B=2, x", t.t + 600, 600, 0, 0.0f, true});
    // This leaves the hour from 00:00 with 1200 + 600 + 600 = 2400 seconds but only 1800 rated
    // ones, so a mean taken over all seconds would fail the comparison.
    rows.push_back({"B=2, x", t.t + 1200, 600, 50, 0.0f, false});
    parse_time_argument("2021-11-08T00:05:00", &t);  // Sunday 23:55 into Monday
    // 300 seconds and 50 pulses fall on each side of the week's boundary.
    rows.push_back({"B=2, x", t.t, 600, 100, 0.5f, true});
    return rows;
}

TEST(Aggregates, EveryPeriodAgreesWithSumsMadeSecondBySecond) {
    const std::vector<IntervalRow> rows = fixture_rows();
    for (const Period p : {Period::kHour, Period::kDay, Period::kWeek, Period::kMonth}) {
        SCOPED_TRACE(static_cast<int>(p));
        Aggregates a(p);
        for (const IntervalRow& r : rows) a.add(r);
        const std::vector<PeriodRow> got = a.rows();
        const auto want = reference_sums(rows, p);
        // Equal counts, together with a match for each row below, show that no period is missing
        // and none is made up.
        ASSERT_EQ(got.size(), want.size());
        double total_seconds = 0, total_pulses = 0;
        std::int64_t previous = INT64_MIN;
        for (const PeriodRow& g : got) {
            // Equal starts are allowed, because two devices can have a row for the same period.
            EXPECT_LE(previous, g.start);  // in time order
            previous = g.start;
            // The period the reference puts its first second in is this one.
            bool found = false;
            for (const auto& [key, w] : want) {
                // The entry is found by device and by its first second lying in the row's
                // half-open range. Periods of one device do not overlap, so at most one entry
                // fits.
                if (key.first != g.device || w.first_second < g.start || w.first_second >= g.end) continue;
                found = true;
                EXPECT_EQ(g.seconds, w.seconds) << iso_time_text(g.start);
                // The reference adds up thousands of rounded fractions, so it drifts with the size
                // of the sum. The 1 keeps a tolerance for periods without pulses.
                EXPECT_NEAR(g.pulses, w.pulses, 1e-6 * (1 + w.pulses));
                EXPECT_DOUBLE_EQ(g.coverage, static_cast<double>(w.seconds) / static_cast<double>(g.end - g.start));
                // Both sides must agree on having a rate before the rate figures are compared; the
                // reference's list of rates would otherwise be empty and have no minimum to read.
                ASSERT_EQ(g.has_rate, w.rated_seconds > 0);
                if (!g.has_rate) continue;
                EXPECT_NEAR(g.usv_h, w.rate_seconds / static_cast<double>(w.rated_seconds), 1e-9);
                EXPECT_NEAR(g.dose_usv, w.rate_seconds / 3600.0, 1e-9);
                EXPECT_NEAR(g.dose_usv_u, std::sqrt(w.variance) / 3600.0, 1e-9);
                EXPECT_NEAR(g.usv_h_u, std::sqrt(w.variance) / static_cast<double>(w.rated_seconds), 1e-9);
                // Compared exactly, as the minimum and maximum are rates passed through and not
                // calculated.
                EXPECT_EQ(g.usv_h_min, *std::min_element(w.rates.begin(), w.rates.end()));
                EXPECT_EQ(g.usv_h_max, *std::max_element(w.rates.begin(), w.rates.end()));
            }
            EXPECT_TRUE(found) << g.device << " " << iso_time_text(g.start);
            total_seconds += static_cast<double>(g.seconds);
            total_pulses += g.pulses;
        }
        // Nothing is lost or counted twice in the division.
        double seconds = 0, pulses = 0;
        for (const IntervalRow& r : rows) {
            seconds += r.seconds;
            pulses += static_cast<double>(r.pulses);
        }
        // Whole seconds add up exactly in a double, so no tolerance is needed here, unlike for the
        // divided pulses.
        EXPECT_EQ(total_seconds, seconds);
        EXPECT_NEAR(total_pulses, pulses, 1e-6);
    }
}

TEST(Aggregates, AnIntervalAcrossMidnightIsDividedByTime) {
    TimeArgument t;
    parse_time_argument("2021-11-04T00:10:00", &t);
    Aggregates a(Period::kDay);
    a.add({"7", t.t, 1800, 300, 0.3f, true});  // 20 min before midnight, 10 after
    const std::vector<PeriodRow> rows = a.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].seconds, 1200u);
    EXPECT_EQ(rows[1].seconds, 600u);
    // 300 pulses x 1200 / 1800 seconds = 200, and the remaining 600 seconds get 100.
    EXPECT_DOUBLE_EQ(rows[0].pulses, 200);
    EXPECT_DOUBLE_EQ(rows[1].pulses, 100);
    // The interval counts once in each day it touches, so the counts of all periods can add up to
    // more than the intervals put in.
    EXPECT_EQ(rows[0].intervals, 1u);
    EXPECT_EQ(rows[1].intervals, 1u);
    // The float is widened before the sum: 0.3f differs from the double 0.3 by about 1e-8, which
    // would already break a tolerance of 1e-12.
    EXPECT_NEAR(rows[0].dose_usv, static_cast<double>(0.3f) * 1200 / 3600.0, 1e-12);
    // 200 pulses of the day before: 1/sqrt(200) of its dose.
    EXPECT_NEAR(rows[0].dose_usv_u, rows[0].dose_usv / std::sqrt(200.0), 1e-12);
    EXPECT_NEAR(rows[1].usv_h_u, rows[1].usv_h / std::sqrt(100.0), 1e-9);
}

TEST(Aggregates, CsvAndNdjsonRowsReadBackWithTheirColumns) {
    const std::vector<IntervalRow> rows = fixture_rows();
    StringSink csv, nd;
    ExportWriter wc(csv, Format::kCsv, Rows::kIntervals, Period::kDay);
    ExportWriter wn(nd, Format::kNdjson, Rows::kBoth, Period::kDay);
    for (const IntervalRow& r : rows) {
        wc.interval(r);
        wn.interval(r);
        wn.event({r.device, r.end, true, "overflow", 0, false});  // no row of an aggregate
    }
    ASSERT_TRUE(wc.finish());
    ASSERT_TRUE(wn.finish());
    const test::CsvTable t = test::csv_of(csv.text);
    const std::vector<std::string> header = {"device",    "period_start", "period_end", "intervals", "seconds",
                                             "coverage",  "pulses",       "usv_h",      "usv_h_u",   "usv_h_min",
                                             "usv_h_max", "dose_usv",     "dose_usv_u"};
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], header);
    const std::vector<JsonValue> lines = test::ndjson_of(nd.text);
    // The CSV has one line more, its header, which the writer's own count of rows leaves out.
    ASSERT_EQ(lines.size() + 1, t.size());
    EXPECT_EQ(wc.rows_written(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const JsonValue& v = lines[i];
        EXPECT_EQ(v["type"].text, "period");
        // The header's names also serve as the JSON keys, so a column renamed in one format only
        // is caught.
        for (std::size_t c = 0; c < header.size(); ++c) {
            const JsonValue& f = v[header[c]];
            if (f.kind == JsonValue::kNull)
                EXPECT_EQ(t[i + 1][c], "") << header[c];
            else
                EXPECT_EQ(t[i + 1][c], f.text) << header[c];
        }
    }
    EXPECT_EQ(t.back()[0], "B=2, x");
}

TEST(Aggregates, APeriodWithoutARateLeavesItsRateFiguresEmpty) {
    StringSink csv, nd;
    ExportWriter wc(csv, Format::kCsv, Rows::kIntervals, Period::kHour);
    ExportWriter wn(nd, Format::kNdjson, Rows::kIntervals, Period::kHour);
    for (ExportWriter* w : {&wc, &wn}) {
        // The 600 seconds end at 07:10, inside one hour, so the coverage is 600 / 3600 and the
        // pulses stay whole.
        w->interval({"7", 1635923400, 600, 50, 0, false});
        ASSERT_TRUE(w->finish());
    }
    EXPECT_EQ(csv.text.substr(csv.text.find('\n') + 1),
              "7,2021-11-03T07:00:00Z,2021-11-03T08:00:00Z,1,600,0.16666666666666666,50,,,,,,\n");
    const JsonValue v = test::ndjson_of(nd.text).at(0);
    for (const char* key : {"usv_h", "usv_h_u", "usv_h_min", "usv_h_max", "dose_usv", "dose_usv_u"})
        EXPECT_EQ(v[key].kind, JsonValue::kNull) << key;
    EXPECT_EQ(v["pulses"].number, 50);
}

TEST(InfluxExport, LinesEscapesAndEvents) {
    StringSink out;
    ExportWriter w(out, Format::kInflux, Rows::kBoth);
    w.interval({"23456", 1635923400, 600, 177, 0.101978f, true});
    // In a tag, blanks, commas and equals signs get a backslash before them, while a backslash of
    // the name itself turns into a slash. Without that, one at the end would escape the blank that
    // closes the tags.
    w.interval({"a b,c=d\\ e\\", 1635924000, 600, 0, 0, false});  // a backslash before an escape
    w.interval({"", 1635924600, 0, 3, 0, false});                 // no length: no cpm
    w.event({"23456", 1635924000, true, "dose_rate_alarm", 0, false});
    w.event({"23456", 0, false, "interval_change", 600, true});  // untimed: no line
    // The same text is written by two rules: as a tag its quote stays and its backslash becomes a
    // slash, as a quoted field both are escaped.
    w.event({"23456", 1635924000, true, "out\"of\\band", 60, true});
    ASSERT_TRUE(w.finish());
    // 177 pulses in 600 seconds are 17.7 a minute, with an uncertainty of sqrt(177) / 10 = 1.3304;
    // the rate's is 0.101978 / sqrt(177). The row of no pulses has 0.1, the uncertainty of a
    // single pulse.
    EXPECT_EQ(out.text,
              "radiation,device=23456 pulses=177i,seconds=600i,cpm=17.7,usv_h=0.101978,usv_h_u=0.0076651354,"
              "cpm_u=1.330413469565007 1635923400\n"
              "radiation,device=a\\ b\\,c\\=d/\\ e/ pulses=0i,seconds=600i,cpm=0,cpm_u=0.1 1635924000\n"
              "radiation pulses=3i,seconds=0i 1635924600\n"
              "radiation_event,device=23456,kind=dose_rate_alarm event=\"dose_rate_alarm\" 1635924000\n"
              "radiation_event,device=23456,kind=out\"of/band event=\"out\\\"of\\\\band\",value=60i 1635924000\n");
}

TEST(InfluxExport, PointsOfATimeTheirDeviceAlreadyHasAreNumbered) {
    // A clock set back: device 1 has three intervals ending at 600 and two
    // timestamps at 0; the numbers start again for the next device, and
    // events of different kinds at one second are apart by their kind.
    StringSink out;
    // InfluxDB keeps one point for each measurement, tag set and time, so without the extra tag a
    // later point would overwrite fields of an earlier one.
    ExportWriter w(out, Format::kInflux, Rows::kBoth);
    w.event({"1", 0, true, "timestamp", 0, false});
    w.interval({"1", 600, 600, 10, 0.1f, true});
    w.interval({"1", 1200, 600, 11, 0.1f, true});
    w.event({"1", 0, true, "timestamp", 0, false});
    w.event({"1", 0, true, "interval_change", 600, true});
    // The point at 1200 lies between this one and the first at 600, so comparing with the previous
    // row alone would not find the repeat.
    w.interval({"1", 600, 600, 12, 0.1f, true});
    w.interval({"1", 600, 600, 13, 0.1f, true});
    w.interval({"2", 600, 600, 14, 0.1f, true});
    ASSERT_TRUE(w.finish());
    std::vector<std::string> heads;
    for (std::size_t at = 0; at < out.text.size();) {
        const std::size_t end = out.text.find('\n', at);
        const std::string line = out.text.substr(at, end - at);
        // Keeps the measurement with its tags and the time, and drops the fields between the first
        // and the last blank. This works because no tag here holds a blank.
        heads.push_back(line.substr(0, line.find(' ')) + " " + line.substr(line.rfind(' ') + 1));
        at = end + 1;
    }
    EXPECT_EQ(heads, (std::vector<std::string>{
                         "radiation_event,device=1,kind=timestamp 0",
                         "radiation,device=1 600",
                         "radiation,device=1 1200",
                         "radiation_event,device=1,kind=timestamp,repeat=1 0",
                         "radiation_event,device=1,kind=interval_change 0",
                         "radiation,device=1,repeat=1 600",
                         "radiation,device=1,repeat=2 600",
                         "radiation,device=2 600",
                     }));
    // The other formats write their rows as they are.
    StringSink csv;
    ExportWriter c(csv, Format::kCsv, Rows::kIntervals);
    c.interval({"1", 600, 600, 10, 0.1f, true});
    c.interval({"1", 600, 600, 12, 0.1f, true});
    ASSERT_TRUE(c.finish());
    EXPECT_EQ(csv.text.find("repeat"), std::string::npos);
}

TEST(InfluxExport, TakesNoPeriodsAndIsInTheTable) {
    const ExportFormat* f = export_format_named("influx");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->periods);
    EXPECT_TRUE(export_format(Format::kCsv).periods);
    // A writer asked for periods in a format without them writes its rows.
    StringSink out;
    ExportWriter w(out, Format::kInflux, Rows::kIntervals, Period::kDay);
    w.interval({"1", 1635923400, 600, 1, 0.1f, true});
    ASSERT_TRUE(w.finish());
    // The twentieth character is the p of the first field, pulses, so this is an interval's own
    // line and not a period's.
    EXPECT_EQ(out.text.substr(0, 20), "radiation,device=1 p");
}

}  // namespace
}  // namespace mvprot::formats
