// Runs the mvprot tool as a process under watch, for tests of what it does
// with hostile inputs and signals: its peak resident memory, a time limit,
// standard input from an endless stream, and a hook that runs while it
// works (to send it a signal, say). A run past its memory or time limit is
// killed, so that a tool that grows without bound fails its test quickly
// instead of taking the machine's memory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace mvprot::test {

struct WatchedRun {
    int exit_code = -1;   // the exit status, -1 when it did not exit normally
    int term_signal = 0;  // the signal that ended it, 0 when it exited
    bool timed_out = false;
    bool over_memory = false;
    long max_rss_kib = 0;  // its peak resident memory, from the system's accounting
    double seconds = 0;
    std::string out, err;
};

struct Watch {
    std::vector<std::string> args;
    // Standard input: the file at stdin_path ("" is /dev/null), or, when
    // endless_chunk is not empty, a pipe into which those bytes are written
    // over and over until the tool stops reading.
    std::string stdin_path;
    std::string endless_chunk;
    double time_limit_seconds = 20;
    long rss_limit_kib = 0;  // killed once its resident memory passes this; 0: no limit
    // Runs the tool under GNU time (kGnuTime), which gives its exact peak
    // memory. A child's own accounting cannot: it starts with the memory of
    // the process that started it, the test program.
    bool measure_peak = false;
    // Called about every 10 ms while the tool runs, with its process id.
    std::function<void(pid_t)> while_running;
};

WatchedRun run_watched(const std::string& tool, const Watch& watch);

// Writes `chunk` over and over into the FIFO at `path` from a thread of
// its own, until its reader stops reading or the object goes.
class EndlessFifo {
public:
    EndlessFifo(std::string path, std::string chunk);
    ~EndlessFifo();
    EndlessFifo(const EndlessFifo&) = delete;
    EndlessFifo& operator=(const EndlessFifo&) = delete;
    const std::string& path() const { return path_; }

private:
    struct State;
    std::string path_;
    State* state_;
};

// GNU time, which measure_peak needs.
inline constexpr char kGnuTime[] = "/usr/bin/time";
bool have_gnu_time();

// The peak resident memory, in KiB, of `mvprot --version` under GNU time:
// what the process costs before it reads any dump (much under the
// sanitizers).
long baseline_rss_kib(const std::string& tool);

}  // namespace mvprot::test
