// What Windows makes of file names, as pure functions (compiled and tested on
// every system; the Windows file-system layer uses them): the names of the
// system's devices, the last component of a path with "\" and drive
// letters, and the texts of error numbers as glibc gives them.
#pragma once

#include <string>
#include <string_view>

namespace mvprot::cli::fs {

// True when the last component of path names a device of Windows: CON, PRN,
// AUX, NUL, COM0-COM9, LPT0-LPT9 (also with the superscript digits 1, 2, 3),
// CONIN$, CONOUT$, in any case, with any extension and with trailing blanks
// or dots ("nul.txt", "Con .csv", "com1.x.y"). Opening such a name opens the
// device wherever the folder is.
bool is_reserved_device_name(std::string_view path);

// Where the last component of a Windows path starts: after the last "\" or
// "/", or after the drive of "C:name".
std::size_t last_component_start(std::string_view path);

// The path as the system's wide API takes it: UTF-8 converted to UTF-16, or,
// for bytes that are no valid UTF-8, the ANSI code page's text converted.
// Empty on systems other than Windows.
std::wstring wide_path(const std::string& path);

// The text glibc's strerror gives for an errno value.
std::string posix_error_text(int error);

}  // namespace mvprot::cli::fs
