// mvprot history add: the dumps into a file's store in groups, each group in
// one transaction with one sync, each dump in a savepoint of its own within
// it; into a server's store each dump in a transaction of its own.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/fs/stop_signal.h"
#include "cli/history/common.h"
#include "cli/history/history_commands.h"
#include "cli/io/dump_input.h"
#include "cli/text/counted.h"
#include "cli/text/escape.h"

namespace mvprot::cli::history {

namespace {

struct Totals {
    std::uint64_t added = 0, already = 0, stopped = 0, unreadable = 0, nul_byte = 0, carriage_returns = 0;
    std::uint64_t not_dump = 0, refused = 0;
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

// Which memory the dump continues or begins, for a dry run's line.
std::string memory_words(const h::ImportResult& r) {
    const std::string memory = "memory " + std::to_string(r.memory);
    switch (r.match) {
        case h::MatchKind::kBegins: return "would begin a new memory";
        case h::MatchKind::kContinues: return "would continue " + memory;
        case h::MatchKind::kPrefix: return "lies within " + memory;
        case h::MatchKind::kConflicts: return "would conflict with " + memory;
        case h::MatchKind::kNoRecords: return "holds no protocol record";
    }
    return {};
}

// A dump within the decoder's limits is at most 2,485 lines of 122
// characters; only carriage returns could make one longer than this.
constexpr std::size_t kLargestKept = 4 << 20;

// The lines of the files of a group, printed once the group is committed:
// no line tells of a dump that a failure or a kill takes out of the store
// again.
class HeldLines {
public:
    void out(std::string text) { lines_.emplace_back(stdout, std::move(text)); }
    void err(std::string text) { lines_.emplace_back(stderr, std::move(text)); }
    void print() {
        for (const auto& [stream, text] : lines_) std::fputs(text.c_str(), stream);
        lines_.clear();
        std::fflush(stdout);
    }

private:
    std::vector<std::pair<std::FILE*, std::string>> lines_;
};

// The lines on stderr after an import: a firmware change, no serial
// number, conflicts, and a dump that did not decode to the end.
void warn_about_import(const h::ImportResult& r, const std::string& name, const std::string& path,
                       const LineFacts& lines, Totals& t, HeldLines& held) {
    if (r.earlier_firmware)
        held.err("mvprot: " + name + ": the device \"" + printable(r.device) + "\" had firmware " +
                 (r.earlier_firmware->empty() ? std::string("(none named)") : printable(*r.earlier_firmware)) +
                 " in its latest earlier dump, this dump names " +
                 (r.firmware.empty() ? std::string("none") : printable(r.firmware)) +
                 " (mvprot history devices shows each firmware and from when)\n");
    if (r.no_serial)
        held.err("mvprot: " + name + ": the dump names no serial number; stored under the device \"" +
                 h::kNoSerialDevice + "\"\n");
    if (r.intervals.conflicting + r.events.conflicting > 0)
        held.err("mvprot: " + name + ": " + counted(r.intervals.conflicting, "interval", "intervals") + " and " +
                 counted(r.events.conflicting, "event", "events") +
                 " differ from the stored ones, which are kept (see the tables interval_conflict and "
                 "event_conflict)\n");
    if (r.status != kRunOk) {
        held.err(stop_explanation_text(path, r.status, r.message, lines));
        if (r.listing_cut)
            held.err("mvprot: " + name + ": " + listing_cut_text(r.listing_bytes) +
                     ": stored what decoded from the bytes that arrived\n");
        else
            held.err("mvprot: " + name + ": stored with what decoded before\n");
        ++t.stopped;
    }
}

// One file: its line for stdout, its warnings for stderr; its exit status.
// `bytes` grows by the dump's size.
int import_one(h::Store& store, const std::string& path, std::optional<std::int32_t> offset, bool dry_run, Totals& t,
               HeldLines& held, std::size_t* bytes) {
    const std::string name = shown_name(path);
    const DumpInput in = read_dump(path, kLargestKept);
    if (in.outcome == InputOutcome::kInterrupted) return fs::stopped_exit_status(fs::stop_signal());
    if (const std::string line = input_failure_line(name, in); !line.empty()) {
        held.err("mvprot: " + line + "\n");
        // As a batch counts it: a NUL byte or a flood of carriage returns is
        // no dump text, not a file that could not be read.
        ++(in.outcome == InputOutcome::kNulByte           ? t.nul_byte
           : in.outcome == InputOutcome::kCarriageReturns ? t.carriage_returns
                                                          : t.unreadable);
        return in.outcome == InputOutcome::kUnreadable ? kExitNoInput : kExitNotDumpText;
    }
    if (in.raw_cut) {
        held.err("mvprot: " + name + ": more than " + std::to_string(kLargestKept >> 20) +
                 " MiB within the decoder's limits: no dump; not imported\n");
        ++t.unreadable;
        return kExitNulByte;
    }
    *bytes += in.raw.size();
    // The bytes are kept as they were read; the name as UTF-8, as every text
    // of the store.
    h::ImportResult r;
    try {
        r = store.add(from_name(path), in.raw, offset, dry_run);
    } catch (const h::Error& e) {
        // A clock offset that contradicts the memory's refuses this file
        // only (nothing of it was written).
        if (e.kind() != h::Error::Kind::kOffsetMismatch) throw;
        held.err("mvprot: " + printable(e.what()) + "\n");
        ++t.refused;
        return kExitNotHistory;
    }
    if (r.not_a_dump) {
        held.err("mvprot: " + name + ": not a dump (no version line): not imported\n");
        ++t.not_dump;
        return kExitNulByte;
    }
    if (r.already_imported) {
        // Which stored dump it is and how to change it: the same bytes are
        // never imported twice, also not with another clock offset.
        held.out(name + ": already imported as dump " + std::to_string(r.dump_id) + " with clock offset " +
                 formats::clock_offset_text(r.clock_offset) +
                 ", nothing added (mvprot history remove deletes that dump, mvprot history offset changes its "
                 "clock offset)\n");
        ++t.already;
        // Its status counts as it did when it was imported.
        if (r.status != kRunOk) held.err(stop_explanation_text(path, r.status, r.message, in.lines));
        return r.status;
    }
    held.out(name + ": " + record_counts(r.intervals, r.events) + (dry_run ? "; " + memory_words(r) : "") + "\n");
    ++t.added;
    add_counts(t.intervals, r.intervals);
    add_counts(t.events, r.events);
    warn_about_import(r, name, path, in.lines, t, held);
    return r.status;
}

// A group ends after this many dumps or bytes of dumps: few enough that the
// lines come out steadily and a rolled-back group costs little, many
// enough that the sync at its commit is a small part of the import.
constexpr std::size_t kGroupDumps = 64;
constexpr std::size_t kGroupBytes = 32u << 20;

// The state of a whole `history add`.
struct AddRun {
    h::Store& store;
    const std::vector<std::string>& operands;
    std::optional<std::int32_t> offset;
    bool dry_run;
    Totals t;
    int worst = 0;
    int failure = 0;  // the store failed: nothing more is tried

    // Files first to last - 1, each in a transaction of its own, its lines
    // printed at once: after a group failed, so that the files before the
    // failure are stored and its line is where it belongs.
    void one_by_one(std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last && failure == 0; ++i) {
            if (fs::stop_signal() != 0) return;
            HeldLines held;
            std::size_t bytes = 0;
            try {
                worst = std::max(worst, import_one(store, operands[i], offset, dry_run, t, held, &bytes));
                held.print();
            } catch (const h::Error& e) {
                // The file's transaction is rolled back; a store that fails
                // once (a full disk, a lock held too long) is not tried again.
                held.print();
                failure = store_failed(e);
            }
        }
    }

    // One group from file `first` on; returns the file after it.
    std::size_t group(std::size_t first) {
        const Totals before = t;
        const int worst_before = worst;
        HeldLines held;
        std::size_t i = first;
        std::size_t bytes = 0;
        try {
            store.begin_group();
        } catch (const h::Error& e) {
            failure = store_failed(e);  // as the first file's own transaction would
            return first;
        }
        try {
            // A stop signal ends the batch between two files: the dumps
            // imported so far are committed, the closing line is printed.
            for (; i < operands.size() && i - first < kGroupDumps && bytes < kGroupBytes; ++i) {
                if (fs::stop_signal() != 0) break;
                worst = std::max(worst, import_one(store, operands[i], offset, dry_run, t, held, &bytes));
            }
            store.commit_group();
            held.print();
            return i;
        } catch (const h::Error&) {
            // None of the group's dumps is stored: they are taken again one
            // by one up to the one that failed, as without groups.
            store.rollback_group();
            t = before;
            worst = worst_before;
            one_by_one(first, std::min(i + 1, operands.size()));
            return i + 1;
        }
    }
};

}  // namespace

int history_add(const Arguments& a) {
    std::int32_t given = 0;
    if (const std::string e = clock_offset_option(a, &given); !e.empty()) return usage_error(e, kHistoryUsage);
    // Without --clock-offset each dump takes the offset of its memory.
    const std::optional<std::int32_t> offset =
        a.value("--clock-offset") != nullptr ? std::optional<std::int32_t>(given) : std::nullopt;
    // A dry run reads the store only: it must exist, and stays as it is.
    const bool dry_run = a.flags.count("--dry-run") != 0;
    if (dry_run) {
        // Opening an older store upgrades it, which a dry run must not do.
        if (const int v = h::Store::schema_version_of(a.operands[0]); v < h::kSchemaVersion) {
            std::fprintf(stderr,
                         "mvprot: %s: history of schema version %d; a dry run leaves it as it is and so cannot "
                         "read it: any other history command upgrades it to version %d first\n",
                         printable(a.operands[0]).c_str(), v, h::kSchemaVersion);
            return kExitNotHistory;
        }
    }
    h::Store store = h::Store::open(a.operands[0], dry_run ? h::OpenMode::kExisting : h::OpenMode::kCreate);
    AddRun run{store, a.operands, offset, dry_run, {}};
    // A dry run has read transactions only: no group takes the write lock.
    // A server commits cheaply: a group there would only keep other writers
    // waiting for its lock.
    if (dry_run || !store.groups_imports())
        run.one_by_one(1, a.operands.size());
    else
        for (std::size_t i = 1; i < a.operands.size() && run.failure == 0 && fs::stop_signal() == 0;) i = run.group(i);
    const Totals& t = run.t;
    const int worst = run.worst;
    int failure = run.failure;
    // The words of the batch's closing line: ", N with a NUL byte" only
    // where there are such files.
    std::string closing = counted(t.added, "dump", "dumps") + " added (" + std::to_string(t.stopped) +
                          " stopped with an error), " + std::to_string(t.already) + " already imported, " +
                          std::to_string(t.unreadable) + " unreadable";
    if (t.nul_byte > 0) closing += ", " + std::to_string(t.nul_byte) + " with a NUL byte";
    if (t.carriage_returns > 0)
        closing += ", " + std::to_string(t.carriage_returns) + " with too many carriage returns";
    if (t.not_dump > 0) closing += ", " + std::to_string(t.not_dump) + " not a dump";
    if (t.refused > 0) closing += ", " + std::to_string(t.refused) + " refused for their clock offset";
    if (dry_run) closing = "dry run, nothing stored: " + closing;
    std::printf("%s; %s\n", closing.c_str(), record_counts(t.intervals, t.events).c_str());
    if (const int written = finish_standard_output(); written != 0 && failure == 0) failure = written;
    if (fs::stop_signal() != 0) return fs::stopped_exit_status(fs::stop_signal());
    return failure != 0 ? failure : worst;
}

}  // namespace mvprot::cli::history
