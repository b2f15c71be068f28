// The texts of a dump in UTF-8, and JSON strings of UTF-8 text.
#include <cstdint>

#include "mvprot/formats.h"

namespace mvprot::formats {

namespace {

// The code points of the bytes 0x80 to 0x9F in Windows-1252; the five it
// leaves undefined keep their Latin-1 code points.
constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Covers code points up to U+FFFF in one to three bytes, enough for its caller, whose values are
// single bytes or entries of kHighControls. 0x20AC takes the last branch: E2, 82, AC.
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

}  // namespace

std::string dump_text_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        // char may be signed, so without this cast a byte such as 0x80 could turn negative and
        // miss the table range.
        const auto b = static_cast<unsigned char>(ch);
        append_code_point(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b);
    }
    return out;
}

// The length in bytes of the well-formed sequence at s[i], or 0 if there is none. The caller keeps
// i below s.size(), as s[i] is read unchecked.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // C0 and C1 could only begin overlong forms, and F5 and above lie beyond U+10FFFF. These, and
    // a continuation byte in the lead position, leave n at 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07u;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads its
    // continuation bytes.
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

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Well-formed text comes back unchanged; otherwise U+FFFD stands in for each byte at which no
// valid sequence starts.
std::string valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Steps over one byte only, so that a good character after a broken lead is kept: E2
            // 41 becomes U+FFFD and then "A".
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

std::string csv_text_field(std::string_view utf8) {
    std::string s = valid_utf8(utf8);
    // Spreadsheet programs can read a field that starts like this as a formula. The apostrophe
    // goes in before the quoting test, so it ends up inside the quotes: =1,2 becomes "'=1,2".
    if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@' || s[0] == '\t' || s[0] == '\r'))
        s.insert(0, 1, '\'');
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (const char c : s) {
        // A quote inside a quoted field is doubled: a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Returns the text with its surrounding quotes. Control characters below 0x20 and 0x7F are escaped
// whatever c1 says; it decides only about U+0080 to U+009F.
std::string json_string(std::string_view text, C1Controls c1) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string utf8 = valid_utf8(text);
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char ch = utf8[i];
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const auto b = static_cast<unsigned char>(ch);
                // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
                const bool is_c1 = c1 == C1Controls::kEscaped && b == 0xC2 && i + 1 < utf8.size() &&
                                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                                   static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
                if (b < 0x20 || b == 0x7F || is_c1) {
                    const unsigned cp = is_c1 ? static_cast<unsigned char>(utf8[++i]) : b;
                    out += "\\u00";
                    out += kHex[cp >> 4];
                    out += kHex[cp & 15];
                } else {
                    out += ch;
                }
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace mvprot::formats
