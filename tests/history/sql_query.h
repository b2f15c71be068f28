// Reading a history file with SQLite directly, as other programs do: the
// tests check the stored rows this way, not through the store's own API.
#pragma once

#include <string>

namespace mvprot::test {

// The rows of an SQL query on the file (read only), columns joined by "|"
// and rows by "\n", NULL as "NULL". A failing query fails the test.
std::string sql_query(const std::string& db, const std::string& sql);

// Runs SQL statements that change the file, as a hand or another program
// edits a store. A failing statement fails the test.
void sql_edit(const std::string& db, const std::string& sql);

}  // namespace mvprot::test
