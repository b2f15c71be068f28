// tsc: the timestamp text of the timed report lines. Times whose year has
// four digits take the fast route of ts_text.h; the others, and the times
// that gmtime cannot break down at all, the C library's (gmtime, strftime)
// with its failure texts.
#include <cstring>
#include <ctime>

#include "../util/util.h"
#include "output.h"
#include "ts_text.h"

namespace mvprot {

namespace {

thread_local char buff[22];
static_assert(sizeof buff > 21, "the fast text and its terminator fit");

const char* tsc_by_strftime(std::int64_t ts, bool csv) {
    std::tm tm{};
    if (mvprot::gmtime(&ts, &tm) != nullptr) {
        const char* fmt = csv ? "%d.%m.%Y;%H:%M:%S;" : "%d.%m.%Y  %H:%M:%S ";
        if (std::strftime(buff, sizeof buff, fmt, &tm) != 0) return buff;
    }
    // The CSV text fills the date field and leaves the time field empty, so
    // the line keeps its field count.
    return csv ? "(ts conversion failed!!);;" : "(ts conversion failed!!)";
}

}  // namespace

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
