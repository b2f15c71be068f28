// The tool's file-system layer: every call of the operating system that
// opens, reads, writes, renames or inspects a file goes through here (and
// the stop signals through stop_signal.h), so that the rest of the tool is
// the same on every system. Errors are the system's error numbers; 0 is
// success.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvprot::cli::fs {

// What tells one file from another, whatever path leads to it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

enum class Kind {
    kMissing,       // nothing of that name
    kRegular,       // a regular file
    kDirectory,     // a folder
    kSymbolicLink,  // a symbolic link (only where links are not followed)
    kStream,        // a character device or a FIFO: written as it stands, never replaced
    kOther,         // a socket, a block device, ...
};

struct Entry {
    Kind kind = Kind::kMissing;
    FileId id;
    unsigned permissions = 0;  // of a regular file
    int error = 0;             // why the system could not say, besides a missing entry
};

// An open file or folder, closed when the object goes (unless borrowed).
class Handle {
public:
    Handle() = default;
    ~Handle();
    Handle(Handle&& o) noexcept : fd_(o.fd_), owned_(o.owned_) { o.fd_ = -1; }
    Handle& operator=(Handle&& o) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    static Handle own(int fd);
    static Handle borrow(int fd);  // standard input and output: never closed here

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Closes the file: 0, or the system's error number.
    int close();

private:
    int fd_ = -1;
    bool owned_ = true;
};

// An open handle, or the system's error number.
struct Opened {
    Handle handle;
    int error = 0;
};

Handle standard_input();
Handle standard_output();
// Whether standard error goes to a terminal (a progress line is shown then).
bool standard_error_is_terminal();
// Makes the standard streams carry bytes as they stand (on Windows they
// would turn "\n" into "\r\n" and end input at ^Z).
void use_binary_standard_streams();
// The program's arguments after its name, in UTF-8 (on Windows read from
// the wide command line, so that names outside the ANSI code page survive).
std::vector<std::string> arguments(int argc, char** argv);

// What a path leads to; with follow_links false a symbolic link is itself
// the entry.
Entry entry_of(const std::string& path, bool follow_links);
// What `name` in `dir` is, links not followed.
Entry entry_in(const Handle& dir, const std::string& name);
// What an open file is.
Entry entry_of(const Handle& h);

// The path without symbolic links, "." and "..", or none.
std::optional<std::string> real_path(const std::string& path);

// Opens a folder to create files in; with create, the folder and its
// missing parents are made first.
Opened open_directory(const std::string& path, bool create);
Opened open_for_reading(const std::string& path);
// The descriptor that `path` names when it is one of the system's names for
// the process's own open descriptors: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N and /proc/self/fd/N (none on Windows). An output of such a name
// is written through that descriptor, whatever file it leads to.
std::optional<int> open_descriptor_named(const std::string& path);
// Opens an existing device or FIFO for writing, as it stands; a name of an
// open descriptor gives a copy of that descriptor (the same offset, the same
// O_APPEND), never the file opened anew.
Opened open_stream_for_writing(const std::string& path);
// Creates the new file `name` in `dir` for writing; fails when the name is
// taken. The file gets the permissions the process gives new files.
Opened create_new(const Handle& dir, const std::string& name);

// Reads up to `size` bytes; 0 bytes and no error at the end of the file.
// A read interrupted by a signal gives the error that is_interrupted()
// knows.
struct ReadResult {
    std::size_t bytes = 0;
    int error = 0;
};
ReadResult read_some(const Handle& h, char* buffer, std::size_t size);
bool is_interrupted(int error);

int write_all(const Handle& h, std::string_view bytes);
// Makes the written bytes durable (a no-op for what cannot be synced).
int sync(const Handle& h);
int set_permissions(const Handle& h, unsigned permissions);
// Starts writing a file's bytes to the disk without waiting for them (a
// no-op where the system has no such call), so that a sync of many files
// after it waits for them all at once.
int start_writeback(const Handle& h);
// Whether a batch syncs its outputs in rounds (POSIX) or each on its own
// before its rename (Windows).
#if defined(_WIN32)
inline constexpr bool kSyncsInRounds = false;
#else
inline constexpr bool kSyncsInRounds = true;
#endif
// Makes the names in `dir` durable (its renames); a no-op where renames
// are written through.
int sync_folder(const Handle& dir);
// Renames `from` to `to`, both in `dir`, replacing `to` at once.
int rename_in(const Handle& dir, const std::string& from, const std::string& to);
int remove_in(const Handle& dir, const std::string& name);
// Renames `from` in `from_dir` to `to` in `to_dir` (one file system),
// replacing `to` at once.
int rename_between(const Handle& from_dir, const std::string& from, const Handle& to_dir, const std::string& to);
// A new folder `name` in `dir`, for this process alone (mode 0700), opened;
// and its removal once it is empty. ENOSYS where a batch needs none (the
// systems whose batches sync each output on its own).
Opened make_folder_in(const Handle& dir, const std::string& name);
int remove_folder_in(const Handle& dir, const std::string& name);

// A name for a temporary file beside `name`, different for every call in
// the process, of at most 255 bytes however long `name` is.
std::string temporary_name(const std::string& name);

// A path cut before its last component: folder "." for a bare name; on
// Windows "\" separates too, and "C:name" is name in drive C's folder.
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts split_path(const std::string& path);
// "/", and on Windows also "\".
bool is_path_separator(char c);

bool is_symbolic_link_error(int error);
// The system's text for an error number.
std::string error_text(int error);

}  // namespace mvprot::cli::fs
