#include "text/escape.h"

#include <cstdint>
#include <string>

#include "formats/formats.h"

namespace mvprot::cli {

namespace {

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

// The C1 code points of the five bytes Windows-1252 leaves undefined (81,
// 8D, 8F, 90, 9D), which dump_text_utf8 gives for them. An HTML parser keeps
// a character reference of these as the code point; those of the other C1
// code points it reads as Windows-1252 characters (&#128; is the euro sign).
bool is_undefined_in_1252(unsigned cp) { return cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D; }

}  // namespace

std::string from_name(std::string_view name) {
    return valid_utf8(name) ? std::string(name) : formats::dump_text_utf8(name);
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
                    const unsigned cp = static_cast<unsigned char>(ch) == 0xC2 ? static_cast<unsigned char>(u[++i]) : 0;
                    out += is_undefined_in_1252(cp) ? "&#" + std::to_string(cp) + ";" : std::string("\xEF\xBF\xBD");
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace mvprot::cli
