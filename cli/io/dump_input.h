// Reading a dump for the tool: as far as the decoder can use it, never
// further. The decoder holds at most 2,485 lines of at most 122 characters;
// reading stops at the first byte that decides the run's outcome (a line
// too many, a line too long), at a NUL byte or at a carriage return too
// many, so that an endless or huge input costs no more memory and time than
// the largest dump the decoder takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mvprot/report.h"

namespace mvprot::cli {

// The decoder drops a carriage return that no line feed follows, so such
// bytes alone would never fill a line or the table: the reading stops at
// the one after as many as the line table holds bytes (2485 x 123). No dump
// the counter's host program writes has any.
inline constexpr std::uint64_t kMaxLoneCarriageReturns = kMaxDumpLines * (kMaxLineChars + 1);

enum class InputOutcome {
    kWhole,            // the input was read to its end
    kTooManyLines,     // a byte after line 2485: the run's status 2
    kLineTooLong,      // a line of more than 122 characters: the run's status 3
    kNulByte,          // a NUL byte before the outcome was decided
    kCarriageReturns,  // more than kMaxLoneCarriageReturns CRs without a LF after them
    kUnreadable,       // the system could not read it
    kInterrupted,      // a stop signal came while it was read
};

// What the reading saw of the dump's lines, for messages.
struct LineFacts {
    std::size_t line_feeds = 0;      // lines ended by a line feed
    std::size_t cr_alone = 0;        // carriage returns not followed by a line feed
    bool unterminated_last = false;  // bytes after the last line feed
    std::size_t long_line = 0;       // kLineTooLong: the line's number, from 1
};

struct DumpInput {
    // What the decoder gets. Carriage returns are left out, as the decoder
    // drops them anyway, except one that decides an overflow; a leading
    // UTF-8 byte-order mark is dropped, as .NET text readers drop it.
    std::string text;
    InputOutcome outcome = InputOutcome::kWhole;
    std::uint64_t nul_offset = 0;  // kNulByte, kCarriageReturns: the offset of the deciding byte
    int error = 0;                 // kUnreadable: the system's error number
    bool byte_order_mark = false;
    LineFacts lines;
    // When asked for (keep_raw > 0): the bytes read, exactly as they came,
    // up to and with the byte that decided the outcome; raw_cut when there
    // were more than keep_raw of them (only carriage returns can make a
    // dump within the limits that long).
    std::string raw;
    bool raw_cut = false;
};

// Reads the file at path, or standard input for "-", keeping up to
// keep_raw of its bytes as they came.
DumpInput read_dump(const std::string& path, std::size_t keep_raw = 0);

}  // namespace mvprot::cli
