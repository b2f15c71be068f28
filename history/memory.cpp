/*
 * Turns the decoder's separate lists of intervals and events into one sequence of comparable
 * records, and computes running digests of it. memory_image() merges the lists and sets header
 * errors apart, so that a record's index is its position in a memory. key() holds the fields
 * behind both same_record() and content_before(); prefix_digests() must mix the same fields, or a
 * digest match would disagree with a comparison record by record.
 */
#include "history/memory.h"

#include <tuple>

#include "mvprot/formats.h"

namespace mvprot::history {

namespace {

// The decoder's BD_E kinds of a timestamp's time and date: faults of the
// protocol itself, which belong to the protocol's records.
constexpr std::uint32_t kTimeFault = 2;
constexpr std::uint32_t kDateFault = 3;

// A timestamp with a faulty time or date keeps its place in the sequence: without it the positions
// of the records after it would shift.
bool is_header_error(const Event& e) {
    return e.kind == EventKind::kDataError && e.value != kTimeFault && e.value != kDateFault;
}

auto key(const MemoryRecord& r) {
    return std::make_tuple(r.interval, r.time, r.seconds, r.pulses, static_cast<int>(r.kind), r.timed, r.value,
                           r.value2);
}

}  // namespace

bool same_record(const MemoryRecord& a, const MemoryRecord& b) { return key(a) == key(b); }

bool content_before(const MemoryRecord& a, const MemoryRecord& b) { return key(a) < key(b); }

MemoryRecord record_of(const Interval& i) {
    MemoryRecord r;
    r.interval = true;
    r.time = i.end;
    r.seconds = i.seconds;
    r.pulses = i.pulses;
    r.rate = i.rate;
    return r;
}

MemoryRecord record_of(const Event& e) {
    MemoryRecord r;
    r.kind = e.kind;
    r.timed = e.timed;
    r.time = e.timed ? e.time : 0;
    // Zero for kinds without a value, because a stored event's NULL value is read back as 0 and
    // must compare equal.
    r.value = formats::event_has_value(e.kind) ? e.value : 0;
    r.value2 = e.value2;
    return r;
}

std::vector<std::uint64_t> prefix_digests(const MemoryImage& image) {
    std::vector<std::uint64_t> d(image.records.size() + 1);
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits, over the compared fields
    auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8) {
            h ^= v & 0xFF;
            h *= 1099511628211ull;
        }
    };
    d[0] = h;
    for (std::size_t i = 0; i < image.records.size(); ++i) {
        const MemoryRecord& r = image.records[i];
        mix(r.interval ? 1 : 0);
        mix(static_cast<std::uint64_t>(r.time));
        mix(r.seconds);
        mix(r.pulses);
        // Three fields share one word: the timed flag is bit 8 and value2 starts at bit 16, so a
        // value2 of 5 adds 0x50000.
        mix(static_cast<std::uint64_t>(r.kind) | (r.timed ? 0x100u : 0u) | (std::uint64_t{r.value2} << 16));
        mix(r.value);
        d[i + 1] = h;
    }
    return d;
}

MemoryImage memory_image(const Records& r) {
    MemoryImage m;
    m.records.reserve(r.intervals.size() + r.events.size());
    std::size_t e = 0;
    for (std::size_t i = 0; i <= r.intervals.size(); ++i) {
        // The events after interval i - 1 and before interval i.
        for (; e < r.events.size() && (i == r.intervals.size() || r.events[e].intervals_before <= i); ++e) {
            if (is_header_error(r.events[e]))
                m.header_errors.push_back({r.events[e].value, r.events[e].value2});
            else
                m.records.push_back(record_of(r.events[e]));
        }
        if (i < r.intervals.size()) m.records.push_back(record_of(r.intervals[i]));
    }
    return m;
}

std::int64_t header_error_position(const HeaderError& e) {
    // value2 fits in 8 bits, so no two pairs share a position: (0, 0) gives -1, (1, 2) gives -1 -
    // 258 = -259.
    return -1 - (static_cast<std::int64_t>(e.value) * 256 + e.value2);
}

}  // namespace mvprot::history
