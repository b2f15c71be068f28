// The C interface of libmvprot.so over the report run.
//
// The run hands its texts to a callback that takes the text alone; the C
// callback also takes the caller's context pointer. The pair is bound to the
// run for the length of the call, and a trampoline passes each text on. The
// binding also refuses a nested call from a row callback, which would reset
// the report state that the running report is still handing out.
#include "mvprot.h"

#include <new>

#include "UnmanagedWrap/run/Unmanaged.h"
#include "UnmanagedWrap/run/binding.h"

namespace {

// A call of the C interface on this thread: the caller's callback and context.
struct CCall {
    mvprot_row_callback callback;
    void* context;
};

// The counters of this thread's last report, copied after each run, so that
// reading them never touches (and never allocates) the report state.
struct Counters {
    std::int32_t rows = 0;
    std::int32_t interval = 0;
};

thread_local Counters t_counters;

std::int32_t pass_on(const char* text) {
    const CCall& call = mvprot::RunBinding<CCall>::current();
    if (call.callback != nullptr) call.callback(text, call.context);
    return 0;
}

}  // namespace

extern "C" {

int32_t mvprot_run_report(const char* dump, int32_t report_type, mvprot_row_callback callback, void* context) {
    CCall call{callback, context};
    const mvprot::RunBinding<CCall> bound(call);
    if (!bound) return MVPROT_STATUS_BUSY;
    std::int32_t status = MVPROT_STATUS_NO_MEMORY;
    t_counters = Counters{};
    try {
        mvprot::Unmanaged run;
        status = run.NativeParseReport(dump != nullptr ? dump : "", pass_on, report_type);
        t_counters = Counters{run.GetumRowCount(), run.GetumInterval()};
    } catch (const std::bad_alloc&) {
        // Only the thread's first report allocates; it can be tried again.
    }
    return status;
}

int32_t mvprot_row_count(void) { return t_counters.rows; }

int32_t mvprot_interval(void) { return t_counters.interval; }

}  // extern "C"
