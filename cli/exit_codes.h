#pragma once

namespace mvprot::cli {

// Beyond the run's own status codes 0 to 3, the conventional sysexits codes.
inline constexpr int kExitUsage = 64;    // EX_USAGE
inline constexpr int kExitDataErr = 65;  // EX_DATAERR: a NUL byte in the input
inline constexpr int kExitNoInput = 66;  // EX_NOINPUT: the input cannot be read
inline constexpr int kExitIoErr = 74;    // EX_IOERR: the report cannot be written

}  // namespace mvprot::cli
