// The file-system layer on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fs/file_system.h"

namespace mvprot::cli::fs {

namespace {

FileId id_from(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Opened opened(int fd) {
    Opened o;
    if (fd < 0)
        o.error = errno;
    else
        o.handle = Handle(fd);
    return o;
}

}  // namespace

std::optional<FileId> id_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return id_from(st);
}

Handle::~Handle() { close(); }

Handle& Handle::operator=(Handle&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

int Handle::close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
}

Opened open_directory(const std::string& path, bool create) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create && ::mkdir(path.c_str(), 0777) == 0)
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return opened(fd);
}

Opened open_for_writing(const Handle* dir, const std::string& name, bool follow_links) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
    return opened(::openat(dir != nullptr ? dir->fd() : AT_FDCWD, name.c_str(), flags, 0666));
}

bool is_symbolic_link_error(int error) { return error == ELOOP; }

std::optional<FileFacts> facts_of(const Handle& h) {
    struct stat st {};
    if (::fstat(h.fd(), &st) != 0) return std::nullopt;
    return FileFacts{id_from(st), S_ISREG(st.st_mode)};
}

int truncate(const Handle& h) { return ::ftruncate(h.fd(), 0) == 0 ? 0 : errno; }

int write_all(const Handle& h, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(h.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // nothing taken: the file cannot grow
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string error_text(int error) { return std::strerror(error); }

}  // namespace mvprot::cli::fs
