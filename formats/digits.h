// Digits straight into a character buffer for the export rows, over the
// report's digit pairs. Each writes no terminator and returns the end.
#pragma once

#include <cstdint>

#include "UnmanagedWrap/util/decimal.h"

namespace mvprot::formats {

// "%02u" for 0 to 99.
inline char* put_2digits(char* p, unsigned v) {
    dec::put_2digits_at(p, v);
    return p + 2;
}

// "%llu".
inline char* put_u64(char* p, std::uint64_t v) {
    const int n = dec::count_digits(v);
    dec::put_digits_before(p + n, v);
    return p + n;
}

}  // namespace mvprot::formats
