// Texts into UTF-8, JSON strings and HTML. Texts from a dump are 8-bit text
// in the host's code page and are read as Windows-1252, as the C# binding
// reads them, in every output of the tool: the five bytes that 1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map as Latin-1 does. Names from
// the system (file names) are kept when they are valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace mvprot::cli {

// A text of the dump, in UTF-8.
std::string from_dump(std::string_view text);

// A file name in UTF-8: kept when it is valid UTF-8, else read as a text of
// the dump.
std::string from_name(std::string_view name);

// A JSON string literal with its quotes, of UTF-8 text (anything else is
// read as from_name does); control characters, C1 ones too, as \u00XX.
std::string json_string(std::string_view text);

// UTF-8 text (anything else is read as from_name does) for HTML element
// content and quoted attribute values: & < > " ' escaped, control
// characters (but tab) replaced by U+FFFD.
std::string html_escape(std::string_view text);

}  // namespace mvprot::cli
