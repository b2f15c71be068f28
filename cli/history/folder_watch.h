// What changes in a folder: the names of files that were created, written,
// closed or renamed into it, from the system's notifications where it has
// them (inotify on Linux: folder_watch_posix.cpp; the directory change
// notifications on Windows: folder_watch_windows.cpp), else from a listing of
// the folder every second.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mvprot::cli::history {

// A regular file of the folder as a listing sees it.
struct FolderFile {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds of the file's clock
};

// The regular files of the folder (not its subfolders), by name; names
// beginning with "." (files being written, to be renamed when complete)
// are left out. Empty when the folder cannot be listed.
std::vector<FolderFile> list_folder(const std::string& folder);
// The file `name` of the folder as list_folder sees it; false when it is
// no regular file (gone, a folder, unreadable).
bool folder_file(const std::string& folder, const std::string& name, FolderFile* out);

class FolderWatch {
public:
    // Watches folder through notifications unless `poll` asks for listings.
    FolderWatch(const std::string& folder, bool poll);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch();

    // Whether the system's notifications are used (false: listings).
    bool notified() const { return notifications_ != nullptr; }
    // Waits up to `timeout` (less when a stop signal comes) and returns the
    // names that changed. `rescan` is set where the names are not known
    // (listings, or notifications that overflowed or failed): the caller
    // lists the folder then. Notifications that fail for good give way to
    // listings.
    std::vector<std::string> wait(std::chrono::milliseconds timeout, bool* rescan);

private:
    // wait() with notifications: the system's part (folder_watch_posix.cpp,
    // folder_watch_windows.cpp).
    std::vector<std::string> notified_wait(std::chrono::milliseconds timeout, bool* rescan);

    struct Notifications;  // the system's own, where it has them
    std::unique_ptr<Notifications> notifications_;
};

}  // namespace mvprot::cli::history
