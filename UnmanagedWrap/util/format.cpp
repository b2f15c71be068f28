// Bounded formatting with the C99 result (c99_vsnprintf) and the decoder's
// message formatter (shit), on the project's own conversions.
//
// The text is what C's printf family writes in the "C" locale: the C
// runtime is not asked, because runtimes differ (a host locale with a
// decimal comma turns "(2.01)" into "(2,01)"; runtimes print infinities and
// NaNs differently). The conversions are the ones the decoder's messages,
// the device information lines and the report's fallback lines use: %d, %u,
// %x, %X, %s and %f, with the flags '-' and '0', a width and a precision,
// and "%%". Integers are written with std::to_chars, %f with std::to_chars
// in its printf-equal fixed form, then width and precision are applied as
// printf applies them. Anything else (another conversion, a length
// modifier, the flags '+', ' ' and '#', a '*' width or precision, a
// positional argument) is a formatting error: the text stops before it and
// the result is -1.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "util.h"

namespace mvprot {

namespace {

// The decoder's formatted messages: one buffer per thread, overwritten by
// every message.
thread_local char msg[256];

// Counts every character of the text and stores those that fit before the
// terminator's place.
class Out {
public:
    Out(char* buf, std::size_t size) : buf_(buf), room_(size != 0 ? size - 1 : 0) {}
    void put(std::string_view s) {
        if (s.empty()) return;
        if (n_ < room_) std::memcpy(buf_ + n_, s.data(), std::min(s.size(), room_ - n_));
        n_ += s.size();
    }
    void fill(char c, std::size_t count) {
        if (n_ < room_) std::memset(buf_ + n_, c, std::min(count, room_ - n_));
        n_ += count;
    }
    std::size_t count() const { return n_; }
    void terminate() {
        if (buf_ != nullptr) buf_[std::min(n_, room_)] = '\0';
    }

private:
    char* buf_;
    std::size_t room_;
    std::size_t n_ = 0;
};

struct Conversion {
    bool left = false;  // '-'
    bool zero = false;  // '0'
    std::size_t width = 0;
    int precision = -1;  // -1: none given
    char letter = 0;     // d, u, x, X, s, f or %
};

// The arguments, copied so that the helpers can take them by reference on
// every platform's va_list.
struct Args {
    std::va_list ap;
};

// One field: the sign, the zeros of an integer's precision, the body; blanks
// to the width, or zeros after the sign where the '0' flag applies.
void put_field(Out& o, const Conversion& s, std::string_view sign, std::size_t zeros, std::string_view body,
               bool zero_pad) {
    const std::size_t length = sign.size() + zeros + body.size();
    const std::size_t pad = s.width > length ? s.width - length : 0;
    const bool zeros_in_pad = zero_pad && s.zero && !s.left;
    if (!s.left && !zeros_in_pad) o.fill(' ', pad);
    o.put(sign);
    if (zeros_in_pad) o.fill('0', pad);
    o.fill('0', zeros);
    o.put(body);
    if (s.left) o.fill(' ', pad);
}

// d u x X: the digits in the base, the precision as a minimum count of
// digits (none for a 0 of precision 0), the sign of a negative number; the
// '0' flag only where no precision is given.
void put_integer(Out& o, const Conversion& s, unsigned magnitude, bool negative) {
    const char c = s.letter;
    const int base = c == 'x' || c == 'X' ? 16 : 10;
    char digits[16];
    std::size_t n = 0;
    if (!(magnitude == 0 && s.precision == 0)) {
        n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr - digits);
        if (c == 'X')
            for (std::size_t i = 0; i < n; ++i)
                if (digits[i] >= 'a') digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
    }
    const auto precision = static_cast<std::size_t>(std::max(s.precision, 0));
    const std::size_t zeros = precision > n ? precision - n : 0;
    put_field(o, s, negative ? "-" : "", zeros, std::string_view(digits, n), s.precision < 0);
}

// Beyond this count of fractional digits a double's exact decimal value has
// no more (its smallest subnormal has 1074): to_chars is asked for at most
// these, the rest are zeros. The text holds the 309 integer digits of the
// largest double as well.
constexpr int kFractionReach = 1074;
constexpr std::size_t kFixedText = 310 + kFractionReach + 16;

// %f: precision digits after the point (6 when none is given); "inf",
// "-inf", "nan" and "-nan" as they are, padded with blanks only.
[[gnu::noinline]] void put_fixed(Out& o, const Conversion& s, double value) {
    char text[kFixedText];
    const bool finite = std::isfinite(value);
    const int precision = s.precision < 0 ? 6 : s.precision;
    const int asked = std::min(precision, kFractionReach);
    char* const end = finite ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, asked).ptr
                             : std::to_chars(text, text + sizeof text, value).ptr;
    const bool negative = text[0] == '-';
    const std::string_view body(text + (negative ? 1 : 0), end);
    const auto fraction_zeros = static_cast<std::size_t>(precision - asked);
    const std::size_t length = (negative ? 1 : 0) + body.size() + (finite ? fraction_zeros : 0);
    const std::size_t pad = s.width > length ? s.width - length : 0;
    const bool zeros_in_pad = finite && s.zero && !s.left;
    if (!s.left && !zeros_in_pad) o.fill(' ', pad);
    if (negative) o.put("-");
    if (zeros_in_pad) o.fill('0', pad);
    o.put(body);
    if (finite) o.fill('0', fraction_zeros);
    if (s.left) o.fill(' ', pad);
}

// Flags: '-' and '0'. Returns their end.
const char* read_flags(const char* f, Conversion& s) {
    for (;; ++f) {
        if (*f == '-') {
            s.left = true;
        } else if (*f == '0') {
            s.zero = true;
        } else {
            return f;
        }
    }
}

// The width and the precision after a point, as digits (held at 2^30).
const char* read_number(const char* f, long long& n) {
    n = 0;
    while (*f >= '0' && *f <= '9') n = std::min<long long>(n * 10 + (*f++ - '0'), 1 << 30);
    return f;
}

// Reads the flags, width, precision and conversion letter after a '%';
// returns the letter's place.
const char* read_conversion(const char* f, Conversion& s) {
    long long n = 0;
    f = read_number(read_flags(f, s), n);
    s.width = static_cast<std::size_t>(n);
    if (*f == '.') {
        f = read_number(f + 1, n);
        s.precision = static_cast<int>(n);
    }
    s.letter = *f;
    return f;
}

// One conversion; false for one that is not served.
bool convert(Out& o, const Conversion& s, Args& a) {
    switch (s.letter) {
        case 'd': {
            const int v = va_arg(a.ap, int);
            const unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
            put_integer(o, s, magnitude, v < 0);
            return true;
        }
        case 'u':
        case 'x':
        case 'X': put_integer(o, s, va_arg(a.ap, unsigned), false); return true;
        case 's': {
            const char* str = va_arg(a.ap, const char*);
            if (str == nullptr) str = s.precision < 0 || s.precision >= 6 ? "(null)" : "";
            const std::size_t n =
                s.precision < 0 ? std::strlen(str) : strnlen(str, static_cast<std::size_t>(s.precision));
            put_field(o, s, {}, 0, std::string_view(str, n), false);
            return true;
        }
        case 'f': put_fixed(o, s, va_arg(a.ap, double)); return true;
        case '%': o.put("%"); return true;
        default: return false;
    }
}

}  // namespace

int c99_vsnprintf(char* outBuf, std::size_t size, const char* format, std::va_list ap) {
    Out o(size != 0 ? outBuf : nullptr, size);
    Args a;
    va_copy(a.ap, ap);
    bool ok = true;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            const char* const text_end = std::strchr(f, '%');
            const std::size_t n = text_end != nullptr ? static_cast<std::size_t>(text_end - f) : std::strlen(f);
            o.put(std::string_view(f, n));
            f += n - 1;
            continue;
        }
        Conversion s;
        f = read_conversion(f + 1, s);
        if (!convert(o, s, a)) {
            ok = false;
            break;
        }
    }
    va_end(a.ap);
    o.terminate();
    if (!ok || o.count() > static_cast<std::size_t>(INT_MAX)) return -1;
    return static_cast<int>(o.count());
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
