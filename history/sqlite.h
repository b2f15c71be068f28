// The SQLite backend of the store's connection: a file opened through
// SQLite's C API, prepared statements that bind every value (no value is
// ever part of the SQL text) and every failure turned into a history::Error
// naming the file.
#pragma once

#include <sqlite3.h>

#include <string>

#include "history/connection.h"

namespace mvprot::history::sql {

// The kind of Error that a result code of SQLite stands for.
Error::Kind error_kind(int rc);

// Opens file with the sqlite3_open_v2 flags; throws on failure. Messages
// name the file as `shown` (the user's name for it), or as file itself.
Connection open_sqlite(const std::string& file, int flags, const std::string& shown = {});

// The SQLite handle of a connection that open_sqlite made, for the
// settings that only SQLite has (busy timeout); nullptr for another backend.
sqlite3* sqlite_handle(const Connection& c);

}  // namespace mvprot::history::sql
