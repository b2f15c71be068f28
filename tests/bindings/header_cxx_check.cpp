// mvprot.h included by C++: the declarations have C linkage, the constants
// are usable in constant expressions, and a call links against the library.
#include "mvprot.h"

#include <cstring>
#include <type_traits>

static_assert(
    std::is_same_v<decltype(&mvprot_run_report), int32_t (*)(const char*, int32_t, mvprot_row_callback, void*)>);
static_assert(std::is_same_v<decltype(&mvprot_read_records),
                             int32_t (*)(const char*, mvprot_dump_info_callback, mvprot_interval_callback,
                                         mvprot_event_callback, void*)>);
static_assert(std::is_same_v<decltype(&mvprot_precheck), int32_t (*)(const char*, int32_t*, int32_t*)>);
static_assert(std::is_same_v<decltype(&mvprot_version), const char* (*)()>);
static_assert(std::is_same_v<decltype(&mvprot_status_text), const char* (*)(int32_t)>);
static_assert(MVPROT_REPORT_CSV == 0 && MVPROT_REPORT_TEXT == 1 && MVPROT_REPORT_PRECHECK == 3);
static_assert(MVPROT_STATUS_OK == 0 && MVPROT_STATUS_COL_OVERFLOW == 3 && MVPROT_STATUS_BUSY < 0);

namespace {
int32_t count_texts(const char* text, void* context) {
    if (std::strlen(text) > 0) ++*static_cast<int*>(context);
    return 0;
}
}  // namespace

// Returns 0 when the empty dump gives its two texts and status 1.
extern "C" int mvprot_cxx_header_check(void) {
    int texts = 0;
    const int32_t status = mvprot_run_report("", MVPROT_REPORT_TEXT, count_texts, &texts);
    return status == MVPROT_STATUS_STOPPED && texts == 2 ? 0 : 1;
}
