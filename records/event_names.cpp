/*
 * Finds rows of kEventKinds by number, as a direct index that the compile-time order check keeps
 * valid, and by name, with a linear scan.
 */
#include "mvprot/records.h"

namespace mvprot {

namespace {

constexpr bool rows_follow_the_numbers() {
    for (std::size_t k = 0; k < kEventKindCount; ++k)
        if (static_cast<std::size_t>(kEventKinds[k].kind) != k) return false;
    return true;
}
static_assert(rows_follow_the_numbers(), "kEventKinds lists the kinds in the order of their numbers");

// The row of a number that is no kind (its `kind` field means nothing).
constexpr EventKindInfo kUnknownKind = {EventKind::kOverflow, "unknown", false, "event", "Events", "events"};

}  // namespace

const EventKindInfo& event_kind_info(EventKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    // A cast can yield numbers up to 255: 6 gives the calibration_set row, 8 falls back instead of
    // reading past the table.
    return k < kEventKindCount ? kEventKinds[k] : kUnknownKind;
}

const char* event_kind_name(EventKind kind) { return event_kind_info(kind).name; }

bool event_kind_of_name(std::string_view name, EventKind* kind) {
    // The match is exact and case-sensitive; on a miss, "unknown" included, *kind stays unwritten.
    for (const EventKindInfo& k : kEventKinds) {
        if (name == k.name) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

}  // namespace mvprot
