// A history of schema version 1, made from the checked-in version-1 schema
// (schema_v1.sql) and rows as that version wrote them, for the tests of the
// upgrade.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mvprot::test {

struct V1Dump {
    std::string name, bytes;
    std::int32_t offset;
    std::string serial = "23456";
};

// The store at db: the dumps' devices, the dumps with their bytes, and
// derived rows that the upgrade must not keep (an interval of 77777 pulses
// and an overflow at 1970-01-01T00:00:05Z).
void make_version_1(const std::string& db, const std::vector<V1Dump>& dumps);

}  // namespace mvprot::test
