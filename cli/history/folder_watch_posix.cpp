// The folder's notifications on POSIX systems: inotify on Linux, listings
// elsewhere (Windows: folder_watch_windows.cpp).
#if !defined(_WIN32)

#include "cli/history/folder_watch.h"

#if defined(__linux__)
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace mvprot::cli::history {

#if defined(__linux__)

struct FolderWatch::Notifications {
    int fd = -1;
    ~Notifications() {
        if (fd >= 0) close(fd);
    }
};

FolderWatch::FolderWatch(const std::string& folder, bool poll) {
    if (poll) return;
    auto n = std::make_unique<Notifications>();
    n->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (n->fd < 0) return;
    // Written and closed, renamed into the folder, or created (a hard link
    // or a file that stays open): each is looked at until it stops growing.
    const std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_ATTRIB;
    if (inotify_add_watch(n->fd, folder.c_str(), mask) < 0) return;
    notifications_ = std::move(n);
}

FolderWatch::~FolderWatch() = default;

std::vector<std::string> FolderWatch::notified_wait(std::chrono::milliseconds timeout, bool* rescan) {
    std::vector<std::string> names;
    const int fd = notifications_->fd;
    pollfd p{fd, POLLIN, 0};
    // A stop signal interrupts the wait (EINTR): the caller looks at it.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return names;
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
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
struct FolderWatch::Notifications {};

FolderWatch::FolderWatch(const std::string& /*folder*/, bool /*poll*/) {}
FolderWatch::~FolderWatch() = default;

// Never called: without notifications wait() lists.
std::vector<std::string> FolderWatch::notified_wait(std::chrono::milliseconds /*timeout*/, bool* /*rescan*/) {
    return {};
}

#endif

}  // namespace mvprot::cli::history

#endif
