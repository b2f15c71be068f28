#include <ctime>

#include "../util/util.h"
#include "output.h"

namespace mvprot {

namespace {
thread_local char buff[22];
}

const char* tsc(std::int64_t ts) {
    const bool csv = sink().TmpOutReportType == 0;
    std::tm tm{};
    if (mvprot::gmtime(&ts, &tm) != nullptr) {
        const char* fmt = csv ? "%d.%m.%Y;%H:%M:%S;" : "%d.%m.%Y  %H:%M:%S ";
        if (std::strftime(buff, sizeof buff, fmt, &tm) != 0) return buff;
    }
    // The CSV text fills the date field and leaves the time field empty, so
    // the line keeps its field count.
    return csv ? "(ts conversion failed!!);;" : "(ts conversion failed!!)";
}

}  // namespace mvprot
