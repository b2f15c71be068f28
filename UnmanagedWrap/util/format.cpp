#include <cstdio>

#include "util.h"

namespace mvprot {

namespace {
// The decoder's formatted messages: one buffer per thread, overwritten by
// every message.
thread_local char msg[256];
}  // namespace

locale_t c_locale() {
    // The "C" locale is built into the C library: this cannot fail and
    // allocates nothing.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

int c99_vsnprintf(char* outBuf, std::size_t size, const char* format, std::va_list ap) {
    // vsnprintf already returns the length of the whole text and always
    // terminates a buffer of nonzero size. The locale is switched for this
    // thread only, so that "%.2f" gives a decimal point under any host locale.
    const locale_t previous = ::uselocale(c_locale());
    const int n = std::vsnprintf(size != 0 ? outBuf : nullptr, size, format, ap);
    ::uselocale(previous);
    return n;
}

int c99_snprintf(char* outBuf, std::size_t size, const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    int n = c99_vsnprintf(outBuf, size, format, ap);
    va_end(ap);
    return n;
}

const char* shit(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    c99_vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    return msg;
}

}  // namespace mvprot
