#include "common.h"

#include <cstdio>

#include "exit_codes.h"
#include "fs/file_system.h"
#include "fs/stop_signal.h"

namespace mvprot::cli::history {

int usage_error(const std::string& what, const char* usage) {
    std::fprintf(stderr, "mvprot: %s\n%s", what.c_str(), usage);
    return kExitUsage;
}

int store_failed(const h::Error& e) {
    std::fprintf(stderr, "mvprot: %s\n", printable(e.what()).c_str());
    switch (e.kind()) {
        case h::Error::Kind::kMissing:
        case h::Error::Kind::kNotFound: return kExitNoInput;
        case h::Error::Kind::kNotHistory:
        case h::Error::Kind::kNewerVersion: return kExitNotHistory;
        case h::Error::Kind::kInvalidInput: return kExitNulByte;
        case h::Error::Kind::kCannotCreate: return kExitCantCreate;
        case h::Error::Kind::kBusy: return kExitTempFail;
        case h::Error::Kind::kIo: return kExitIoErr;
    }
    return kExitIoErr;
}

int input_failed(const std::string& path, const DumpInput& in) {
    const std::string shown = shown_name(path);
    switch (in.outcome) {
        case InputOutcome::kUnreadable:
            std::fprintf(stderr, "mvprot: %s: cannot read: %s\n", shown.c_str(), fs::error_text(in.error).c_str());
            return kExitNoInput;
        case InputOutcome::kNulByte:
            std::fprintf(stderr, "mvprot: %s: NUL byte at offset %llu: not a dump text\n", shown.c_str(),
                         static_cast<unsigned long long>(in.nul_offset));
            return kExitNulByte;
        case InputOutcome::kInterrupted: return fs::stopped_exit_status(fs::stop_signal());
        default: return 0;
    }
}

std::string clock_offset_option(const Arguments& a, std::int32_t* seconds) {
    *seconds = 0;
    const std::string* v = a.value("--clock-offset");
    if (v == nullptr) return {};
    if (!h::parse_clock_offset(*v, seconds))
        return "--clock-offset needs an offset from UTC as +HH:MM or -HH:MM, not \"" + printable(*v) + "\"";
    return {};
}

std::string format_options(const Arguments& a, h::Format* format, h::Rows* rows) {
    *format = h::Format::kCsv;
    if (const std::string* v = a.value("--format")) {
        if (*v == "ndjson")
            *format = h::Format::kNdjson;
        else if (*v != "csv")
            return "--format is csv or ndjson, not \"" + printable(*v) + "\"";
    }
    // CSV holds one kind of row; NDJSON both, unless only events are asked for.
    const bool events = a.flags.count("--events") != 0;
    *rows = events ? h::Rows::kEvents : *format == h::Format::kCsv ? h::Rows::kIntervals : h::Rows::kBoth;
    return {};
}

std::string selection_options(const Arguments& a, h::Selection* s) {
    if (const std::string* v = a.value("--device")) s->device = *v;
    for (const char* name : {"--from", "--to"}) {
        const std::string* v = a.value(name);
        if (v == nullptr) continue;
        h::TimeArgument t;
        if (!h::parse_time_argument(*v, &t))
            return std::string(name) + " needs a UTC time as 2021-11-03 or 2021-11-03T07:00:00Z, not \"" +
                   printable(*v) + "\"";
        const bool to = std::string_view(name) == "--to";
        // A day given alone as the end of the range takes in the whole day.
        const std::int64_t when = to && t.date_only ? t.t + 86400 : t.t;
        (to ? s->to : s->from) = when;
    }
    if (s->from && s->to && *s->from > *s->to) return "--from lies after --to";
    return {};
}

}  // namespace mvprot::cli::history
