// The options that export and the history's commands share: the export
// formats and the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/args/arguments.h"
#include "cli/args/usage_error.h"
#include "mvprot/formats.h"

namespace mvprot::cli::args {

// --clock-offset ±HH:MM, 0 when absent; the usage error, or an empty text.
std::string clock_offset_option(const Arguments& a, std::int32_t* seconds);

// --format csv|ndjson|influx and --events as a format and the rows it
// holds, --by as the period of an aggregate (none without it).
std::string format_options(const Arguments& a, formats::Format* format, formats::Rows* rows,
                           std::optional<formats::Period>* by);

}  // namespace mvprot::cli::args
