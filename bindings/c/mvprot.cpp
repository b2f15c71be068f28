// The C interface of libmvprot.so over the report run.
//
// The run hands its texts to a callback that takes the text alone; the C
// callback also takes the caller's context pointer. The pair is bound to the
// run for the length of the call (call.h), and a trampoline passes each text
// on.
#include <new>

#include "call.h"
#include "mvprot.h"
#include "mvprot/report.h"

namespace {

using mvprot::c_abi::CallBinding;
using mvprot::c_abi::CCall;

// The counters of this thread's last report, copied after each run, so that
// reading them never touches (and never allocates) the report state.
struct Counters {
    std::int32_t rows = 0;
    std::int32_t interval = 0;
};

thread_local Counters t_counters;

// The report's texts to the C callback; the public run hands over a text
// with its length, which ends at its terminating zero.
class PassOn final : public mvprot::ReportSink {
public:
    void write(std::string_view text) override {
        const CCall& call = CallBinding::current();
        if (call.row_callback != nullptr) call.row_callback(text.data(), call.context);
    }
};

// One report call on this thread, bound for its length: refused while
// another call of the interface runs on it (MVPROT_STATUS_BUSY). The
// counters read 0 until run() sets them and returns the status; a failed
// allocation leaves them so. Only the thread's first report allocates: it
// can be tried again.
template <class Run>
std::int32_t report_call(CCall call, Run run) {
    const CallBinding bound(call);
    if (!bound) return MVPROT_STATUS_BUSY;
    t_counters = Counters{};
    try {
        return run();
    } catch (const std::bad_alloc&) {
        return MVPROT_STATUS_NO_MEMORY;
    }
}

}  // namespace

extern "C" {

int32_t mvprot_run_report(const char* dump, int32_t report_type, mvprot_row_callback callback, void* context) {
    return report_call(CCall{callback, context}, [&] {
        // Report type 0 is the CSV layout; every other type the text layout.
        PassOn sink;
        const mvprot::ReportResult r =
            mvprot::run_report(dump, report_type == 0 ? mvprot::ReportKind::kCsv : mvprot::ReportKind::kText, sink);
        t_counters = Counters{r.rows, r.interval};
        return r.status;
    });
}

int32_t mvprot_precheck(const char* dump, int32_t* rows, int32_t* interval) {
    const std::int32_t status = report_call(CCall{nullptr, nullptr}, [&] {
        const mvprot::PreCheck p = mvprot::run_precheck(dump);
        t_counters = Counters{p.rows, p.interval};
        return p.status;
    });
    if (status == MVPROT_STATUS_BUSY) return status;  // a nested call writes nothing
    if (rows != nullptr) *rows = t_counters.rows;
    if (interval != nullptr) *interval = t_counters.interval;
    return status;
}

int32_t mvprot_row_count(void) { return t_counters.rows; }

int32_t mvprot_interval(void) { return t_counters.interval; }

}  // extern "C"
