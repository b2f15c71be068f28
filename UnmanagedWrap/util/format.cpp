// Bounded formatting with the C99 result (c99_vsnprintf) and the decoder's
// message formatter (shit), on the project's own conversions.
//
// The text is what C's printf family writes in the "C" locale: the C
// runtime is not asked, because runtimes differ (a host locale with a
// decimal comma turns "(2.01)" into "(2,01)"; runtimes print infinities,
// NaNs and pointers differently). Integers are written with std::to_chars,
// floating-point numbers with std::to_chars in its printf-equal forms
// (fixed, scientific, general, hex), then flags, width and precision are
// applied as printf applies them. Every conversion of C99 is served, except
// positional arguments ("%1$d") and wide characters ("%lc", "%ls"), which
// give -1.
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
    void put(char c) {
        if (n_ < room_) buf_[n_] = c;
        ++n_;
    }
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

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kIntmax, kSize, kPtrdiff, kLongDouble };

struct Conversion {
    bool left = false;   // '-'
    bool plus = false;   // '+'
    bool space = false;  // ' '
    bool alt = false;    // '#'
    bool zero = false;   // '0'
    std::size_t width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::kNone;
    char letter = 0;  // d, u, f, e, g, a, s, c, ...: the conversion itself
};

// The arguments, copied so that the helpers can take them by reference on
// every platform's va_list.
struct Args {
    std::va_list ap;
};

// One field: sign or prefix, the zeros of an integer's precision, the body;
// blanks to the width, or zeros after the prefix where the '0' flag applies.
void put_field(Out& o, const Conversion& s, std::string_view prefix, std::size_t zeros, std::string_view body,
               bool zero_pad) {
    const std::size_t length = prefix.size() + zeros + body.size();
    const std::size_t pad = s.width > length ? s.width - length : 0;
    const bool zeros_in_pad = zero_pad && s.zero && !s.left;
    if (!s.left && !zeros_in_pad) o.fill(' ', pad);
    o.put(prefix);
    if (zeros_in_pad) o.fill('0', pad);
    o.fill('0', zeros);
    o.put(body);
    if (s.left) o.fill(' ', pad);
}

std::uintmax_t unsigned_argument(Args& a, Length length) {
    switch (length) {
        case Length::kChar: return static_cast<unsigned char>(va_arg(a.ap, unsigned));
        case Length::kShort: return static_cast<unsigned short>(va_arg(a.ap, unsigned));
        case Length::kLong: return va_arg(a.ap, unsigned long);
        case Length::kLongLong: return va_arg(a.ap, unsigned long long);
        // The same type as std::size_t on this platform, not on every one.
        // NOLINTNEXTLINE(bugprone-branch-clone)
        case Length::kIntmax: return va_arg(a.ap, std::uintmax_t);
        case Length::kSize: return va_arg(a.ap, std::size_t);
        case Length::kPtrdiff: return static_cast<std::uintmax_t>(va_arg(a.ap, std::ptrdiff_t));
        default: return va_arg(a.ap, unsigned);
    }
}

std::intmax_t signed_argument(Args& a, Length length) {
    switch (length) {
        case Length::kChar: return static_cast<signed char>(va_arg(a.ap, int));
        case Length::kShort: return static_cast<short>(va_arg(a.ap, int));
        case Length::kLong: return va_arg(a.ap, long);
        case Length::kLongLong: return va_arg(a.ap, long long);
        case Length::kIntmax: return va_arg(a.ap, std::intmax_t);
        case Length::kSize: return static_cast<std::intmax_t>(va_arg(a.ap, std::size_t));
        case Length::kPtrdiff: return va_arg(a.ap, std::ptrdiff_t);
        default: return va_arg(a.ap, int);
    }
}

// d i o u x X p: the digits in the base, the precision as a minimum count of
// digits (none for a 0 of precision 0), the sign or the "0x" of '#'.
void put_integer(Out& o, const Conversion& s, std::uintmax_t magnitude, bool negative, bool is_signed) {
    const char c = s.letter;
    const int base = c == 'o' ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
    char digits[72];
    std::size_t n = 0;
    if (!(magnitude == 0 && s.precision == 0)) {
        n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr - digits);
        if (c == 'X')
            for (std::size_t i = 0; i < n; ++i)
                if (digits[i] >= 'a') digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
    }
    const auto precision = static_cast<std::size_t>(std::max(s.precision, 0));
    std::size_t zeros = precision > n ? precision - n : 0;
    if (c == 'o' && s.alt && zeros == 0 && (n == 0 || digits[0] != '0')) zeros = 1;
    char prefix[3] = {};
    std::size_t p = 0;
    if (negative) {
        prefix[p++] = '-';
    } else if (is_signed && s.plus) {
        prefix[p++] = '+';
    } else if (is_signed && s.space) {
        prefix[p++] = ' ';
    }
    if ((c == 'x' || c == 'X') && s.alt && magnitude != 0) {
        prefix[p++] = '0';
        prefix[p++] = c;
    } else if (c == 'p') {
        prefix[p++] = '0';
        prefix[p++] = 'x';
    }
    put_field(o, s, std::string_view(prefix, p), zeros, std::string_view(digits, n), s.precision < 0);
}

// Beyond these counts the exact decimal value of the type has no more
// digits: fractional digits (from its smallest subnormal) and significant
// digits. to_chars is asked for at most these; the rest are zeros.
template <class T>
struct DecimalReach;
template <>
struct DecimalReach<double> {
    static constexpr int kFraction = 1074;
    static constexpr int kSignificant = 800;
    static constexpr std::size_t kText = 310 + kFraction + 16;
};
template <>
struct DecimalReach<long double> {
    static constexpr int kFraction = 16500;
    static constexpr int kSignificant = 11600;
    static constexpr std::size_t kText = 4940 + kFraction + 16;
};

// The text of one floating-point conversion: where it ends, and the zeros
// beyond the digits that to_chars was asked for (fraction_zeros), which go
// at zeros_at (null: at the end).
struct FloatText {
    char* end;
    std::size_t fraction_zeros = 0;
    char* zeros_at = nullptr;
};

// %f: precision digits after the point.
template <class T>
FloatText fixed_text(char* text, char* limit, T value, int precision) {
    const int asked = std::min(precision, DecimalReach<T>::kFraction);
    char* const end = std::to_chars(text, limit, value, std::chars_format::fixed, asked).ptr;
    return {end, static_cast<std::size_t>(precision - asked), end};
}

// %e: one digit, the point, precision digits, the exponent.
template <class T>
FloatText scientific_text(char* text, char* limit, T value, int precision) {
    const int asked = std::min(precision, DecimalReach<T>::kSignificant);
    char* const end = std::to_chars(text, limit, value, std::chars_format::scientific, asked).ptr;
    return {end, static_cast<std::size_t>(precision - asked), std::find(text, end, 'e')};
}

// Trailing zeros of the fraction go, and a point with nothing after it;
// returns the new end.
char* strip_fraction_zeros(char* text, char* end) {
    char* const mantissa_end = std::find(text, end, 'e');
    if (std::find(text, mantissa_end, '.') == mantissa_end) return end;
    char* cut = mantissa_end;
    while (cut[-1] == '0') --cut;
    if (cut[-1] == '.') --cut;
    std::memmove(cut, mantissa_end, static_cast<std::size_t>(end - mantissa_end));
    return end - (mantissa_end - cut);
}

// %g: P significant digits, in the fixed form when the exponent X of the
// rounded value satisfies P > X >= -4, else in the scientific form; without
// '#', no trailing zeros.
template <class T>
FloatText general_text(char* text, char* limit, T value, int precision, bool alt) {
    const int p = precision < 0 ? 6 : precision == 0 ? 1 : precision;
    FloatText t = scientific_text(text, limit, value, p - 1);
    int exponent = 0;
    std::from_chars(t.zeros_at + (t.zeros_at[1] == '+' ? 2 : 1), t.end, exponent);
    if (p > exponent && exponent >= -4) t = fixed_text(text, limit, value, p - 1 - exponent);
    if (!alt) t = {strip_fraction_zeros(text, t.end)};
    return t;
}

template <class T>
FloatText float_text(const Conversion& s, char kind, char* text, char* limit, T value) {
    if (!std::isfinite(value)) return {std::to_chars(text, limit, value).ptr};  // "inf", "-inf", "nan", "-nan"
    const int precision = s.precision < 0 ? 6 : s.precision;
    switch (kind) {
        case 'f': return fixed_text(text, limit, value, precision);
        case 'e': return scientific_text(text, limit, value, precision);
        case 'g': return general_text(text, limit, value, s.precision, s.alt);
        default:  // 'a'
            return {s.precision < 0 ? std::to_chars(text, limit, value, std::chars_format::hex).ptr
                                    : std::to_chars(text, limit, value, std::chars_format::hex, s.precision).ptr};
    }
}

// '#': a point even without digits after it.
void add_point(char* text, FloatText& t, char kind) {
    char* const mark = std::find(text, t.end, kind == 'a' ? 'p' : 'e');
    if (std::find(text, mark, '.') != mark) return;
    std::memmove(mark + 1, mark, static_cast<std::size_t>(t.end - mark));
    *mark = '.';
    ++t.end;
    if (t.zeros_at != nullptr && t.zeros_at >= mark) ++t.zeros_at;
}

// The sign or its flag, "0x" of %a, then the text with its zeros inside:
// blanks or zeros in front of it.
void put_float_field(Out& o, const Conversion& s, const char* text, const FloatText& t, bool finite, char kind) {
    const char* body = text;
    char prefix[3] = {};
    std::size_t p = 0;
    if (*body == '-') {
        prefix[p++] = '-';
        ++body;
    } else if (s.plus) {
        prefix[p++] = '+';
    } else if (s.space) {
        prefix[p++] = ' ';
    }
    if (finite && kind == 'a') {
        prefix[p++] = '0';
        prefix[p++] = s.letter == 'A' ? 'X' : 'x';
    }
    const std::size_t length = p + static_cast<std::size_t>(t.end - body) + t.fraction_zeros;
    const std::size_t pad = s.width > length ? s.width - length : 0;
    const bool zeros_in_pad = finite && s.zero && !s.left;
    if (!s.left && !zeros_in_pad) o.fill(' ', pad);
    o.put(std::string_view(prefix, p));
    if (zeros_in_pad) o.fill('0', pad);
    const char* const zeros_at = t.zeros_at == nullptr ? t.end : t.zeros_at;
    o.put(std::string_view(body, static_cast<std::size_t>(zeros_at - body)));
    o.fill('0', t.fraction_zeros);
    o.put(std::string_view(zeros_at, static_cast<std::size_t>(t.end - zeros_at)));
    if (s.left) o.fill(' ', pad);
}

// f F e E g G a A.
template <class T>
[[gnu::noinline]] void put_floating(Out& o, const Conversion& s, T value) {
    const char c = s.letter;
    const bool upper = c == 'F' || c == 'E' || c == 'G' || c == 'A';
    const char kind = static_cast<char>(upper ? c - 'A' + 'a' : c);
    const bool finite = std::isfinite(value);
    char text[DecimalReach<T>::kText];
    FloatText t = float_text(s, kind, text, text + sizeof text, value);
    if (finite && s.alt) add_point(text, t, kind);
    if (upper)
        for (char* q = text; q < t.end; ++q)
            if (*q >= 'a' && *q <= 'z') *q = static_cast<char>(*q - 'a' + 'A');
    put_float_field(o, s, text, t, finite, kind);
}

// Flags: - + space # 0, and ' and I (grouping and the locale's digits: none
// in the "C" locale). Returns their end.
const char* read_flags(const char* f, Conversion& s) {
    for (;; ++f) {
        switch (*f) {
            case '-': s.left = true; break;
            case '+': s.plus = true; break;
            case ' ': s.space = true; break;
            case '#': s.alt = true; break;
            case '0': s.zero = true; break;
            case '\'':
            case 'I': break;
            default: return f;
        }
    }
}

// The width: digits, or '*' for the next argument (a negative one sets '-').
// Null for a positional argument ("%1$d").
const char* read_width(const char* f, Conversion& s, Args& a) {
    if (*f == '*') {
        const int w = va_arg(a.ap, int);
        if (w < 0) s.left = true;
        s.width = w < 0 ? 0u - static_cast<unsigned>(w) : static_cast<unsigned>(w);
        return f + 1;
    }
    while (*f >= '0' && *f <= '9') s.width = s.width * 10 + static_cast<std::size_t>(*f++ - '0');
    return *f == '$' ? nullptr : f;
}

// The precision after a point: digits (held at 2^30), or '*' for the next
// argument (a negative one is none).
const char* read_precision(const char* f, Conversion& s, Args& a) {
    if (*f != '.') return f;
    ++f;
    if (*f == '*') {
        const int p = va_arg(a.ap, int);
        s.precision = p < 0 ? -1 : p;
        return f + 1;
    }
    long long p = 0;
    while (*f >= '0' && *f <= '9') p = std::min<long long>(p * 10 + (*f++ - '0'), 1 << 30);
    s.precision = static_cast<int>(p);
    return f;
}

// The length modifier: hh h l ll q j z t L.
const char* read_length(const char* f, Conversion& s) {
    switch (*f) {
        case 'h': s.length = f[1] == 'h' ? Length::kChar : Length::kShort; return f + (f[1] == 'h' ? 2 : 1);
        case 'l': s.length = f[1] == 'l' ? Length::kLongLong : Length::kLong; return f + (f[1] == 'l' ? 2 : 1);
        case 'q': s.length = Length::kLongLong; return f + 1;
        case 'j': s.length = Length::kIntmax; return f + 1;
        case 'z': s.length = Length::kSize; return f + 1;
        case 't': s.length = Length::kPtrdiff; return f + 1;
        case 'L': s.length = Length::kLongDouble; return f + 1;
        default: return f;
    }
}

// Reads the flags, width, precision, length and conversion letter after a
// '%'; returns the end of the conversion, or null for what is not served
// (positional arguments).
const char* read_conversion(const char* f, Conversion& s, Args& a) {
    f = read_width(read_flags(f, s), s, a);
    if (f == nullptr) return nullptr;
    f = read_length(read_precision(f, s, a), s);
    s.letter = *f;
    return f;
}

void store_count(Args& a, Length length, std::size_t n) {
    switch (length) {
        case Length::kChar: *va_arg(a.ap, signed char*) = static_cast<signed char>(n); break;
        case Length::kShort: *va_arg(a.ap, short*) = static_cast<short>(n); break;
        case Length::kLong: *va_arg(a.ap, long*) = static_cast<long>(n); break;
        case Length::kLongLong: *va_arg(a.ap, long long*) = static_cast<long long>(n); break;
        case Length::kIntmax: *va_arg(a.ap, std::intmax_t*) = static_cast<std::intmax_t>(n); break;
        case Length::kSize: *va_arg(a.ap, std::size_t*) = n; break;
        case Length::kPtrdiff: *va_arg(a.ap, std::ptrdiff_t*) = static_cast<std::ptrdiff_t>(n); break;
        default: *va_arg(a.ap, int*) = static_cast<int>(n); break;
    }
}

// One conversion; false for one that is not served.
bool convert(Out& o, const Conversion& s, Args& a) {
    switch (s.letter) {
        case 'd':
        case 'i': {
            const std::intmax_t v = signed_argument(a, s.length);
            const auto magnitude =
                v < 0 ? std::uintmax_t{0} - static_cast<std::uintmax_t>(v) : static_cast<std::uintmax_t>(v);
            put_integer(o, s, magnitude, v < 0, true);
            return true;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': put_integer(o, s, unsigned_argument(a, s.length), false, false); return true;
        case 'p': {
            const void* ptr = va_arg(a.ap, void*);
            if (ptr == nullptr) {
                Conversion plain = s;
                plain.zero = false;
                put_field(o, plain, {}, 0, "(nil)", false);
            } else {
                put_integer(o, s, reinterpret_cast<std::uintptr_t>(ptr), false, true);
            }
            return true;
        }
        case 'c': {
            if (s.length == Length::kLong) return false;
            const char ch = static_cast<char>(va_arg(a.ap, int));
            put_field(o, s, {}, 0, std::string_view(&ch, 1), false);
            return true;
        }
        case 's': {
            if (s.length == Length::kLong) return false;
            const char* str = va_arg(a.ap, const char*);
            if (str == nullptr) str = s.precision < 0 || s.precision >= 6 ? "(null)" : "";
            const std::size_t n =
                s.precision < 0 ? std::strlen(str) : strnlen(str, static_cast<std::size_t>(s.precision));
            put_field(o, s, {}, 0, std::string_view(str, n), false);
            return true;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (s.length == Length::kLongDouble) {
                put_floating(o, s, va_arg(a.ap, long double));
            } else {
                put_floating(o, s, va_arg(a.ap, double));
            }
            return true;
        case 'n': store_count(a, s.length, o.count()); return true;
        case '%': o.put('%'); return true;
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
        const char* const start = f;
        Conversion s;
        f = read_conversion(f + 1, s, a);
        if (f == nullptr) {
            ok = false;
            break;
        }
        if (*f == '\0') {
            // A lone '%' at the end: written as it stands.
            o.put(std::string_view(start, static_cast<std::size_t>(f - start)));
            --f;
            continue;
        }
        if (!convert(o, s, a)) {
            if (s.letter == 'c' || s.letter == 's') {
                ok = false;
                break;
            }
            // An unknown conversion is written as it stands.
            o.put(std::string_view(start, static_cast<std::size_t>(f + 1 - start)));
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
