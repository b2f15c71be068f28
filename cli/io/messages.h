// The tool's messages on stderr about a dump: names shown safely, and what
// a person needs to know when a dump stops.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/io/dump_input.h"

namespace mvprot::cli {

// Control characters shown as '?' (text/escape.h's terminal_text), so that
// a file name or a text from a dump can neither send escape sequences to
// the terminal nor split a line.
std::string printable(const std::string& text);

// The name of an input in messages: "<stdin>" for "-", else the path,
// printable.
std::string shown_name(const std::string& path);

// Explains on err why a dump stopped with `status` (1 to 3), each line as
// "mvprot: NAME: ..." with NAME the input's shown_name: the status in words
// and the decoder's message, or the line and what was wrong with it; the
// line ends that the decoder does not take for line ends; a last line that
// was not read.
void print_stop_explanation(const std::string& path, std::int32_t status, const std::string& message,
                            const LineFacts& lines, std::FILE* err);
// The same lines as one text, each ended by a line feed.
std::string stop_explanation_text(const std::string& path, std::int32_t status, const std::string& message,
                                  const LineFacts& lines);

// What a dump whose memory listing ended early (Records::cut) brought,
// without "mvprot: NAME: ": "the memory listing was cut after N bytes".
std::string listing_cut_text(std::uint32_t bytes_arrived);

// The one message of a failed write to standard output (a report, a
// listing, --help), without "mvprot: ": "cannot write to standard output:
// REASON".
std::string standard_output_failure(int error);
// Writes text to standard output and flushes it: 0, or 74 after the
// message above on stderr.
int write_standard_output(std::string_view text);
// 74 after the message above on stderr when standard output has failed
// since the program started (a printf that could not write, a flush that
// fails now), else 0.
int finish_standard_output();

// The usage error of a dump from standard input with -o naming a folder: a
// file in the folder is named after its input, and standard input has no
// name. It says what to give instead.
std::string standard_input_into_folder(const std::string& dir, const char* ext);

// Why a dump could not be read, without "mvprot: " and line end: "NAME:
// cannot read: ...", "NAME: NUL byte at offset N: not a dump text" or the
// line of too many carriage returns, with
// NAME the shown name `shown`; empty when it was read (or a stop signal
// ended the reading).
std::string input_failure_line(const std::string& shown, const DumpInput& in);

// The exit status of a dump that could not be read (66, 65 for a NUL byte
// or too many carriage returns,
// 130 or 143 after a stop signal), after its line on err; 0 when it was
// read.
int input_failure(const std::string& path, const DumpInput& in, std::FILE* err);

}  // namespace mvprot::cli
