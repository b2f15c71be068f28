// The history functions of mvprot.h in a build without the history store
// (no SQLite for its target): every handle says so, with the exit status
// that the tool's history commands give in such a build.
#include <cstdint>
#include <new>

#include "mvprot.h"

struct mvprot_history {
    int unused = 0;
};

namespace {

constexpr std::int32_t kNoHistory = 64;
constexpr char kMessage[] = "this build of mvprot has no history store (it is built without SQLite)";

}  // namespace

extern "C" {

int32_t mvprot_history_open(const char*, int32_t, mvprot_history** history) {
    if (history == nullptr) return kNoHistory;
    *history = new (std::nothrow) mvprot_history;
    return *history == nullptr ? MVPROT_STATUS_NO_MEMORY : kNoHistory;
}

int32_t mvprot_history_add(mvprot_history*, const char*, const char*, size_t, mvprot_import_result*) {
    return kNoHistory;
}

int32_t mvprot_history_add_with_offset(mvprot_history*, const char*, const char*, size_t, int32_t,
                                       mvprot_import_result*) {
    return kNoHistory;
}

int32_t mvprot_history_remove(mvprot_history*, const int64_t*, size_t) { return kNoHistory; }

int32_t mvprot_history_set_offset(mvprot_history*, int64_t, int32_t) { return kNoHistory; }

int32_t mvprot_history_export(mvprot_history*, const char*, int32_t, int32_t, mvprot_row_callback, void*) {
    return kNoHistory;
}

int32_t mvprot_history_export_range(mvprot_history*, const char*, int32_t, int32_t, const int64_t*, const int64_t*,
                                    mvprot_row_callback, void*) {
    return kNoHistory;
}

int32_t mvprot_history_devices(mvprot_history*, mvprot_history_device_callback, void*) { return kNoHistory; }

const char* mvprot_history_message(const mvprot_history* history) {
    return history == nullptr ? "out of memory" : kMessage;
}

void mvprot_history_close(mvprot_history* history) { delete history; }

}  // extern "C"
