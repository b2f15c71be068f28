// The texts of a dump in UTF-8, and JSON strings of UTF-8 text.
#include <cstdint>

#include "formats/formats.h"

namespace mvprot::formats {

namespace {

// The code points of the bytes 0x80 to 0x9F in Windows-1252; the five it
// leaves undefined keep their Latin-1 code points.
constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes one to three bytes, which covers code points up to U+FFFF and so the whole table above.
// 0x20AC becomes E2 82 AC.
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
    // Two bytes a character is an estimate: ASCII needs one, some table entries need three, and
    // the string grows if it must.
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Outside 80 to 9F a byte is its own code point, as in Latin-1: FC becomes U+00FC, written
        // C3 BC. Each byte has a mapping, so no input is rejected.
        append_code_point(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b);
    }
    return out;
}

// Works byte by byte. Bytes of longer UTF-8 sequences are copied unchanged, C1 controls aside, and
// the text is not validated, so it must already be UTF-8.
std::string json_string(std::string_view utf8, C1Controls c1) {
    static constexpr char kHex[] = "0123456789abcdef";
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
                // Where char is signed, bytes from 80 up would be negative and pass for controls
                // below 0x20.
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
