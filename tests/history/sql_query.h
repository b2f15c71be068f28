// Reading a history file with SQLite directly, as other programs do: the
// tests check the stored rows this way, not through the store's own API.
#pragma once

#include <string>

namespace mvprot::test {

// The rows of an SQL query on the file (read only), columns joined by "|"
// and rows by "\n", NULL as "NULL". A failing query fails the test.
std::string sql_query(const std::string& db, const std::string& sql);

}  // namespace mvprot::test
