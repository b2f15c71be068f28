/*
 * Runs a child process for one request and hands back its exit status with what it wrote to its
 * two output streams. The streams go to files under a scratch directory, which are read only once
 * the child has ended, so nothing has to drain them while it runs. The overload for plain text
 * wraps it as byte input and joins the same path. The POSIX half below prepares the descriptors,
 * spawns, feeds a pipe if one is asked for, and waits, in that order.
 */
#include "tool_process.h"

namespace mvprot::test {

ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args, const ToolStreams& streams) {
    TempDir io;
    const std::string in = io / "stdin", out = io / "stdout", err = io / "stderr";
    const std::string& out_path = streams.stdout_path.empty() ? out : streams.stdout_path;
    ToolRun r;
    r.exit_code = detail::spawn_and_wait(tool, args, streams, in, out_path, err);
    if (streams.stdout_path.empty()) r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& stdin_text) {
    return run_tool(tool, args, ToolStreams::from_bytes(stdin_text));
}

}  // namespace mvprot::test

#if !defined(_WIN32)  // Windows: tool_process_windows.cpp

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace mvprot::test {

namespace {

// Writes all of bytes into fd, as far as the reader takes them; a reader
// that stops early (a tool that refuses its input) ends the writing.
void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal arrived before a byte was taken: the same write is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int detail::spawn_and_wait(const std::string& tool, const std::vector<std::string>& args, const ToolStreams& streams,
                           const std::string& in, const std::string& out_path, const std::string& err) {
    using Input = ToolStreams::Input;
    int pipe_fds[2] = {-1, -1};
    if (streams.input == Input::kPipe) {
        // A tool that stops reading must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        if (::pipe(pipe_fds) != 0) return -1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    switch (streams.input) {
        case Input::kBytes:
            write_file(in, streams.bytes);
            posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
            break;
        case Input::kPipe:
            posix_spawn_file_actions_adddup2(&fa, pipe_fds[0], 0);
            // The child must not keep the write end, or its own standard input would never reach
            // end of file.
            posix_spawn_file_actions_addclose(&fa, pipe_fds[0]);
            posix_spawn_file_actions_addclose(&fa, pipe_fds[1]);
            break;
        case Input::kFile: posix_spawn_file_actions_addopen(&fa, 0, streams.path.c_str(), O_RDONLY, 0); break;
        case Input::kClosed: posix_spawn_file_actions_addclose(&fa, 0); break;
    }
    // Without O_CREAT and O_TRUNC the file must exist already, and bytes the tool does not
    // overwrite stay.
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(),
                                     streams.stdout_in_place ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // argv points into these strings, so the list is complete before the first pointer is taken.
    std::vector<std::string> all{tool};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The read end goes first: while this process held it, writing to a tool that has stopped
    // reading would block instead of failing. Closing the write end then gives the tool its end of
    // file, which must come before the wait.
    if (streams.input == Input::kPipe) {
        ::close(pipe_fds[0]);
        if (rc == 0) write_all(pipe_fds[1], streams.bytes);  // the tool reads while this writes
        ::close(pipe_fds[1]);
    }
    if (rc != 0) return -1;

    int status = 0;
    pid_t waited = -1;
    do waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mvprot::test

#endif
