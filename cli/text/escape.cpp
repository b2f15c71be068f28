#include "cli/text/escape.h"

#include <string>

#include "mvprot/formats.h"

namespace mvprot::cli {

namespace {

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

std::string terminal_text(std::string_view text) {
    // Text that is no UTF-8 is read as a dump's text is (its bytes 0x80 to
    // 0x9F as Windows-1252 characters), so that what reaches the terminal
    // is always UTF-8.
    const std::string u = from_name(text);
    std::string out;
    out.reserve(u.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (!is_control(u, i)) {
            out += u[i];
            continue;
        }
        out += '?';
        if (static_cast<unsigned char>(u[i]) == 0xC2) ++i;  // both bytes of a C1 control
    }
    return out;
}

std::string from_name(std::string_view name) {
    return formats::is_valid_utf8(name) ? std::string(name) : formats::dump_text_utf8(name);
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
