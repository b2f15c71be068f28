#include "cli/history/common.h"

#include <cstdio>

namespace mvprot::cli::history {

int store_failed(const h::Error& e) {
    std::fprintf(stderr, "mvprot: %s\n", printable(e.what()).c_str());
    return e.exit_code();
}

OwnFiles own_files(const Arguments& a) {
    OwnFiles own;
    own.add_store(a.operands[0]);
    return own;
}

std::string firmware_changes(const std::vector<h::FirmwareSpan>& spans) {
    if (spans.size() < 2) return {};
    std::string s;
    for (const h::FirmwareSpan& f : spans) {
        if (!s.empty()) s += ", ";
        s += f.firmware.empty() ? std::string("(no firmware named)") : printable(f.firmware);
        s += f.from ? " from " + formats::iso_time_text(*f.from) : std::string(" (time unknown)");
    }
    return s;
}

std::string selection_options(const Arguments& a, h::Selection* s) {
    if (const std::string* v = a.value("--device")) s->device = *v;
    for (const char* name : {"--from", "--to"}) {
        const std::string* v = a.value(name);
        if (v == nullptr) continue;
        formats::TimeArgument t;
        if (!formats::parse_time_argument(*v, &t))
            return std::string(name) + " needs a UTC time as 2021-11-03 or 2021-11-03T07:00:00Z, not \"" +
                   printable(*v) + "\"";
        const bool to = std::string_view(name) == "--to";
        // A day given alone as the end of the range takes in the whole day,
        // up to its last second (the end is inclusive): the next day's
        // midnight belongs to the next day's export.
        const std::int64_t when = to && t.date_only ? t.t + 86399 : t.t;
        (to ? s->to : s->from) = when;
        if (to) s->to_ends_a_day = t.date_only;
    }
    if (s->from && s->to && *s->from > *s->to) return "--from lies after --to";
    return {};
}

}  // namespace mvprot::cli::history
