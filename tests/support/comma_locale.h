// A locale whose decimal point is a comma (German), set for the calling
// thread, to show that the library reads and writes numbers with a decimal
// point whatever locale its host has set. On Linux it is made for this test
// process with the system's localedef; on Windows it is the C runtime's
// German locale, set for this thread alone.
#pragma once

namespace mvprot::test {

// Sets the calling thread's locale to the comma locale while it lives, and
// the previous one back when it goes. active() is false when this machine
// cannot make one (no localedef or no German locale source).
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    void* previous_ = nullptr;  // the thread's locale before (POSIX), or its name (Windows)
    int previous_mode_ = 0;     // the thread-locale mode before (Windows)
};

// Whether a comma locale can be had on this machine.
bool comma_locale_available();

}  // namespace mvprot::test
