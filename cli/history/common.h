// What the history commands share: the exit status of a failure of the
// store, the selection options, and what they share with mvprot export
// (export/): the argument parser, the output, the usage errors and the
// options of the export formats and of the clock.
#pragma once

#include <string>

#include "convert/messages.h"
#include "convert/own_files.h"
#include "export/arguments.h"
#include "export/export_options.h"
#include "export/output.h"
#include "mvprot/history.h"

namespace mvprot::cli::history {

namespace h = mvprot::history;

using exports::Arguments;
using exports::batch_name;
using exports::clock_offset_option;
using exports::format_options;
using exports::OptionTable;
using exports::Output;
using exports::parse_arguments;
using exports::usage_error;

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
