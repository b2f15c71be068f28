-- The tables of a history of schema version 1, as that version created them.
CREATE TABLE device (
    id     INTEGER PRIMARY KEY,
    serial TEXT NOT NULL UNIQUE
);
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
    conflicting_events    INTEGER NOT NULL
);
CREATE INDEX dump_by_fingerprint ON dump(fingerprint);
CREATE INDEX dump_by_device ON dump(device_id);
CREATE TABLE dump_bytes (
    dump_id INTEGER PRIMARY KEY REFERENCES dump(id),
    bytes   BLOB NOT NULL
);
CREATE TABLE interval (
    device_id  INTEGER NOT NULL REFERENCES device(id),
    end_utc    INTEGER NOT NULL,
    occurrence INTEGER NOT NULL,
    seconds    INTEGER NOT NULL,
    pulses     INTEGER NOT NULL,
    usv_h      REAL,
    dump_id    INTEGER NOT NULL REFERENCES dump(id),
    PRIMARY KEY (device_id, end_utc, occurrence)
) WITHOUT ROWID;
CREATE TABLE event (
    id         INTEGER PRIMARY KEY,
    device_id  INTEGER NOT NULL REFERENCES device(id),
    time_utc   INTEGER,
    kind       TEXT NOT NULL,
    occurrence INTEGER NOT NULL,
    value      INTEGER,
    dump_id    INTEGER NOT NULL REFERENCES dump(id),
    UNIQUE (device_id, time_utc, kind, occurrence)
);
CREATE TABLE interval_conflict (
    id             INTEGER PRIMARY KEY,
    dump_id        INTEGER NOT NULL REFERENCES dump(id),
    device_id      INTEGER NOT NULL REFERENCES device(id),
    end_utc        INTEGER NOT NULL,
    occurrence     INTEGER NOT NULL,
    stored_seconds INTEGER NOT NULL,
    stored_pulses  INTEGER NOT NULL,
    seconds        INTEGER NOT NULL,
    pulses         INTEGER NOT NULL,
    usv_h          REAL
);
CREATE TABLE event_conflict (
    id           INTEGER PRIMARY KEY,
    dump_id      INTEGER NOT NULL REFERENCES dump(id),
    device_id    INTEGER NOT NULL REFERENCES device(id),
    time_utc     INTEGER,
    kind         TEXT NOT NULL,
    occurrence   INTEGER NOT NULL,
    stored_value INTEGER,
    value        INTEGER
);
