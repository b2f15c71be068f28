// The history's schema, version 2: a device's memories, and its records by
// memory and position. The README describes every table and column.
#pragma once

namespace mvprot::history {

// The tables, indexes and views of a new store, in one SQL text.
extern const char kSchemaV2[];

// The columns that the importer writes and the queries read, written once.
// An interval: its place in its memory, its end by the device's clock and
// in UTC, its length in s, its pulses, its dose rate (NULL: none), the dump
// that brought it.
#define MVPROT_INTERVAL_COLUMNS "memory_id, position, device_id, end_device, end_utc, seconds, pulses, usv_h, dump_id"
#define MVPROT_INTERVAL_VALUES ":memory, :position, :device, :end_device, :end_utc, :seconds, :pulses, :usv_h, :dump"
// An event: its place, its time by the device's clock and in UTC (NULL when
// the protocol had shown no time before it), its kind's name, its value
// (NULL for kinds without one), its second number, the dump that brought it.
#define MVPROT_EVENT_COLUMNS "memory_id, position, device_id, time_device, time_utc, kind, value, value2, dump_id"
#define MVPROT_EVENT_VALUES ":memory, :position, :device, :time_device, :time_utc, :kind, :value, :value2, :dump"

}  // namespace mvprot::history
