// The schema of a new store, and the chain of upgrades that brings a store
// of an older schema version to this build's: version N to N + 1, one step
// after the other, all in one transaction, so that a store killed at any
// point of an upgrade still opens as it was.
#pragma once

#include "history/sqlite.h"
#include "history/store_impl.h"

namespace mvprot::history {

// Creates the tables of schema version kSchemaVersion in an empty database
// (the caller sets the version and holds the transaction).
void create_current_schema(sql::Connection& c);

// The schema version of the store (PRAGMA user_version).
int schema_version(const sql::Connection& c);

// Upgrades the store to kSchemaVersion when it is older; nothing when it is
// not. Takes the write lock; another process may have upgraded it meanwhile.
void upgrade(Store::Impl& s);

// One step of the chain, from version `from` to from + 1, without its
// transaction: for the tests of each step.
void upgrade_step(Store::Impl& s, int from);

}  // namespace mvprot::history
