// The file-system layer on POSIX systems (Windows: file_system_windows.cpp).
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/fs/file_system.h"
#include "cli/fs/stop_signal.h"

namespace mvprot::cli::fs {

namespace {

Entry entry_from(const struct stat& st) {
    Entry e;
    // An inode number is unique only within its file system, so the device belongs to the
    // identity.
    e.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (S_ISREG(st.st_mode))
        e.kind = Kind::kRegular;
    else if (S_ISDIR(st.st_mode))
        e.kind = Kind::kDirectory;
    else if (S_ISLNK(st.st_mode))
        e.kind = Kind::kSymbolicLink;
    else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        e.kind = Kind::kStream;
    else
        e.kind = Kind::kOther;
    // The mask drops the file type bits and keeps setuid, setgid and sticky: 0100644 becomes 0644.
    e.permissions = static_cast<unsigned>(st.st_mode & 07777);
    return e;
}

Entry entry_after(int rc, const struct stat& st) {
    if (rc == 0) return entry_from(st);
    Entry e;
    // A missing entry is an answer and leaves error at 0. Any other failure, such as EACCES, also
    // leaves the kind at kMissing, so callers must look at error before they trust the kind.
    if (errno != ENOENT) e.error = errno;
    return e;
}

// Reads errno, so it must be handed the result of the system call directly, with no other call in
// between.
Opened opened(int fd) {
    Opened o;
    if (fd < 0)
        o.error = errno;
    else
        o.handle = Handle::own(fd);
    return o;
}

// mkdir -p: the folder and every missing folder above it.
int make_directories(const std::string& path) {
    // The search starts at 1 to skip a leading "/": "/a/b/c" makes "/a", then "/a/b", and the last
    // line makes "/a/b/c". EEXIST also comes when a plain file has the name; the next mkdir, or
    // the open with O_DIRECTORY in open_directory, then fails.
    for (std::size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
        if (::mkdir(path.substr(0, p).c_str(), 0777) != 0 && errno != EEXIST) return errno;
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

}  // namespace

void use_binary_standard_streams() {}

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

Handle standard_input() { return Handle::borrow(STDIN_FILENO); }
Handle standard_output() { return Handle::borrow(STDOUT_FILENO); }
bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

Entry entry_of(const std::string& path, bool follow_links) {
    struct stat st {};
    const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return entry_after(rc, st);
}

Entry entry_in(const Handle& dir, const std::string& name) {
    struct stat st {};
    // st is passed by reference, so entry_after sees what fstatat filled in, whatever the order in
    // which the arguments are evaluated.
    return entry_after(::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW), st);
}

Entry entry_of(const Handle& h) {
    struct stat st {};
    return entry_after(::fstat(h.fd(), &st), st);
}

std::optional<std::string> real_path(const std::string& path) {
    // With a null buffer realpath allocates the result, which has to be freed here after the copy.
    char* p = ::realpath(path.c_str(), nullptr);
    if (p == nullptr) return std::nullopt;
    std::string s(p);
    std::free(p);
    return s;
}

Opened open_directory(const std::string& path, bool create) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Folders are made only when the path is missing; a file in its place gives ENOTDIR from
    // O_DIRECTORY and is left alone.
    if (fd < 0 && errno == ENOENT && create) {
        if (const int e = make_directories(path); e != 0) {
            Opened o;
            o.error = e;
            return o;
        }
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return opened(fd);
}

Opened open_for_reading(const std::string& path) { return opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

std::optional<int> open_descriptor_named(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    std::string_view number;
    for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")})
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0)
            number = std::string_view(path).substr(folder.size());
    // The system's own spelling of a number: digits, no leading zero.
    if (number.empty() || (number.size() > 1 && number[0] == '0')) return std::nullopt;
    // "/dev/fd/3" gives 3. from_chars accepts a minus sign, hence the test for fd < 0; the test of
    // r.ptr refuses trailing characters as in "3x", and r.ec a number too large for int.
    int fd = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || fd < 0) return std::nullopt;
    return fd;
}

Opened open_stream_for_writing(const std::string& path) {
    // The process's own descriptor by its name: the same open file, at its
    // offset and with its O_APPEND, not the file opened anew from its start.
    if (const std::optional<int> fd = open_descriptor_named(path)) return opened(::fcntl(*fd, F_DUPFD_CLOEXEC, 0));
    // Without O_CREAT a missing name fails, and without O_TRUNC nothing is emptied. O_NOCTTY keeps
    // a terminal opened here from becoming the controlling one. Opening a FIFO waits until it has
    // a reader.
    return opened(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
}

Opened create_new(const Handle& dir, const std::string& name) {
    // O_EXCL makes a taken name fail with EEXIST, even if it is a dangling link. The umask reduces
    // 0666: with 022 the file gets 0644.
    return opened(::openat(dir.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

ReadResult read_some(const Handle& h, char* buffer, std::size_t size) {
    // One read, not repeated: fewer bytes than asked for do not mean the end of the file, and
    // EINTR goes back to the caller.
    const ssize_t n = ::read(h.fd(), buffer, size);
    if (n < 0) return ReadResult{0, errno};
    return ReadResult{static_cast<std::size_t>(n), 0};
}

bool is_interrupted(int error) { return error == EINTR; }

int write_all(const Handle& h, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write blocked on a reader that reads no more comes back, whole
        // or in part, when a signal comes: after a stop signal it is given
        // up.
        if (stop_signal() != 0) return EINTR;
        // A write may take only a part: if 4096 of 10000 bytes are taken, the next round offers
        // the other 5904.
        const ssize_t n = ::write(h.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR && stop_signal() == 0) continue;
            return errno;
        }
        if (n == 0) return EIO;  // nothing taken: the file cannot grow
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int sync(const Handle& h) {
    while (::fsync(h.fd()) != 0) {
        if (errno == EINTR) continue;
        return errno == EINVAL || errno == EROFS ? 0 : errno;  // a pipe or device: nothing to sync
    }
    return 0;
}

int start_writeback(const Handle& h) {
#if defined(__linux__)
    // Offset 0 with length 0 means the whole file to its end. This only starts the writing of data
    // and does not cover metadata, so sync() is still needed for durability.
    if (::sync_file_range(h.fd(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ESPIPE && errno != EINVAL) return errno;
#else
    (void)h;
#endif
    return 0;
}

int sync_folder(const Handle& dir) {
    // A file's own fsync need not cover its name in the folder, so this belongs after the renames.
    while (::fsync(dir.fd()) != 0) {
        if (errno == EINTR) continue;
        return errno == EINVAL || errno == EROFS ? 0 : errno;  // a folder that cannot be synced
    }
    return 0;
}

int set_permissions(const Handle& h, unsigned permissions) {
    // Unlike the mode given to create_new, fchmod is not reduced by the umask: the file gets
    // exactly these bits.
    return ::fchmod(h.fd(), static_cast<mode_t>(permissions)) == 0 ? 0 : errno;
}

int rename_in(const Handle& dir, const std::string& from, const std::string& to) {
    // Both names are resolved from the open folder, so the rename still works there if the
    // folder's path changes meanwhile.
    return ::renameat(dir.fd(), from.c_str(), dir.fd(), to.c_str()) == 0 ? 0 : errno;
}

int remove_in(const Handle& dir, const std::string& name) {
    // With flags 0 unlinkat refuses to remove a folder; remove_folder_in passes AT_REMOVEDIR for
    // that.
    return ::unlinkat(dir.fd(), name.c_str(), 0) == 0 ? 0 : errno;
}

int rename_between(const Handle& from_dir, const std::string& from, const Handle& to_dir, const std::string& to) {
    // Across two file systems this fails with EXDEV; nothing is copied instead.
    return ::renameat(from_dir.fd(), from.c_str(), to_dir.fd(), to.c_str()) == 0 ? 0 : errno;
}

Opened make_folder_in(const Handle& dir, const std::string& name) {
    // mkdirat fails with EEXIST on any taken name, so a folder already there is never adopted.
    if (::mkdirat(dir.fd(), name.c_str(), 0700) != 0) {
        Opened o;
        o.error = errno;
        return o;
    }
    return opened(::openat(dir.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int remove_folder_in(const Handle& dir, const std::string& name) {
    // AT_REMOVEDIR makes this an rmdir, which fails while the folder still has entries.
    return ::unlinkat(dir.fd(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

PathParts split_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return PathParts{".", path};
    // "a/b" gives "a" and "b"; "/a" keeps "/" as its folder, since an empty one would name
    // nothing; "dir/" gives "dir" and an empty name.
    return PathParts{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool is_path_separator(char c) { return c == '/'; }

bool is_symbolic_link_error(int error) { return error == ELOOP; }

std::string error_text(int error) { return std::strerror(error); }

}  // namespace mvprot::cli::fs

#endif
