// What a Store holds: its connection, and the device lookups that imports
// and queries share.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "history/sqlite.h"
#include "mvprot/history.h"

namespace mvprot::history {

// The records of a dump's bytes as the store keeps them: a UTF-8
// byte-order mark at their start is no part of the dump text. They live
// until the thread's next decoding, as read_records' do.
const Records& decode_dump(std::string_view bytes);

struct Store::Impl {
    Impl(sql::Connection c, std::string p) : db(std::move(c)), path(std::move(p)) {}

    sql::Connection db;
    std::string path;

    // The prepared statement of this SQL text (a literal: its address is
    // the key), reset and ready to be bound. Imports of many dumps prepare
    // each statement once.
    sql::Statement& statement(const char* sql);
    // Finalizes the prepared statements (before the schema changes).
    void forget_statements() { statements_.clear(); }

    // The id of the device of that name, none when it is not stored.
    std::optional<std::int64_t> device_id(std::string_view serial);
    // The id of the device, stored now when it is new.
    std::int64_t device_id_or_add(std::string_view serial);
    // The firmware versions that the device's dumps name, from when.
    std::vector<FirmwareSpan> firmwares(std::int64_t device);

private:
    std::map<const char*, std::unique_ptr<sql::Statement>> statements_;
};

}  // namespace mvprot::history
