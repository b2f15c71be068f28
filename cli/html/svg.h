// A small writer of SVG markup into a string: elements with attributes,
// text content, and the line breaks between them. Attribute values and text
// are escaped, so that no value can end its attribute or element.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace mvprot::cli {

// One attribute: its name and its value, as text or as a whole number.
struct Attr {
    Attr(const char* name, std::string_view value) : name(name), value(value) {}
    Attr(const char* name, const char* value) : name(name), value(value) {}
    Attr(const char* name, const std::string& value) : name(name), value(value) {}
    Attr(const char* name, int value) : name(name), value(std::to_string(value)) {}
    const char* name;
    std::string value;
};

// A coordinate with one decimal, "123.4".
std::string coord(double v);

class Svg {
public:
    explicit Svg(std::string* out) : out_(out) {}
    // <name a="..." b="...">
    Svg& open(std::string_view name, std::initializer_list<Attr> attrs = {});
    // <name a="..." b="..."/>
    Svg& leaf(std::string_view name, std::initializer_list<Attr> attrs = {});
    // </name>
    Svg& close(std::string_view name);
    // Text content: & < > escaped.
    Svg& text(std::string_view t);
    // <name ...>text</name>
    Svg& element(std::string_view name, std::initializer_list<Attr> attrs, std::string_view t);
    Svg& newline();

private:
    void tag(std::string_view name, std::initializer_list<Attr> attrs);
    std::string* out_;
};

}  // namespace mvprot::cli
