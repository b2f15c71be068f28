// A call of the C interface on this thread, bound to the run for its length.
//
// Both calls of the interface bind the same kind of object, so that a
// callback that starts either call again on its own thread is refused
// (MVPROT_STATUS_BUSY): a nested report would reset the report state that the
// running call is still handing out, and nested records would overwrite the
// records being handed out.
#pragma once

#include "UnmanagedWrap/run/binding.h"
#include "mvprot.h"

namespace mvprot::c_abi {

struct CCall {
    mvprot_row_callback row_callback;  // the report's callback; null for the records
    void* context;
};

using CallBinding = RunBinding<CCall>;

}  // namespace mvprot::c_abi
