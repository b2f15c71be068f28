#include <ctime>

#include "util.h"

namespace mvprot {

std::tm* gmtime(const std::int64_t* t, std::tm* out) {
    const std::time_t tt = static_cast<std::time_t>(*t);
    static_assert(sizeof(std::time_t) == 8, "64-bit time_t needed");
    return ::gmtime_r(&tt, out);
}

std::int64_t _mkgmtime(std::tm* tm) {
    const std::time_t t = ::timegm(tm);
    return static_cast<std::int64_t>(t);
}

}  // namespace mvprot
