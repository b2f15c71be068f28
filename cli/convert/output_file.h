// The one writer of the tool's output files (batch outputs and pages): it
// opens the target, refuses to write over an input or through what it must
// not follow, and reports what failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"

namespace mvprot::cli {

// Where an output goes.
struct OutputTarget {
    const fs::Handle* dir = nullptr;  // the folder of `name`; nullptr: `name` is a path
    std::string name;
    bool follow_links = true;   // false: a symbolic link is refused
    bool regular_only = false;  // true: anything but a regular file is refused
};

enum class OutputFault {
    kNone,
    kCannotCreate,  // the file cannot be opened or created
    kSymbolicLink,  // the target is a symbolic link and follow_links is false
    kIsAnInput,     // the target is one of the inputs
    kNotRegular,    // the target is no regular file and regular_only is true
    kCannotWrite,   // writing or closing failed
};

struct OutputError {
    OutputFault fault = OutputFault::kNone;
    int error = 0;  // the system's error number where it gave one
    explicit operator bool() const { return fault != OutputFault::kNone; }
};

class OutputFile {
public:
    // Opens the target for a new content; `inputs` (sorted) are the files
    // that must never be overwritten.
    OutputError open(const OutputTarget& target, const std::vector<fs::FileId>& inputs);
    // Appends bytes; the first failure is kept for finish().
    void write(std::string_view bytes);
    // Completes the file.
    OutputError finish();

private:
    fs::Handle file_;
    int write_error_ = 0;
};

// The sorted identities of the files that exist among `paths`.
std::vector<fs::FileId> file_ids(const std::vector<std::string>& paths);

}  // namespace mvprot::cli
