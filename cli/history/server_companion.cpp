/*
 * Replaces the running process with a second program that is looked for at two fixed places around
 * its own executable. What to run is kept in one function-local static, and its non-null argv
 * doubles as the sign that a hand-over was arranged. The arranging call has to come first, because
 * run_server_companion builds its paths from those pointers without checking them. On Windows
 * nothing is started and a message is printed instead.
 */
#include "cli/history/server_companion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/exit_codes.h"
#include "cli/fs/stop_signal.h"
#include "cli/io/messages.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace mvprot::cli::history {

namespace {

// Holds the pointers as given, without copying, so the strings and argv must live until the
// hand-over.
struct Companion {
    const char* name = nullptr;
    const char* from_bin = nullptr;
    char** argv = nullptr;
};

Companion& companion() {
    static Companion c;
    return c;
}

#if !defined(_WIN32)
// The folder of the running program, as the kernel knows it: argv[0] and
// PATH may name anything.
std::string own_folder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error and adds no terminating zero, so a result that
    // fills the buffer counts as cut.
    if (n <= 0 || static_cast<std::size_t>(n) == path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}
#endif

}  // namespace

void hand_server_histories_to(const char* name, const char* from_bin, char** argv) {
    companion() = {name, from_bin, argv};
}

bool hands_server_histories_over() { return companion().argv != nullptr; }

int run_server_companion() {
    const Companion& c = companion();
#if defined(_WIN32)
    std::fprintf(stderr, "mvprot: this build of mvprot has no PostgreSQL client (%s)\n", c.name);
    return kExitUnavailable;
#else
    // A stop signal that came while the arguments were read ends the run
    // here, as it would have ended the command.
    if (const int signal = fs::stop_signal(); signal != 0) return fs::stopped_exit_status(signal);
    const std::string folder = own_folder();
    if (folder.empty()) {
        std::fprintf(stderr,
                     "mvprot: a history on a PostgreSQL server needs the program %s, and the folder of "
                     "this program cannot be found (/proc/self/exe)\n",
                     c.name);
        return kExitUnavailable;
    }
    const std::string beside = folder + "/" + c.name;
    const std::string installed = folder + "/" + c.from_bin + "/" + c.name;
    // execv discards whatever stdio still buffers, so it is written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    for (const std::string& path : {beside, installed}) {
        execv(path.c_str(), c.argv);
        // A missing file leads on to the next place; any other error, such as EACCES, ends the
        // search with its reason.
        if (errno == ENOENT || errno == ENOTDIR) continue;
        std::fprintf(stderr, "mvprot: cannot run %s for a history on a PostgreSQL server: %s\n",
                     printable(path).c_str(), std::strerror(errno));
        return kExitUnavailable;
    }
    std::fprintf(stderr,
                 "mvprot: a history on a PostgreSQL server needs the program %s, which is neither at %s "
                 "nor at %s\n",
                 c.name, printable(beside).c_str(), printable(installed).c_str());
    return kExitUnavailable;
#endif
}

}  // namespace mvprot::cli::history
