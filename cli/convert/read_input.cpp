/*
 * Loads an input whole into memory with C stdio and offers a search for the first NUL byte in it.
 */
#include "read_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mvprot::cli {

Input read_input(const std::string& path) {
    Input in;
    const bool from_stdin = path == "-";
    std::FILE* f = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        in.error = std::strerror(errno);
        return in;
    }
    char chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        in.bytes.append(chunk, n);
        // A short count means end of file or an error; ferror below tells which.
        if (n < sizeof chunk) break;
    }
    const bool failed = std::ferror(f) != 0;
    // Saved first because fclose may change errno.
    const int err = errno;
    if (!from_stdin) std::fclose(f);
    if (failed) {
        in.error = std::strerror(err);
        return in;
    }
    in.ok = true;
    return in;
}

std::size_t find_nul(const std::string& bytes) { return bytes.find('\0'); }

}  // namespace mvprot::cli
