// The PostgreSQL backend of the store's connection: a history kept in a
// schema (namespace) of its own on a PostgreSQL server, reached through
// libpq with a connection URI.
#pragma once

#include <string>
#include <string_view>

#include "history/connection.h"
#include "mvprot/history.h"

namespace mvprot::history::sql {

// The schema that holds the history when none is chosen.
inline constexpr char kDefaultServerSchema[] = "mvprot";

// True for a PostgreSQL connection URI ("postgresql://…", "postgres://…");
// anything else ("./postgresql:x" too) names a file.
bool is_server_uri(std::string_view name);

// The URI as messages show it: a password in its user part or among its
// parameters is left out.
std::string redact_uri(std::string_view uri);

// Connects to the server and opens the history in the schema: for kCreate
// read and write, creating the schema and its tables when it is missing or
// empty; for kExisting read only. A schema that holds another program's
// tables, and a history of a newer schema version, are refused with an Error
// and left as they are.
Connection open_server_history(const std::string& uri, OpenMode mode, const std::string& schema);

}  // namespace mvprot::history::sql
