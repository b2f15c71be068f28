/*
 * Appends SVG markup piece by piece to a string that the caller owns and must keep alive as long
 * as the writer. open() and leaf() share tag() and differ in how they end it, and element() chains
 * open(), text() and close(). No record is kept of open elements, so callers have to close each
 * one themselves, in the right order.
 */
#include "cli/html/svg.h"

#include <cstdio>

namespace mvprot::cli {

namespace {

void escaped(std::string* out, std::string_view s, bool in_attribute) {
    for (const char ch : s) {
        switch (ch) {
            case '&': *out += "&amp;"; break;
            case '<': *out += "&lt;"; break;
            case '>': *out += "&gt;"; break;
            case '"':
                // tag() puts values between double quotes, so a quote inside one would end it
                // early; in text content it is harmless and falls through unchanged.
                if (in_attribute) {
                    *out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default: *out += ch;
        }
    }
}

}  // namespace

std::string coord(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Only values are escaped; element and attribute names are written as given.
void Svg::tag(std::string_view name, std::initializer_list<Attr> attrs) {
    *out_ += '<';
    *out_ += name;
    for (const Attr& a : attrs) {
        *out_ += ' ';
        *out_ += a.name;
        *out_ += "=\"";
        escaped(out_, a.value, true);
        *out_ += '"';
    }
}

Svg& Svg::open(std::string_view name, std::initializer_list<Attr> attrs) {
    tag(name, attrs);
    *out_ += '>';
    return *this;
}

Svg& Svg::leaf(std::string_view name, std::initializer_list<Attr> attrs) {
    tag(name, attrs);
    *out_ += "/>";
    return *this;
}

Svg& Svg::close(std::string_view name) {
    *out_ += "</";
    *out_ += name;
    *out_ += '>';
    return *this;
}

Svg& Svg::text(std::string_view t) {
    escaped(out_, t, false);
    return *this;
}

Svg& Svg::element(std::string_view name, std::initializer_list<Attr> attrs, std::string_view t) {
    return open(name, attrs).text(t).close(name);
}

Svg& Svg::newline() {
    *out_ += '\n';
    return *this;
}

}  // namespace mvprot::cli
