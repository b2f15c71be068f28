#include "history/migrate.h"

#include <string>

#include "history/rebuild.h"
#include "history/schema_v2.h"

namespace mvprot::history {

namespace {

// Version 1 kept records by their end time and its occurrence in the dump.
// Version 2 keeps them by memory and position: the derived tables are made
// anew from the dumps' bytes; the devices, the dumps and their bytes are
// taken over as they are.
constexpr char kVersion1To2Sql[] = R"sql(
DROP TABLE interval;
DROP TABLE event;
DROP TABLE interval_conflict;
DROP TABLE event_conflict;
DROP INDEX dump_by_fingerprint;
DROP INDEX dump_by_device;
ALTER TABLE device RENAME TO device_v1;
ALTER TABLE dump RENAME TO dump_v1;
ALTER TABLE dump_bytes RENAME TO dump_bytes_v1;
)sql";
constexpr char kVersion1To2CopySql[] = R"sql(
INSERT INTO device(id, serial) SELECT id, serial FROM device_v1;
INSERT INTO dump(id, file_name, device_id, imported_at, clock_offset, status, message, firmware, dump_date,
                 dump_time, size, fingerprint, intervals, new_intervals, known_intervals, conflicting_intervals,
                 events, new_events, known_events, conflicting_events, memory_id, cut)
    SELECT id, file_name, device_id, imported_at, clock_offset, status, message, firmware, dump_date,
           dump_time, size, fingerprint, intervals, new_intervals, known_intervals, conflicting_intervals,
           events, new_events, known_events, conflicting_events, NULL, 0
    FROM dump_v1;
INSERT INTO dump_bytes(dump_id, bytes) SELECT dump_id, bytes FROM dump_bytes_v1;
DROP TABLE dump_bytes_v1;
DROP TABLE dump_v1;
DROP TABLE device_v1;
)sql";

void version_1_to_2(Store::Impl& s) {
    s.db.exec(kVersion1To2Sql);
    s.db.exec(kSchemaV2);
    s.db.exec(kVersion1To2CopySql);
    rebuild_all(s);
}

// The steps of the chain: steps[i] upgrades version i + 1 to i + 2.
using Step = void (*)(Store::Impl&);
constexpr Step kSteps[] = {version_1_to_2};
static_assert(sizeof kSteps / sizeof kSteps[0] == kSchemaVersion - 1, "one upgrade step per schema version");

}  // namespace

void create_current_schema(sql::Connection& c) { c.exec(kSchemaV2); }

int schema_version(const sql::Connection& c) { return c.backend().schema_version(); }

void upgrade_step(Store::Impl& s, int from) {
    // The statements of the older schema are prepared against tables that
    // the step replaces.
    s.forget_statements();
    kSteps[from - 1](s);
    s.db.backend().set_schema_version(from + 1);
    s.forget_statements();
}

void upgrade(Store::Impl& s) {
    if (schema_version(s.db) >= kSchemaVersion) return;
    sql::Transaction t(s.db);
    for (int v = schema_version(s.db); v < kSchemaVersion; ++v) upgrade_step(s, v);
    t.commit();
}

}  // namespace mvprot::history
