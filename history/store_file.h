// The operating system's side of opening a history: what lies at the
// store's path before SQLite is allowed to open it. One implementation per
// system (store_file_posix.cpp, store_file_windows.cpp); paths are UTF-8, as
// SQLite takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mvprot::history {

// The start of the file at a path, as far as the system shows it.
struct FileHead {
    bool missing = false;          // nothing of that name
    bool regular = false;          // a regular file (not a folder, device, ...)
    std::uint64_t size = 0;        // of a regular file
    unsigned char bytes[20] = {};  // its first bytes (read only when size > 0)
    std::size_t got = 0;           // how many of them could be read
};

// Looks at path without changing anything. A failure other than a missing
// file throws Error kCannotCreate naming the path and the system's reason.
FileHead read_file_head(const std::string& path);

}  // namespace mvprot::history
