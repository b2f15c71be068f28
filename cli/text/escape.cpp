#include "text/escape.h"

#include <cstdint>
#include <cstdio>

namespace mvprot::cli {

namespace {

// The code points of the bytes 0x80 to 0x9F in Windows-1252; the five it
// leaves undefined keep their Latin-1 code points.
constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the UTF-8 sequence a lead byte starts and the bits it
// carries; 0 for a byte that starts none.
std::size_t sequence_length(unsigned char b, std::uint32_t* cp) {
    if (b >= 0xC2 && b <= 0xDF) {
        *cp = b & 0x1Fu;
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        *cp = b & 0x0Fu;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        *cp = b & 0x07u;
        return 4;
    }
    return 0;
}

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t valid_sequence(std::string_view s, std::size_t i) {
    std::uint32_t cp = 0;
    const std::size_t n = sequence_length(static_cast<unsigned char>(s[i]), &cp);
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = valid_sequence(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A C0 or C1 control character, or DEL, at the start of UTF-8 text s[i].
bool is_control(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    return b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0;
}

}  // namespace

std::string from_dump(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        append_code_point(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b);
    }
    return out;
}

std::string from_name(std::string_view name) { return valid_utf8(name) ? std::string(name) : from_dump(name); }

std::string json_string(std::string_view text) {
    const std::string u = from_name(text);
    std::string out = "\"";
    for (std::size_t i = 0; i < u.size(); ++i) {
        const char ch = u[i];
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (is_control(u, i)) {
                    const bool c1 = static_cast<unsigned char>(ch) == 0xC2;
                    const unsigned cp = c1 ? static_cast<unsigned char>(u[++i]) : static_cast<unsigned char>(ch);
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", cp);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

std::string html_escape(std::string_view text) {
    const std::string u = from_name(text);
    std::string out;
    out.reserve(u.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
        const char ch = u[i];
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\t': out += ch; break;
            default:
                if (is_control(u, i)) {
                    if (static_cast<unsigned char>(ch) == 0xC2) ++i;
                    out += "\xEF\xBF\xBD";
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace mvprot::cli
