// A store's place on POSIX systems: realpath for the path, access(2) and
// statfs(2) for whether it may be written.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include "history/store_place.h"
#include "mvprot/history.h"

namespace mvprot::history::place {

namespace {

// Empty on failure, with realpath's reason left in errno for the caller. realpath allocates the
// text, so it is freed here.
std::string resolved(const std::string& path) {
    char* p = ::realpath(path.c_str(), nullptr);
    if (p == nullptr) return {};
    std::string s(p);
    std::free(p);
    return s;
}

// "/x/h.db" gives "/x", "/h.db" gives "/" and "h.db" gives ".".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string current_folder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

// The reason access(2) gave for not writing `what`, or an empty text.
std::string write_refused(const std::string& path, const char* what) {
    // Only a read-only file system or a lack of permission counts as a refusal; other failures, a
    // missing path among them, give an empty text.
    if (::access(path.c_str(), W_OK) == 0) return {};
    if (errno == EROFS) return "it lies on a read-only file system";
    if (errno == EACCES || errno == EPERM) return std::string(what) + " is read-only to this user";
    return {};
}

}  // namespace

std::string sqlite_path(const std::string& path, const std::string& shown) {
    if (path.empty()) throw Error(Error::Kind::kCannotCreate, "the history's file name is empty");
    if (std::string r = resolved(path); !r.empty()) return r;
    // Kept now, because the lstat below can overwrite errno.
    const int error = errno;
    struct stat st {};
    // realpath reports a link to nothing as ENOENT, like a missing file. Without this check the
    // code below would place the store in the link's own folder instead of at its target.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw Error(Error::Kind::kCannotCreate, shown + ": a symbolic link to a file that does not exist");
    if (error != ENOENT) throw Error(Error::Kind::kCannotCreate, shown + ": " + std::strerror(error));
    // A missing file: its name in its folder as the folder resolves.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = resolved(folder_of(path));
    // With /data a link to /mnt/d, a missing "/data/h.db" becomes "/mnt/d/h.db". The root is left
    // out of the joining, so that "/h.db" does not become "//h.db". A path that ends in a slash
    // has no name and is passed on below.
    if (!folder.empty() && !name.empty()) return (folder == "/" ? "" : folder) + "/" + name;
    // The folder is missing too: the path as it stands, made absolute, so
    // that the open says that it does not exist.
    return path.front() == '/' ? path : current_folder() + "/" + path;
}

std::string why_not_writable(const std::string& sqlite_path) {
    const std::string folder = folder_of(sqlite_path);
#if defined(__linux__)
    struct statfs fs {};
    // Asked of the folder, since the file may not exist yet. If statfs fails, the permission
    // checks below decide alone.
    if (::statfs(folder.c_str(), &fs) == 0) {
        if (const char* name = network_file_system(static_cast<std::uint64_t>(fs.f_type)))
            return std::string("it lies on a network file system (") + name +
                   "), where SQLite's WAL mode is unsafe: it needs memory shared by the processes of one machine";
    }
#endif
    struct stat st {};
    // The file's own permission matters only once it exists; the folder's is checked in both
    // cases.
    if (::stat(sqlite_path.c_str(), &st) == 0)
        if (std::string r = write_refused(sqlite_path, "the file"); !r.empty()) return r;
    return write_refused(folder, "its folder (where SQLite keeps the -wal and -shm files)");
}

std::uint64_t file_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool is_hot_journal(const std::string& path) {
    static constexpr unsigned char kMagic[8] = {0xD9, 0xD5, 0x05, 0xF9, 0x20, 0xA1, 0x63, 0xD7};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    unsigned char head[8] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // A file that cannot be opened or is shorter than the eight bytes counts as no hot journal.
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, sizeof head) == 0;
}

}  // namespace mvprot::history::place

#endif
