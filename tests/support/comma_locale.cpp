#include "comma_locale.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mvprot::test {

namespace {

locale_t make_comma_locale() {
    char dir_template[] = "/tmp/mvprot_locale_XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) return static_cast<locale_t>(0);
    const std::string dir = dir_template;
    const std::string make = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    // localedef may warn with a nonzero status and still write the locale:
    // whether newlocale can load it decides.
    (void)std::system(make.c_str());
    const char* old = std::getenv("LOCPATH");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("LOCPATH", dir.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    // The C library keeps the search path it built from LOCPATH and never
    // frees it: a one-time allocation that is not ours to report.
    __lsan_disable();
#endif
    locale_t loc = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    if (old != nullptr)
        ::setenv("LOCPATH", saved.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    // The loaded locale is mapped into memory: its files can go.
    (void)std::system(("rm -rf '" + dir + "'").c_str());
    return loc;
}

}  // namespace

locale_t comma_decimal_locale() {
    static const locale_t loc = make_comma_locale();
    return loc;
}

}  // namespace mvprot::test
