/*
 * Cuts writable text into fields in place, its only state being the caller's pointer.
 */
#include <cstring>

#include "util.h"

namespace mvprot {

char* strsep(char** stringp, const char* delim) {
    char* start = *stringp;
    if (start == nullptr) return nullptr;
    char* sep = std::strpbrk(start, delim);
    // With delim ",", "a," yields "a", then "", then null.
    if (sep != nullptr) {
        *sep = '\0';
        *stringp = sep + 1;
    } else {
        *stringp = nullptr;
    }
    return start;
}

}  // namespace mvprot
