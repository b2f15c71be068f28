// One dump through one command of the tool, into the text that the command
// writes: the whole report, the pre-check line, the summary or the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mvprot::cli {

enum class Command { kText, kCsv, kCheck, kSummary, kHtml };

struct Conversion {
    std::int32_t status = 0;  // the run's status, 0 to 3
    std::string output;       // exactly what the command writes for the dump
    std::string message;      // the decoder's message (or the overflow) when status is not 0
};

// `dump` must hold no NUL byte (the tool checks that first). `json` selects
// the JSON summary; `source` names the dump in the HTML page's title.
Conversion convert(Command command, const std::string& dump, bool json = false, std::string_view source = {});

}  // namespace mvprot::cli
