// mvprot history add: each dump into the store in a transaction of its own.
#include <algorithm>
#include <cstdio>

#include "common.h"
#include "convert/dump_input.h"
#include "exit_codes.h"
#include "fs/stop_signal.h"
#include "history_commands.h"
#include "text/counted.h"
#include "text/escape.h"

namespace mvprot::cli::history {

namespace {

struct Totals {
    std::uint64_t added = 0, already = 0, stopped = 0, unreadable = 0, nul_byte = 0, carriage_returns = 0;
    h::ImportCounts intervals, events;
};

void add_counts(h::ImportCounts& to, const h::ImportCounts& n) {
    to.added += n.added;
    to.known += n.known;
    to.conflicting += n.conflicting;
}

// "10 new intervals, 0 known, 0 conflicting, 1 new event".
std::string record_counts(const h::ImportCounts& intervals, const h::ImportCounts& events) {
    return counted(intervals.added, "new interval", "new intervals") + ", " + std::to_string(intervals.known) +
           " known, " + std::to_string(intervals.conflicting) + " conflicting, " +
           counted(events.added, "new event", "new events");
}

// A dump within the decoder's limits is at most 2,485 lines of 122
// characters; only carriage returns could make one longer than this.
constexpr std::size_t kLargestKept = 4 << 20;

// One file: its line on stdout, its warnings on stderr; its exit status.
int import_one(h::Store& store, const std::string& path, std::int32_t offset, Totals& t) {
    const std::string name = shown_name(path);
    const DumpInput in = read_dump(path, kLargestKept);
    if (in.outcome == InputOutcome::kInterrupted) return fs::stopped_exit_status(fs::stop_signal());
    if (const int failed = input_failure(path, in, stderr); failed != 0) {
        // As a batch counts it: a NUL byte or a flood of carriage returns is
        // no dump text, not a file that could not be read.
        ++(in.outcome == InputOutcome::kNulByte           ? t.nul_byte
           : in.outcome == InputOutcome::kCarriageReturns ? t.carriage_returns
                                                          : t.unreadable);
        return failed;
    }
    if (in.raw_cut) {
        std::fprintf(stderr, "mvprot: %s: more than %zu MiB within the decoder's limits: no dump; not imported\n",
                     name.c_str(), kLargestKept >> 20);
        ++t.unreadable;
        return kExitNulByte;
    }
    // The bytes are kept as they were read; the name as UTF-8, as every text
    // of the store.
    const h::ImportResult r = store.add(from_name(path), in.raw, offset);
    if (r.already_imported) {
        std::printf("%s: already imported as dump %lld, nothing added\n", name.c_str(),
                    static_cast<long long>(r.dump_id));
        ++t.already;
        // Its status counts as it did when it was imported.
        if (r.status != kRunOk) print_stop_explanation(path, r.status, r.message, in.lines, stderr);
        return r.status;
    }
    std::printf("%s: %s\n", name.c_str(), record_counts(r.intervals, r.events).c_str());
    ++t.added;
    add_counts(t.intervals, r.intervals);
    add_counts(t.events, r.events);
    if (r.no_serial)
        std::fprintf(stderr, "mvprot: %s: the dump names no serial number; stored under the device \"%s\"\n",
                     name.c_str(), h::kNoSerialDevice);
    if (r.intervals.conflicting + r.events.conflicting > 0)
        std::fprintf(stderr,
                     "mvprot: %s: %s and %s differ from the stored ones, which are kept "
                     "(see the tables interval_conflict and event_conflict)\n",
                     name.c_str(), counted(r.intervals.conflicting, "interval", "intervals").c_str(),
                     counted(r.events.conflicting, "event", "events").c_str());
    if (r.status != kRunOk) {
        print_stop_explanation(path, r.status, r.message, in.lines, stderr);
        std::fprintf(stderr, "mvprot: %s: stored with what decoded before\n", name.c_str());
        ++t.stopped;
    }
    return r.status;
}

}  // namespace

int history_add(const Arguments& a) {
    std::int32_t offset = 0;
    if (const std::string e = clock_offset_option(a, &offset); !e.empty()) return usage_error(e, kHistoryUsage);
    h::Store store = h::Store::open(a.operands[0], h::OpenMode::kCreate);
    Totals t;
    int worst = 0;
    int failure = 0;
    for (std::size_t i = 1; i < a.operands.size(); ++i) {
        // A stop signal ends the batch between two files: the dumps imported
        // so far stay, the closing line is printed.
        if (fs::stop_signal() != 0) break;
        try {
            worst = std::max(worst, import_one(store, a.operands[i], offset, t));
        } catch (const h::Error& e) {
            // The file's transaction is rolled back; a store that fails once
            // (a full disk, a lock held too long) is not tried again.
            failure = store_failed(e);
            break;
        }
        std::fflush(stdout);
    }
    // The words of the batch's closing line: ", N with a NUL byte" only
    // where there are such files.
    std::string closing = counted(t.added, "dump", "dumps") + " added (" + std::to_string(t.stopped) +
                          " stopped with an error), " + std::to_string(t.already) + " already imported, " +
                          std::to_string(t.unreadable) + " unreadable";
    if (t.nul_byte > 0) closing += ", " + std::to_string(t.nul_byte) + " with a NUL byte";
    if (t.carriage_returns > 0)
        closing += ", " + std::to_string(t.carriage_returns) + " with too many carriage returns";
    std::printf("%s; %s\n", closing.c_str(), record_counts(t.intervals, t.events).c_str());
    if (std::fflush(stdout) != 0 && failure == 0) failure = kExitIoErr;
    if (fs::stop_signal() != 0) return fs::stopped_exit_status(fs::stop_signal());
    return failure != 0 ? failure : worst;
}

}  // namespace mvprot::cli::history
