// Where the output of a command goes: the meaning of -o. With one input,
// -o PATH is the file PATH, unless PATH is an existing folder or ends in
// "/": then the output goes into that folder under its batch name. With
// several inputs PATH is a folder, made with its parents when missing.
// "-" (and no -o at all) is standard output; a device, a FIFO, the file
// standard output already goes to and the process's own descriptors by
// their names (/dev/stderr, /dev/fd/N, /proc/self/fd/N) are written as they
// stand.
#pragma once

#include <optional>
#include <string>

namespace mvprot::cli {

enum class TargetKind {
    kStandardOutput,
    kStream,  // an existing character device or FIFO, or an open descriptor by its name
    kFile,    // a file written under a temporary name and renamed into place
    kFolder,  // batch conversion into a folder
};

struct Target {
    TargetKind kind = TargetKind::kStandardOutput;
    std::string path;    // as the user gave it
    std::string folder;  // kFile: the folder the file is in
    std::string name;    // kFile: its name in that folder
};

struct ResolvedTarget {
    Target target;
    std::string usage_error;  // the arguments cannot work together
    std::string error;        // the path cannot be an output (exit 73)
};

ResolvedTarget resolve_target(const std::optional<std::string>& output, std::size_t inputs);

}  // namespace mvprot::cli
