// The subcommands of mvprot history, each given its parsed arguments
// (operands: DB first). Failures of the store are thrown as history::Error
// and reported by the caller.
#pragma once

#include "cli/history/common.h"

namespace mvprot::cli::history {

extern const char* const kHistoryUsage;

int history_add(const Arguments& a);
int history_devices(const Arguments& a);
int history_dumps(const Arguments& a);
int history_export(const Arguments& a);
int history_summary(const Arguments& a);
int history_html(const Arguments& a);
int history_dump(const Arguments& a);
int history_remove(const Arguments& a);
int history_offset(const Arguments& a);
int history_rebuild(const Arguments& a);
int history_watch(const Arguments& a);
int history_copy(const Arguments& a);

}  // namespace mvprot::cli::history
