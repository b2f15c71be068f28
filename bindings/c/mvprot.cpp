// The C interface of libmvprot.so over the report run.
//
// The run hands its texts to a callback that takes the text alone; the C
// callback also takes the caller's context pointer. The pair is kept for the
// length of the call in this thread's slot, and a trampoline passes each text
// on. The slot also tells a nested call from a row callback, which would
// reset the report state that the running report is still handing out.
#include "mvprot.h"

#include <new>

#include "UnmanagedWrap/run/Unmanaged.h"

namespace {

struct ActiveCall {
    mvprot_row_callback callback = nullptr;
    void* context = nullptr;
    bool running = false;
};

// The counters of this thread's last report, copied after each run, so that
// reading them never touches (and never allocates) the report state.
struct Counters {
    std::int32_t rows = 0;
    std::int32_t interval = 0;
};

thread_local ActiveCall t_call;
thread_local Counters t_counters;

std::int32_t pass_on(const char* text) {
    if (t_call.callback != nullptr) t_call.callback(text, t_call.context);
    return 0;
}

}  // namespace

extern "C" {

int32_t mvprot_run_report(const char* dump, int32_t report_type, mvprot_row_callback callback, void* context) {
    if (t_call.running) return MVPROT_STATUS_BUSY;
    t_call = ActiveCall{callback, context, true};
    std::int32_t status = MVPROT_STATUS_NO_MEMORY;
    t_counters = Counters{};
    try {
        mvprot::Unmanaged run;
        status = run.NativeParseReport(dump != nullptr ? dump : "", pass_on, report_type);
        t_counters = Counters{run.GetumRowCount(), run.GetumInterval()};
    } catch (const std::bad_alloc&) {
        // Only the thread's first report allocates; it can be tried again.
    }
    t_call = ActiveCall{};
    return status;
}

int32_t mvprot_row_count(void) { return t_counters.rows; }

int32_t mvprot_interval(void) { return t_counters.interval; }

}  // extern "C"
