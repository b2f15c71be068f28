#include "comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <locale.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mvprot::test {

#if defined(_WIN32)

namespace {
// The German locale of the C runtime, with its decimal comma.
constexpr const char* kGerman = "German_Germany.1252";
}  // namespace

CommaLocale::CommaLocale() {
    previous_mode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* before = std::setlocale(LC_ALL, nullptr);
    previous_ = before != nullptr ? _strdup(before) : nullptr;
    active_ = std::setlocale(LC_ALL, kGerman) != nullptr;
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_ALL, previous_ != nullptr ? static_cast<const char*>(previous_) : "C");
    std::free(previous_);
    _configthreadlocale(previous_mode_);
}

bool comma_locale_available() {
    CommaLocale l;
    return l.active();
}

#else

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

locale_t comma_decimal_locale() {
    static const locale_t loc = make_comma_locale();
    return loc;
}

}  // namespace

CommaLocale::CommaLocale() {
    const locale_t comma = comma_decimal_locale();
    if (comma == static_cast<locale_t>(0)) return;
    previous_ = ::uselocale(comma);
    active_ = true;
}

CommaLocale::~CommaLocale() {
    if (active_) ::uselocale(static_cast<locale_t>(previous_));
}

bool comma_locale_available() { return comma_decimal_locale() != static_cast<locale_t>(0); }

#endif

}  // namespace mvprot::test
