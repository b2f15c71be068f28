// How each export format lays out its rows, for the writer that drives them
// (export_writer.cpp) and the table of formats (export_formats.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mvprot/formats.h"

namespace mvprot::formats {

struct RowLayout {
    // Whether a file holds one kind of row only (a CSV table): rows "both"
    // then means intervals.
    bool one_kind_of_row;
    // What comes before the first row, for the kind of rows the file holds
    // (a CSV header line; nothing for NDJSON); periods: rows of aggregates.
    void (*begin)(std::string& out, Rows rows, bool periods);
    // A device name as its field (quoted or a JSON string); the writer keeps
    // the last one, since the rows of one device follow each other.
    std::string (*device_field)(std::string_view device);
    // One row, appended to out; device is the row's device_field. repeat
    // is 0 unless the format numbers repeated times (below): then it is 1
    // for the second row of the device at the same time, 2 for the third...
    void (*interval)(std::string& out, std::string_view device, const IntervalRow& r, std::uint32_t repeat);
    void (*event)(std::string& out, std::string_view device, const EventRow& r, std::uint32_t repeat);
    // One row of an aggregate; null for a format without them.
    void (*period)(std::string& out, std::string_view device, const PeriodRow& r);
    // Whether a row is known by its device and time alone, as a point of a
    // time-series database is (the later of two such replaces the earlier):
    // the writer then numbers the rows of a device that repeat a time, an
    // interval's end (a clock set back) or an event's time and kind.
    bool numbers_repeated_times = false;
};

extern const RowLayout kCsvLayout;
extern const RowLayout kNdjsonLayout;
extern const RowLayout kInfluxLayout;

}  // namespace mvprot::formats
