// The tool's file-system layer: every call of the operating system that
// opens, reads, writes, renames or inspects a file goes through here, so
// that the rest of the tool is the same on every system.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mvprot::cli::fs {

// What tells one file from another, whatever path leads to it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

// The file a path leads to (links followed), or none.
std::optional<FileId> id_of(const std::string& path);

// An open file or folder, closed when the object goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(int fd) : fd_(fd) {}
    ~Handle();
    Handle(Handle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Handle& operator=(Handle&& o) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Closes the file: 0, or the system's error number.
    int close();

private:
    int fd_ = -1;
};

// An open handle, or the system's error number.
struct Opened {
    Handle handle;
    int error = 0;
};

// A folder to create files in; nullptr stands for the working directory
// wherever a folder is asked for.
Opened open_directory(const std::string& path, bool create);

// Opens `name` in `dir` (or the path `name` when dir is nullptr) for
// writing, creating it when missing, without truncating it. With
// follow_links false a symbolic link is refused (error ELOOP).
Opened open_for_writing(const Handle* dir, const std::string& name, bool follow_links);

bool is_symbolic_link_error(int error);

struct FileFacts {
    FileId id;
    bool regular = false;
};
// What an open file is, or none when the system cannot say.
std::optional<FileFacts> facts_of(const Handle& h);

// 0, or the system's error number.
int truncate(const Handle& h);
int write_all(const Handle& h, std::string_view bytes);

// The system's text for an error number.
std::string error_text(int error);

}  // namespace mvprot::cli::fs
