// The stop signals on Windows: Ctrl+C in the console is SIGINT, Ctrl+Break
// and the console's closing are SIGTERM, with the exit statuses of the
// signals as on POSIX (130, 143). A read that waits is cancelled.
#if defined(_WIN32)

#include <pthread.h>
#include <windows.h>

#include <csignal>

#include "cli/fs/stop_signal.h"

namespace mvprot::cli::fs {

namespace {

volatile LONG g_stop = 0;

BOOL WINAPI on_console_event(DWORD event) {
    const LONG signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    // The first signal is the one the tool answers to.
    InterlockedCompareExchange(&g_stop, signal, 0);
    return TRUE;
}

}  // namespace

void catch_stop_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

int stop_signal() { return static_cast<int>(InterlockedCompareExchange(&g_stop, 0, 0)); }

int stopped_exit_status(int signal) { return 128 + signal; }

void interrupt(std::thread& t) {
    if (stop_signal() != 0 && t.joinable()) CancelSynchronousIo(pthread_gethandle(t.native_handle()));
}

}  // namespace mvprot::cli::fs

#endif
