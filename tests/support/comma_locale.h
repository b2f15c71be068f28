// A locale whose decimal point is a comma (German), made for this test
// process with the system's localedef, to show that the library reads and
// writes numbers with a decimal point whatever locale its host has set.
#pragma once

#include <locale.h>

namespace mvprot::test {

// The locale, made on the first call; (locale_t)0 when this machine cannot
// make one (no localedef or no German locale source).
locale_t comma_decimal_locale();

}  // namespace mvprot::test
