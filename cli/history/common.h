// What the export and history commands share: their usage errors, the
// exit status of a failure of the store, names shown safely, and the
// options that several of them take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "arguments.h"
#include "convert/dump_input.h"
#include "convert/messages.h"
#include "history/history.h"

namespace mvprot::cli::history {

namespace h = mvprot::history;

// Prints "mvprot: WHAT" and the command's usage on stderr; returns 64.
int usage_error(const std::string& what, const char* usage);

// Prints the store's message on stderr; returns the exit status of its kind.
int store_failed(const h::Error& e);

// --clock-offset ±HH:MM, 0 when absent; the usage error, or an empty text.
std::string clock_offset_option(const Arguments& a, std::int32_t* seconds);

// --format csv|ndjson and --events as a format and the rows it holds.
std::string format_options(const Arguments& a, h::Format* format, h::Rows* rows);

// --device, --from and --to; a date alone as --to means the end of that
// day. The usage error, or an empty text.
std::string selection_options(const Arguments& a, h::Selection* s);

// The exit status of a dump that could not be read (after a message on
// stderr), or 0.
int input_failed(const std::string& path, const DumpInput& in);

}  // namespace mvprot::cli::history
