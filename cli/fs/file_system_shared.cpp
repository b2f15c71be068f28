// The parts of the file-system layer that are the same on every system: the
// handle of an open file and the names of temporary files.
#include <atomic>
#include <string_view>

#include "cli/fs/file_system.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cerrno>

namespace mvprot::cli::fs {

namespace {

int close_descriptor(int fd) {
#if defined(_WIN32)
    return ::_close(fd) == 0 ? 0 : errno;
#else
    return ::close(fd) == 0 ? 0 : errno;
#endif
}

long process_id() {
#if defined(_WIN32)
    return static_cast<long>(::_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

// The longest file name the systems take: 255 bytes on Linux, 255 UTF-16
// units on Windows (which 255 bytes of UTF-8 never exceed).
constexpr std::size_t kMaxNameBytes = 255;

}  // namespace

Handle::~Handle() { close(); }

Handle& Handle::operator=(Handle&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        owned_ = o.owned_;
        o.fd_ = -1;
    }
    return *this;
}

Handle Handle::own(int fd) {
    Handle h;
    h.fd_ = fd;
    return h;
}

Handle Handle::borrow(int fd) {
    Handle h;
    h.fd_ = fd;
    h.owned_ = false;
    return h;
}

int Handle::close() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    if (!owned_) return 0;
    return close_descriptor(fd);
}

std::string temporary_name(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::string suffix = ".mvprot-" + std::to_string(process_id()) + "-" + std::to_string(counter.fetch_add(1));
    // The process and the counter make the name unique; the output's own
    // name is only borrowed, as far as the system's limit leaves room for
    // it, and never cut inside a UTF-8 sequence.
    std::string_view borrowed = name;
    const std::size_t room = kMaxNameBytes - 1 - suffix.size();
    if (borrowed.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(borrowed[cut]) & 0xC0u) == 0x80u) --cut;
        borrowed = borrowed.substr(0, cut);
    }
    return "." + std::string(borrowed) + suffix;
}

}  // namespace mvprot::cli::fs
