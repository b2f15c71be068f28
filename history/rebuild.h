// Deriving a device's memories and records anew from its stored dumps'
// bytes: after a removal, on `history rebuild`, and when a store of an
// older schema version is upgraded. The caller holds the write transaction.
#pragma once

#include <cstdint>

#include "history/store_impl.h"

namespace mvprot::history {

// Every memory, record and conflict of the device, from its dumps' bytes in
// the order of their import; each dump keeps its clock offset unless the
// memory it belongs to has another (a memory has one offset: that of its
// first dump). A device left without dumps is removed.
void rebuild_device(Store::Impl& s, std::int64_t device);

// The same for every device of the store.
void rebuild_all(Store::Impl& s);

}  // namespace mvprot::history
