// What the export and history commands share: their usage errors and the
// options of the export formats and of the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/args/arguments.h"
#include "mvprot/formats.h"

namespace mvprot::cli::args {

// Prints "mvprot: WHAT" and the command's usage on stderr; returns 64.
int usage_error(const std::string& what, const char* usage);

// --clock-offset ±HH:MM, 0 when absent; the usage error, or an empty text.
std::string clock_offset_option(const Arguments& a, std::int32_t* seconds);

// --format csv|ndjson|influx and --events as a format and the rows it
// holds, --by as the period of an aggregate (none without it).
std::string format_options(const Arguments& a, formats::Format* format, formats::Rows* rows,
                           std::optional<formats::Period>* by);

}  // namespace mvprot::cli::args
