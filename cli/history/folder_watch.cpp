#include "cli/history/folder_watch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace mvprot::cli::history {

namespace stdfs = std::filesystem;

namespace {

bool hidden(const std::string& name) { return name.empty() || name[0] == '.'; }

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
    for (stdfs::directory_iterator it(folder, e), end; !e && it != end; it.increment(e)) {
        FolderFile f;
        f.name = it->path().filename().string();
        if (!hidden(f.name) && file_of(it->path(), &f)) files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return files;
}

bool folder_file(const std::string& folder, const std::string& name, FolderFile* out) {
    if (hidden(name)) return false;
    out->name = name;
    return file_of(stdfs::path(folder) / name, out);
}

#if defined(__linux__)

FolderWatch::FolderWatch(const std::string& folder, bool poll) {
    if (poll) return;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    // Written and closed, renamed into the folder, or created (a hard link
    // or a file that stays open): each is looked at until it stops growing.
    const std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_ATTRIB;
    if (inotify_add_watch(fd_, folder.c_str(), mask) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

std::vector<std::string> FolderWatch::wait(std::chrono::milliseconds timeout, bool* rescan) {
    std::vector<std::string> names;
    *rescan = false;
    if (fd_ < 0) {
        std::this_thread::sleep_for(timeout);
        *rescan = true;
        return names;
    }
    pollfd p{fd_, POLLIN, 0};
    // A stop signal interrupts the wait (EINTR): the caller looks at it.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return names;
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if ((e->mask & IN_Q_OVERFLOW) != 0) *rescan = true;
            if (e->len > 0) names.emplace_back(e->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return names;
}

#else

// No notifications here: the folder is listed at every wait.
FolderWatch::FolderWatch(const std::string& /*folder*/, bool /*poll*/) {}
FolderWatch::~FolderWatch() = default;

std::vector<std::string> FolderWatch::wait(std::chrono::milliseconds timeout, bool* rescan) {
    std::this_thread::sleep_for(timeout);
    *rescan = true;
    return {};
}

#endif

}  // namespace mvprot::cli::history
