// The tool's own texts in UTF-8: names from the system (file names), kept
// when they are valid UTF-8, and HTML escaping. Texts from a dump are read as
// Windows-1252 by formats::dump_text_utf8 (mvprot/formats.h), as the C#
// binding reads them, in every output of the tool; JSON strings are
// formats::json_string.
#pragma once

#include <string>
#include <string_view>

namespace mvprot::cli {

// A file name in UTF-8: kept when it is valid UTF-8, else read as a text of
// the dump.
std::string from_name(std::string_view name);

// A text for a line a person reads on a terminal, in UTF-8 (read as
// from_name reads it): C0 controls, DEL and the C1 controls U+0080 to
// U+009F each shown as "?", so that a file name or a text from a dump can
// neither send escape sequences to the terminal nor split a line.
std::string terminal_text(std::string_view text);

// UTF-8 text (anything else is read as from_name does) for HTML element
// content and quoted attribute values: & < > " ' escaped, the C1 code points
// of the five bytes Windows-1252 leaves undefined as character references
// (&#129;, &#141;, &#143;, &#144;, &#157;), other control characters (but
// tab) replaced by U+FFFD.
std::string html_escape(std::string_view text);

}  // namespace mvprot::cli
