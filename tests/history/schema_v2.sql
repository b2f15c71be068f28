-- The schema of a new history (version 2) as SQLite keeps it: tests/history/schema_test.cpp
-- holds every new store to this text. A change of the schema changes this file and adds a
-- step to the chain of upgrades (history/migrate.cpp).
index dump_by_device
CREATE INDEX dump_by_device ON dump(device_id);
index dump_by_fingerprint
CREATE INDEX dump_by_fingerprint ON dump(fingerprint);
index event_by_time
CREATE INDEX event_by_time ON event(device_id, time_utc, position, kind, value, value2);
index interval_by_time
CREATE INDEX interval_by_time ON interval(device_id, end_utc, position, seconds, pulses, usv_h);
index memory_by_device
CREATE INDEX memory_by_device ON memory(device_id);
table device
CREATE TABLE device (
    id     INTEGER PRIMARY KEY,
    serial TEXT NOT NULL UNIQUE
);
table dump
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
table dump_bytes
CREATE TABLE dump_bytes (
    dump_id INTEGER PRIMARY KEY REFERENCES dump(id),
    bytes   BLOB NOT NULL
);
table event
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
table event_conflict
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
table interval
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
table interval_conflict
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
table memory
CREATE TABLE memory (
    id           INTEGER PRIMARY KEY,
    device_id    INTEGER NOT NULL REFERENCES device(id),
    clock_offset INTEGER NOT NULL,
    records      INTEGER NOT NULL,
    digest       INTEGER NOT NULL,
    first_timestamp_position INTEGER,
    first_timestamp          INTEGER
);
view merged_interval
CREATE VIEW merged_interval AS
    SELECT d.serial AS device, i.memory_id, i.position,
           strftime('%Y-%m-%dT%H:%M:%SZ', i.end_utc - i.seconds, 'unixepoch') AS start_utc,
           strftime('%Y-%m-%dT%H:%M:%SZ', i.end_utc, 'unixepoch') AS end_utc,
           i.seconds, i.pulses, i.usv_h
    FROM interval i JOIN device d ON d.id = i.device_id;
