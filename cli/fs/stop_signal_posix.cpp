// The stop signals on POSIX systems (Windows: stop_signal_windows.cpp).
#if !defined(_WIN32)

#include <pthread.h>

#include <csignal>

#include "cli/fs/stop_signal.h"

namespace mvprot::cli::fs {

namespace {

volatile std::sig_atomic_t g_stop = 0;

// The first signal is the one the tool answers to.
extern "C" void on_stop_signal(int signal) {
    if (g_stop == 0) g_stop = signal;
}

void catch_one(int signal, const struct sigaction& sa) {
    struct sigaction old {};
    // A signal that the tool was started to ignore (a job in the
    // background of a shell without job control) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    sigaction(signal, &sa, nullptr);
}

}  // namespace

void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read comes back
    catch_one(SIGINT, sa);
    catch_one(SIGTERM, sa);
}

int stop_signal() { return g_stop; }

int stopped_exit_status(int signal) { return 128 + signal; }

void interrupt(std::thread& t) {
    if (g_stop != 0 && t.joinable()) pthread_kill(t.native_handle(), g_stop);
}

}  // namespace mvprot::cli::fs

#endif
