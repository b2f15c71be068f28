// How each export format lays out its rows, for the writer that drives them
// (export_writer.cpp) and the table of formats (export_formats.cpp).
#pragma once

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
    // One row, appended to out; device is the row's device_field.
    void (*interval)(std::string& out, std::string_view device, const IntervalRow& r);
    void (*event)(std::string& out, std::string_view device, const EventRow& r);
    // One row of an aggregate; null for a format without them.
    void (*period)(std::string& out, std::string_view device, const PeriodRow& r);
};

extern const RowLayout kCsvLayout;
extern const RowLayout kNdjsonLayout;
extern const RowLayout kInfluxLayout;

}  // namespace mvprot::formats
