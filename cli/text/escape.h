// Texts from the dump into JSON strings and HTML. Dump texts are 8-bit text
// in the host's code page: a text that is valid UTF-8 is kept, any other is
// read as Latin-1, so that the JSON and the page are always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace mvprot::cli {

std::string to_utf8(std::string_view text);

// A JSON string literal with its quotes; control characters as \u00XX.
std::string json_string(std::string_view text);

// Text for HTML element content and quoted attribute values: & < > " '
// escaped, control characters (but tab) replaced by U+FFFD.
std::string html_escape(std::string_view text);

}  // namespace mvprot::cli
