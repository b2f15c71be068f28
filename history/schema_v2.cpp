#include "history/schema_v2.h"

namespace mvprot::history {

// Times are seconds since 1970-01-01 00:00:00 UTC; *_device the device's
// own clock reading, *_utc that reading less the memory's clock offset.
// A record's key is (memory_id, position): its index among the memory's
// protocol records (intervals and events in protocol order). Data errors of
// a dump's header sections are no protocol records: each (value, value2)
// is kept once per memory, as an event without a time at a negative
// position. The merged history is read in the order of the time indexes:
// by UTC time, then by position and values, never by memory, so that it
// does not depend on the order in which dumps were imported.
const char kSchemaV2[] = R"sql(
CREATE TABLE device (
    id     INTEGER PRIMARY KEY,
    serial TEXT NOT NULL UNIQUE
);
CREATE TABLE memory (
    id           INTEGER PRIMARY KEY,
    device_id    INTEGER NOT NULL REFERENCES device(id),
    clock_offset INTEGER NOT NULL,
    records      INTEGER NOT NULL,
    digest       INTEGER NOT NULL,
    first_timestamp_position INTEGER,
    first_timestamp          INTEGER
);
CREATE INDEX memory_by_device ON memory(device_id);
CREATE TABLE dump (
    id                    INTEGER PRIMARY KEY,
    file_name             TEXT NOT NULL,
    device_id             INTEGER NOT NULL REFERENCES device(id),
    imported_at           INTEGER NOT NULL,
    clock_offset          INTEGER NOT NULL,
    status                INTEGER NOT NULL,
    message               TEXT,
    firmware              TEXT,
    dump_date             TEXT,
    dump_time             TEXT,
    size                  INTEGER NOT NULL,
    fingerprint           INTEGER NOT NULL,
    intervals             INTEGER NOT NULL,
    new_intervals         INTEGER NOT NULL,
    known_intervals       INTEGER NOT NULL,
    conflicting_intervals INTEGER NOT NULL,
    events                INTEGER NOT NULL,
    new_events            INTEGER NOT NULL,
    known_events          INTEGER NOT NULL,
    conflicting_events    INTEGER NOT NULL,
    memory_id             INTEGER REFERENCES memory(id),
    cut                   INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX dump_by_fingerprint ON dump(fingerprint);
CREATE INDEX dump_by_device ON dump(device_id);
CREATE TABLE dump_bytes (
    dump_id INTEGER PRIMARY KEY REFERENCES dump(id),
    bytes   BLOB NOT NULL
);
CREATE TABLE interval (
    memory_id  INTEGER NOT NULL REFERENCES memory(id),
    position   INTEGER NOT NULL,
    device_id  INTEGER NOT NULL REFERENCES device(id),
    end_device INTEGER NOT NULL,
    end_utc    INTEGER NOT NULL,
    seconds    INTEGER NOT NULL,
    pulses     INTEGER NOT NULL,
    usv_h      REAL,
    dump_id    INTEGER NOT NULL REFERENCES dump(id),
    PRIMARY KEY (memory_id, position)
) WITHOUT ROWID;
CREATE INDEX interval_by_time ON interval(device_id, end_utc, position, seconds, pulses, usv_h);
CREATE TABLE event (
    memory_id   INTEGER NOT NULL REFERENCES memory(id),
    position    INTEGER NOT NULL,
    device_id   INTEGER NOT NULL REFERENCES device(id),
    time_device INTEGER,
    time_utc    INTEGER,
    kind        TEXT NOT NULL,
    value       INTEGER,
    value2      INTEGER NOT NULL,
    dump_id     INTEGER NOT NULL REFERENCES dump(id),
    PRIMARY KEY (memory_id, position)
) WITHOUT ROWID;
CREATE INDEX event_by_time ON event(device_id, time_utc, position, kind, value, value2);
CREATE TABLE interval_conflict (
    id             INTEGER PRIMARY KEY,
    dump_id        INTEGER NOT NULL REFERENCES dump(id),
    memory_id      INTEGER NOT NULL REFERENCES memory(id),
    position       INTEGER NOT NULL,
    stored_end     INTEGER,
    stored_seconds INTEGER,
    stored_pulses  INTEGER,
    end_device     INTEGER NOT NULL,
    seconds        INTEGER NOT NULL,
    pulses         INTEGER NOT NULL,
    usv_h          REAL
);
CREATE TABLE event_conflict (
    id           INTEGER PRIMARY KEY,
    dump_id      INTEGER NOT NULL REFERENCES dump(id),
    memory_id    INTEGER NOT NULL REFERENCES memory(id),
    position     INTEGER NOT NULL,
    stored_kind  TEXT,
    stored_time  INTEGER,
    stored_value INTEGER,
    kind         TEXT NOT NULL,
    time_device  INTEGER,
    value        INTEGER
);
CREATE VIEW merged_interval AS
    SELECT d.serial AS device, i.memory_id, i.position,
           strftime('%Y-%m-%dT%H:%M:%SZ', i.end_utc - i.seconds, 'unixepoch') AS start_utc,
           strftime('%Y-%m-%dT%H:%M:%SZ', i.end_utc, 'unixepoch') AS end_utc,
           i.seconds, i.pulses, i.usv_h
    FROM interval i JOIN device d ON d.id = i.device_id;
)sql";

}  // namespace mvprot::history
