// tsc: the timestamp text of the timed report lines. Times whose year has
// four digits take the fast route of ts_text.h; the others, and the times
// that gmtime cannot break down at all, the general one: gmtime and the text
// that strftime would give, or the failure texts.
#include <charconv>
#include <cstring>
#include <ctime>

#include "../util/util.h"
#include "output.h"
#include "ts_text.h"

namespace mvprot {

namespace {

thread_local char buff[kTscFastReach + 1];
static_assert(sizeof buff > kTscFastReach, "the fast text's reach and its terminator fit");

// The bytes that strftime was given for the text and its terminator.
constexpr std::size_t kStrftimeBytes = 22;

// The text that strftime gives with "%d.%m.%Y;%H:%M:%S;" (CSV) or
// "%d.%m.%Y  %H:%M:%S " (text) into the 22 bytes of buff, written here: the
// year in plain decimal ("1", "-59", "10000"), null when the text and its
// terminator do not fit.
const char* strftime_text(const std::tm& tm, bool csv) {
    char year[16];
    const auto y = std::to_chars(year, year + sizeof year, std::int64_t{tm.tm_year} + 1900).ptr;
    const auto year_len = static_cast<std::size_t>(y - year);
    if (6 + year_len + (csv ? 10 : 11) >= kStrftimeBytes) return nullptr;
    TextWriter w(buff, kStrftimeBytes);
    dec::put_2digits(w, static_cast<unsigned>(tm.tm_mday));
    w.put('.');
    dec::put_2digits(w, static_cast<unsigned>(tm.tm_mon + 1));
    w.put('.');
    w.put(year, year_len);
    if (csv) {
        w.put(';');
    } else {
        w.put("  ");
    }
    dec::put_2digits(w, static_cast<unsigned>(tm.tm_hour));
    w.put(':');
    dec::put_2digits(w, static_cast<unsigned>(tm.tm_min));
    w.put(':');
    dec::put_2digits(w, static_cast<unsigned>(tm.tm_sec));
    w.put(csv ? ';' : ' ');
    w.terminate();
    return buff;
}

const char* tsc_by_strftime(std::int64_t ts, bool csv) {
    std::tm tm{};
    if (mvprot::gmtime(&ts, &tm) != nullptr) {
        if (const char* text = strftime_text(tm, csv)) return text;
    }
    // The CSV text fills the date field and leaves the time field empty, so
    // the line keeps its field count.
    return csv ? "(ts conversion failed!!);;" : "(ts conversion failed!!)";
}

}  // namespace

bool put_stamp_day(OutputSink& o, std::int64_t ts, bool csv) {
    std::int64_t day = 0;
    std::uint32_t second = 0;
    split_days(ts, &day, &second);
    const CivilDate c = civil_from_days(day);
    if (c.year < 1000 || c.year > 9999) {
        o.stamp_layout = kNoStamp;
        return false;
    }
    const auto y = static_cast<unsigned>(c.year);
    char* d = o.stamp_text;
    dec::put_2digits_at(d, c.day);
    d[2] = '.';
    dec::put_2digits_at(d + 3, c.month);
    d[5] = '.';
    dec::put_2digits_at(d + 6, y / 100);
    dec::put_2digits_at(d + 8, y % 100);
    if (csv) {
        d[10] = ';';
        d[19] = ';';
    } else {
        std::memcpy(d + 10, "  ", 2);
        d[20] = ' ';
    }
    o.stamp_day_start = day * 86400;
    o.stamp_layout = csv ? 0 : 1;
    return true;
}

char* put_tsc_general(char* p, std::int64_t ts, bool csv) {
    TextWriter w(p, kTscMaxChars);
    const char* text = tsc_by_strftime(ts, csv);
    w.put(text, std::strlen(text));
    return w.pos();
}

const char* tsc(std::int64_t ts) {
    OutputSink& o = sink();
    const bool csv = o.TmpOutReportType == 0;
    TextWriter w(buff, sizeof buff);
    if (put_tsc_fast(o, w, ts, csv)) {
        w.terminate();
        return buff;
    }
    return tsc_by_strftime(ts, csv);
}

}  // namespace mvprot
