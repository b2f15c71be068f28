// The one writer of the tool's outputs. A file is written under a
// temporary name in its own folder and renamed into place only when it is
// complete (flushed, closed and synced), so that no output is ever left
// half-written and a file it would replace stays as it was on any failure.
// Standard output, devices and FIFOs are written as they come.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/fs/file_system.h"

namespace mvprot::cli {

enum class OutputFault {
    kNone,
    kSymbolicLink,  // the target is a symbolic link (in a batch folder)
    kIsAnInput,     // the target is one of the inputs
    kNotRegular,    // the target is a FIFO, a device, a folder, a socket (in a batch folder)
    kCannotCreate,  // the temporary file cannot be created, or the complete one not named
    kCannotWrite,   // writing, syncing or closing failed
    kInterrupted,   // a stop signal came before the file was complete
};

struct OutputError {
    OutputFault fault = OutputFault::kNone;
    int error = 0;  // the system's error number where it gave one
    explicit operator bool() const { return fault != OutputFault::kNone; }
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes to an open stream (standard output, a device, a FIFO).
    void open_stream(fs::Handle stream);
    // Writes a new file that replaces `name` in `dir` when committed. The
    // name must not be one of `inputs` (sorted), nor, in a batch folder
    // (regular_only), anything but a regular file or nothing.
    // The temporary file is made in `temporaries` when given (a folder in
    // `dir` of this batch's own, so that threads creating files do not all
    // wait for the lock of one folder), else in `dir`.
    OutputError open_replacing(const fs::Handle& dir, const std::string& name, const std::vector<fs::FileId>& inputs,
                               bool regular_only, const fs::Handle* temporaries = nullptr);

    // Appends bytes; the first failure is kept for commit().
    void write(std::string_view bytes);
    // How many times write() was called.
    std::size_t writes() const { return writes_; }
    // Completes the output: a replacing file is synced, closed and renamed
    // into place, unless a stop signal came.
    OutputError commit();
    // The first half of a commit for many files at once: the temporary file
    // is completed, its bytes start on their way to the disk, and it stays
    // open under its temporary name. commit_together() then syncs and closes
    // it with the others and renames it into place: a file never gets its
    // final name before its bytes are on disk.
    OutputError finish_unsynced();
    // Syncs and closes a file that finish_unsynced() completed.
    int sync_and_close(int (*sync_one)(const fs::Handle&));
    OutputError rename();
    // The temporary file's name and folder, while there is one.
    const std::string& temporary() const { return temporary_; }
    // Gives up the output: the temporary file is removed.
    void discard();

private:
    OutputError check_target(const std::string& name, const std::vector<fs::FileId>& inputs, bool regular_only);

    fs::Handle file_;
    const fs::Handle* dir_ = nullptr;      // replacing: the folder of the name
    const fs::Handle* tmp_dir_ = nullptr;  // and of the temporary name
    std::string name_, temporary_;
    unsigned permissions_ = 0;  // of the file replaced, 0 for a new one
    int write_error_ = 0;
    std::size_t writes_ = 0;
};

// Puts outputs completed by finish_unsynced() into place together: each
// synced (sync_one; their bytes were written meanwhile, so that the syncs
// wait for one commit of the file system's journal rather than one each)
// and closed, then renamed into place (both on up to `threads` threads),
// then one sync of `dir` for the names. An output whose sync failed, and every output when a stop signal
// came before the renames (kInterrupted), keeps its final name as it was,
// and its temporary is removed. Gives each file's error; the folder's sync
// error, if any, in *folder_error.
std::vector<OutputError> commit_together(const fs::Handle& dir, const std::vector<OutputFile*>& files,
                                         int* folder_error, unsigned threads = 1,
                                         int (*sync_one)(const fs::Handle&) = fs::sync);

// The sorted identities of the files that exist among `paths`.
std::vector<fs::FileId> file_ids(const std::vector<std::string>& paths);

}  // namespace mvprot::cli
