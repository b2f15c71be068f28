// A dump's records as a counter's protocol memory holds them: one sequence
// of intervals and events in protocol order. A memory only grows until it
// is cleared, so every download of it begins with the records of every
// earlier download of it: a record is identified by its memory and its
// position in this sequence, never by its time (clocks are set back, and
// memories overlap in time across a clear).
#pragma once

#include <cstdint>
#include <vector>

#include "mvprot/records.h"

namespace mvprot::history {

// One protocol record, by what the device recorded: an interval by its end
// (the device's clock), length and pulses; an event by its kind, its time
// (the device's clock, when it has one), value and second number.
struct MemoryRecord {
    bool interval = false;
    std::int64_t time = 0;  // interval end, or event time (0 when untimed)
    std::uint64_t pulses = 0;
    std::uint32_t seconds = 0;
    float rate = -1.0f;
    EventKind kind = EventKind::kOverflow;
    bool timed = false;
    std::uint32_t value = 0;  // 0 for kinds without a value
    std::uint8_t value2 = 0;
};

// Two records are the same when the device recorded the same: the dose
// rate is derived from the rest and not compared.
bool same_record(const MemoryRecord& a, const MemoryRecord& b);
// An order by content, for choosing between equally good memories.
bool content_before(const MemoryRecord& a, const MemoryRecord& b);

struct HeaderError {
    std::uint32_t value;
    std::uint8_t value2;
};

// The records of a dump in protocol order (intervals and events merged by
// Event::intervals_before), and apart from them the data errors of its
// header sections (a value out of range in the version line, the calibration
// or the memory image rather than in the protocol).
struct MemoryImage {
    std::vector<MemoryRecord> records;
    std::vector<HeaderError> header_errors;
};
MemoryImage memory_image(const Records& r);

// The record of an interval or an event.
MemoryRecord record_of(const Interval& i);
MemoryRecord record_of(const Event& e);

// The digests of the records' first 0, 1, ..., n records, as a memory
// keeps the digest of its records: a download whose first m records have
// the stored digest of a memory of m records begins with that memory's
// records, found without reading them. The digest covers what same_record
// compares.
std::vector<std::uint64_t> prefix_digests(const MemoryImage& image);

// The position of a header data error among a memory's records: negative,
// one per (value, value2), so that each is kept once per memory.
std::int64_t header_error_position(const HeaderError& e);

}  // namespace mvprot::history
