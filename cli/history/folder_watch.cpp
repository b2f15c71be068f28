// The folder's files as a listing sees them, and the wait for changes, on
// every system.
#include "cli/history/folder_watch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

namespace mvprot::cli::history {

namespace stdfs = std::filesystem;

namespace {

// The empty test comes first, so name[0] is read only when there is a first character.
bool hidden(const std::string& name) { return name.empty() || name[0] == '.'; }

// Follows symbolic links, so a link to a regular file counts. The file may vanish between the
// queries; any error gives false, and size and modified are set only once all three have
// succeeded.
bool file_of(const stdfs::path& path, FolderFile* out) {
    std::error_code e;
    const stdfs::file_status st = stdfs::status(path, e);
    if (e || !stdfs::is_regular_file(st)) return false;
    const std::uintmax_t size = stdfs::file_size(path, e);
    if (e) return false;
    const auto modified = stdfs::last_write_time(path, e);
    if (e) return false;
    out->size = size;
    out->modified = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return true;
}

}  // namespace

std::vector<FolderFile> list_folder(const std::string& folder) {
    std::vector<FolderFile> files;
    std::error_code e;
    // The error_code forms keep failures from throwing: a folder that cannot be opened gives no
    // files, and an error midway ends the loop with those found so far.
    for (stdfs::directory_iterator it(folder, e), end; !e && it != end; it.increment(e)) {
        FolderFile f;
        f.name = it->path().filename().string();
        if (!hidden(f.name) && file_of(it->path(), &f)) files.push_back(std::move(f));
    }
    // Directory iteration has no specified order; sorting makes listings comparable.
    std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return files;
}

bool folder_file(const std::string& folder, const std::string& name, FolderFile* out) {
    if (hidden(name)) return false;
    // The name is set even when the result is false; size and modified then keep their old values.
    out->name = name;
    return file_of(stdfs::path(folder) / name, out);
}

std::vector<std::string> FolderWatch::wait(std::chrono::milliseconds timeout, bool* rescan) {
    *rescan = false;
    if (notifications_) return notified_wait(timeout, rescan);
    // Listings: the caller lists the folder after each wait.
    std::this_thread::sleep_for(timeout);
    *rescan = true;
    return {};
}

}  // namespace mvprot::cli::history
