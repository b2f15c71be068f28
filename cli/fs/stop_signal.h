// SIGINT and SIGTERM ask the tool to stop rather than end it at once: the
// work looks at stop_signal() between its steps, removes what it has not
// completed and exits with 128 + the signal's number (130, 143).
#pragma once

#include <thread>

namespace mvprot::cli::fs {

// Catches the two signals for the rest of the process. A blocking read
// that a signal interrupts returns with an interrupted error
// (fs::is_interrupted) instead of going on.
void catch_stop_signals();

// The signal that asked to stop, 0 while none did.
int stop_signal();

// The exit status of a tool stopped by that signal.
int stopped_exit_status(int signal);

// Interrupts what the thread is blocked in (a read from a FIFO without a
// writer, say), once a stop was asked for.
void interrupt(std::thread& t);

}  // namespace mvprot::cli::fs
