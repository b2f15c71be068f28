// Reading a dump file (or standard input) for the tool.
#pragma once

#include <cstddef>
#include <string>

namespace mvprot::cli {

struct Input {
    std::string bytes;  // the file's bytes, unchanged
    std::string error;  // the system's reason when it could not be read
    bool ok = false;
};

// Reads the whole of path, or standard input for "-".
Input read_input(const std::string& path);

// Offset of the first NUL byte, or npos: the report run would stop there.
std::size_t find_nul(const std::string& bytes);

}  // namespace mvprot::cli
