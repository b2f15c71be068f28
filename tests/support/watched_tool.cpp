#include "watched_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "files.h"

extern char** environ;

namespace mvprot::test {

namespace {

// The peak resident memory of a running process, in KiB; 0 when unknown.
long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value) return value;
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// The highest peak of the process and its children (the tool under GNU
// time is a child).
long tree_peak_kib(pid_t pid) {
    long peak = peak_kib(pid);
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child = 0; children >> child;) peak = std::max(peak, peak_kib(child));
    return peak;
}

long measured_peak_kib(const std::string& path) {
    // GNU time writes "Command exited with non-zero status N" or
    // "Command terminated by signal N" before the figure.
    std::ifstream f(path);
    long kib = 0;
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) kib = std::stol(line);
    return kib;
}

// Writes chunk into fd over and over until the reader goes or stop is set.
void feed(int fd, const std::string& chunk, const std::atomic<bool>& stop) {
    while (!stop) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
    }
}

}  // namespace

WatchedRun run_watched(const std::string& tool, const Watch& w) {
    std::signal(SIGPIPE, SIG_IGN);  // a tool that stops reading must not end this process
    TempDir io;
    const std::string out = io / "stdout", err = io / "stderr";
    WatchedRun r;
    int pipe_fds[2] = {-1, -1};
    const bool endless = !w.endless_chunk.empty();
    if (endless && ::pipe(pipe_fds) != 0) return r;

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (endless) {
        posix_spawn_file_actions_adddup2(&fa, pipe_fds[0], 0);
        posix_spawn_file_actions_addclose(&fa, pipe_fds[0]);
        posix_spawn_file_actions_addclose(&fa, pipe_fds[1]);
    } else {
        const std::string in = w.stdin_path.empty() ? "/dev/null" : w.stdin_path;
        posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string peak_file = io / "peak";
    std::vector<std::string> all;
    if (w.measure_peak) all = {kGnuTime, "-f", "%M", "-o", peak_file};
    all.push_back(tool);
    all.insert(all.end(), w.args.begin(), w.args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A process group of its own, so that a kill reaches the tool under
    // GNU time too.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, all[0].c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    std::atomic<bool> stop_feeding{false};
    std::thread feeder;
    if (endless) {
        ::close(pipe_fds[0]);
        if (rc == 0) feeder = std::thread(feed, pipe_fds[1], std::cref(w.endless_chunk), std::cref(stop_feeding));
    }
    if (rc != 0) {
        if (endless) ::close(pipe_fds[1]);
        return r;
    }

    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.max_rss_kib = std::max(r.max_rss_kib, tree_peak_kib(pid));
        if (w.rss_limit_kib > 0 && r.max_rss_kib > w.rss_limit_kib) r.over_memory = true;
        if (seconds > w.time_limit_seconds) r.timed_out = true;
        if (r.over_memory || r.timed_out) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        if (w.while_running) w.while_running(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (endless) {
        // The tool has gone: a write blocked on its pipe fails now.
        stop_feeding = true;
        feeder.join();
        ::close(pipe_fds[1]);
    }
    if (w.measure_peak) r.max_rss_kib = measured_peak_kib(peak_file);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.term_signal = WTERMSIG(status);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

struct EndlessFifo::State {
    std::atomic<bool> stop{false};
    std::thread writer;
};

EndlessFifo::EndlessFifo(std::string path, std::string chunk) : path_(std::move(path)), state_(new State) {
    std::signal(SIGPIPE, SIG_IGN);
    if (::mkfifo(path_.c_str(), 0644) != 0) return;
    state_->writer = std::thread([this, chunk = std::move(chunk)] {
        // Opening a FIFO for writing waits for its reader: poll, so that a
        // reader that never comes does not hold this thread.
        int fd = -1;
        while (!state_->stop && (fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        feed(fd, chunk, state_->stop);
        ::close(fd);
    });
}

EndlessFifo::~EndlessFifo() {
    // The writer waits for a reader (and sees stop), or writes until its
    // reader, a tool that has ended, is gone.
    state_->stop = true;
    if (state_->writer.joinable()) state_->writer.join();
    ::unlink(path_.c_str());
    delete state_;
}

bool have_gnu_time() { return ::access(kGnuTime, X_OK) == 0; }

long baseline_rss_kib(const std::string& tool) {
    Watch w;
    w.args = {"--version"};
    w.measure_peak = true;
    return run_watched(tool, w).max_rss_kib;
}

}  // namespace mvprot::test
