// The exit statuses of the tool, in one place.
#pragma once

namespace mvprot::cli {

// A conversion exits with the run's own status: 0 decoded to the end, 1 the
// decoder stopped with a message, 2 too many lines, 3 a line too long.
// Beyond them, the conventional sysexits codes.
inline constexpr int kExitUsage = 64;        // EX_USAGE: the arguments are wrong
inline constexpr int kExitNulByte = 65;      // EX_DATAERR: the input holds a NUL byte
inline constexpr int kExitNotDumpText = 65;  // EX_DATAERR: a NUL byte or a flood of carriage returns
inline constexpr int kExitNotHistory = 65;   // EX_DATAERR: a history database that this tool does not read
inline constexpr int kExitNoInput = 66;      // EX_NOINPUT: the input cannot be read
inline constexpr int kExitUnavailable = 69;  // EX_UNAVAILABLE: the program for a server's history is missing
inline constexpr int kExitCantCreate = 73;   // EX_CANTCREAT: an output file cannot be created
inline constexpr int kExitIoErr = 74;        // EX_IOERR: the output could not be written
inline constexpr int kExitTempFail = 75;     // EX_TEMPFAIL: another process held the history database too long

}  // namespace mvprot::cli
