// The start of a store's file on POSIX systems: stat, then the first bytes.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "history/store_file.h"
#include "mvprot/history.h"

namespace mvprot::history {

FileHead read_file_head(const std::string& path) {
    FileHead head;
    struct stat st {};
    // stat follows symbolic links, so a link to nothing counts as missing too.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            head.missing = true;
            return head;
        }
        throw Error(Error::Kind::kCannotCreate, path + ": " + std::strerror(errno));
    }
    head.regular = S_ISREG(st.st_mode);
    // Returned before the open, since opening a named pipe for reading would wait for a writer.
    if (!head.regular) return head;
    head.size = static_cast<std::uint64_t>(st.st_size);
    if (head.size == 0) return head;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw Error(Error::Kind::kCannotCreate, path + ": cannot read: " + std::strerror(errno));
    const ssize_t n = ::read(fd, head.bytes, sizeof head.bytes);
    ::close(fd);
    // A failed read does not throw: got is then 0 although size is not, so a caller must go by got
    // before it trusts the bytes.
    head.got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return head;
}

}  // namespace mvprot::history

#endif
