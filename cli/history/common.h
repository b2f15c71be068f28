// What the history commands share: the exit status of a failure of the
// store, the selection options, and what they share with mvprot export
// (args/ and io/): the argument parser, the output, the usage errors and
// the options of the export formats and of the clock.
#pragma once

#include <string>

#include "cli/args/arguments.h"
#include "cli/args/format_options.h"
#include "cli/io/messages.h"
#include "cli/io/output.h"
#include "cli/io/own_files.h"
#include "mvprot/history.h"

namespace mvprot::cli::history {

namespace h = mvprot::history;

using args::Arguments;
using args::clock_offset_option;
using args::format_options;
using args::OptionTable;
using args::parse_arguments;
using args::usage_error;
using cli::batch_name;
using cli::Output;

// Prints the store's message on stderr; returns the exit status of its kind.
int store_failed(const h::Error& e);

// The files no output of a history command may be: DB and SQLite's files
// beside it.
OwnFiles own_files(const Arguments& a);

// The firmware versions of a device whose firmware was changed, in the
// order of their use, each from when its dumps show it:
// "6.50Lb03 from 2011-03-10T06:10:00Z, 7.10Cb03 from 2021-11-03T07:10:00Z".
// Printable; empty for a device with one firmware.
std::string firmware_changes(const std::vector<h::FirmwareSpan>& spans);

// --device, --from and --to; a date alone as --to means the end of that
// day (23:59:59 UTC); --from after --to is a usage error. The usage
// error, or an empty text.
std::string selection_options(const Arguments& a, h::Selection* s);

}  // namespace mvprot::cli::history
