// The store's schema and the checks that decide whether a file may be
// opened as a history at all.
#pragma once

#include <string>

#include "history/sqlite.h"
#include "mvprot/history.h"

namespace mvprot::history {

// How long a command waits for another process's write to finish.
inline constexpr int kBusyTimeoutMs = 60000;

// Opens the history at path: for kCreate read and write, creating the file
// and its schema when it is missing or empty; for kExisting read only. The
// file is checked before SQLite writes anything to it: a file that is no
// SQLite database, an SQLite database of another program and a history of
// a newer schema version are refused with an Error and left as they are.
sql::Connection open_history(const std::string& path, OpenMode mode);

}  // namespace mvprot::history
