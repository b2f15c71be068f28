// mvprot_version and mvprot_status_text: what the library is and what its
// statuses mean. Constant texts only, so both are safe on any thread, from a
// callback of a running report, and before any report has run.
#include "mvprot.h"
#include "mvprot_version.h"

extern "C" {

const char* mvprot_version(void) { return MVPROT_VERSION_TEXT; }

const char* mvprot_status_text(int32_t status) {
    switch (status) {
        case MVPROT_STATUS_OK: return "decoded to the end";
        case MVPROT_STATUS_STOPPED: return "the decoder stopped with a message";
        case MVPROT_STATUS_ROW_OVERFLOW: return "more lines than the decoder holds (2485)";
        case MVPROT_STATUS_COL_OVERFLOW: return "a line longer than 122 characters";
        case MVPROT_STATUS_BUSY: return "called from a callback of the library on the thread of its call";
        case MVPROT_STATUS_NO_MEMORY: return "the thread's report state could not be allocated";
        default: return "unknown status";
    }
}

}  // extern "C"
