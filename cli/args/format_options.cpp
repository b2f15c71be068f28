/*
 * Turns the parsed options into export settings. Both functions store results through their
 * pointers and return an error text, empty on success. Defaults are stored before checking and a
 * later check can still fail, so the results count only when the text is empty.
 */
#include "cli/args/format_options.h"

#include "cli/io/messages.h"

namespace mvprot::cli::args {

std::string clock_offset_option(const Arguments& a, std::int32_t* seconds) {
    *seconds = 0;
    const std::string* v = a.value("--clock-offset");
    if (v == nullptr) return {};
    if (!formats::parse_clock_offset(*v, seconds))
        return "--clock-offset needs an offset from UTC as +HH:MM or -HH:MM, not \"" + printable(*v) + "\"";
    return {};
}

std::string format_options(const Arguments& a, formats::Format* format, formats::Rows* rows,
                           std::optional<formats::Period>* by) {
    *format = formats::Format::kCsv;
    // Without this option the format stays CSV, so "--by month" alone is checked against CSV below
    // and ends with interval rows.
    if (const std::string* v = a.value("--format")) {
        const formats::ExportFormat* f = formats::export_format_named(*v);
        if (f == nullptr)
            return "--format is " + formats::export_format_names(", ", " or ") + ", not \"" + printable(*v) + "\"";
        *format = f->format;
    }
    // CSV holds one kind of row; NDJSON both, unless only events are asked for.
    const bool events = a.flags.count("--events") != 0;
    by->reset();
    // Read after --format because the check of periods below depends on the format chosen there;
    // *by is set only once every check has passed.
    if (const std::string* v = a.value("--by")) {
        formats::Period period;
        if (!formats::parse_period(*v, &period))
            return "--by is hour, day, week or month, not \"" + printable(*v) + "\"";
        if (events) return "--by sums counting intervals; it takes no --events";
        if (!formats::export_format(*format).periods)
            return std::string("--by writes csv or ndjson, not ") + formats::export_format(*format).name;
        *by = period;
    }
    *rows = events                             ? formats::Rows::kEvents
            : *format == formats::Format::kCsv ? formats::Rows::kIntervals
                                               : formats::Rows::kBoth;
    return {};
}

}  // namespace mvprot::cli::args
