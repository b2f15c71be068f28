// mvprot history watch DB DIR: every dump in DIR into the store, then each
// new or completed one as it appears, once it has stopped growing.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "cli/fs/stop_signal.h"
#include "cli/history/common.h"
#include "cli/history/folder_watch.h"
#include "cli/history/history_commands.h"
#include "cli/io/dump_input.h"
#include "cli/text/counted.h"
#include "cli/text/escape.h"

namespace mvprot::cli::history {

namespace {

using Clock = std::chrono::steady_clock;

// A dump within the decoder's limits is at most 2,485 lines of 122
// characters; only carriage returns could make one longer than this.
constexpr std::size_t kLargestDump = 4 << 20;

// A file seen changing: its size and time of change as last looked at,
// and since when they have stayed so.
struct Pending {
    FolderFile seen;
    Clock::time_point since;
};

bool same(const FolderFile& a, const FolderFile& b) { return a.size == b.size && a.modified == b.modified; }

class Watch {
public:
    Watch(h::Store& store, std::string folder, std::optional<std::int32_t> offset, std::chrono::milliseconds settle)
        : store_(store), folder_(std::move(folder)), offset_(offset), settle_(settle) {}

    // A file to look at until it has stayed the same for the settle time.
    void changed(const std::string& name, Clock::time_point now) {
        FolderFile f;
        if (!folder_file(folder_, name, &f)) {
            pending_.erase(name);
            return;
        }
        const auto done = imported_.find(name);
        if (done != imported_.end() && same(done->second, f)) return;  // imported as it is now
        auto [it, added] = pending_.try_emplace(name, Pending{f, now});
        if (!added && !same(it->second.seen, f)) it->second = Pending{f, now};
    }

    void list(Clock::time_point now) {
        for (const FolderFile& f : list_folder(folder_)) changed(f.name, now);
    }

    // Imports the files that stayed the same long enough; 0, or the exit
    // status of a failure of the store.
    void import_settled(Clock::time_point now) {
        for (auto it = pending_.begin(); it != pending_.end() && fs::stop_signal() == 0;) {
            FolderFile f;
            if (!folder_file(folder_, it->first, &f)) {
                it = pending_.erase(it);
                continue;
            }
            if (!same(f, it->second.seen)) {
                it->second = Pending{f, now};
                ++it;
                continue;
            }
            if (now - it->second.since < settle_) {
                ++it;
                continue;
            }
            import_file(it->first, f);
            it = pending_.erase(it);
        }
    }

    std::uint64_t imported() const { return count_; }

private:
    void skipped(const std::string& shown, const std::string& why) {
        std::fprintf(stderr, "mvprot: %s: %s; skipped, the file is kept\n", shown.c_str(), why.c_str());
    }

    void import_file(const std::string& name, const FolderFile& f) {
        const std::string path = (std::filesystem::path(folder_) / name).string();
        const std::string shown = shown_name(path);
        // Remembered whatever happens: the same bytes are not tried twice in
        // a run (a restart lists the folder again; the store then refuses
        // what it holds).
        imported_[name] = f;
        const DumpInput in = read_dump(path, kLargestDump);
        if (in.outcome == InputOutcome::kInterrupted) return;
        if (in.outcome == InputOutcome::kUnreadable)
            return skipped(shown, "cannot be read: " + fs::error_text(in.error));
        if (in.outcome == InputOutcome::kNulByte || in.raw_cut) return skipped(shown, "no dump text");
        const Records& records = read_records(in.text.c_str());
        if (records.status != kRunOk && records.intervals.empty() && records.events.empty() &&
            !records.device.serial.known)
            return skipped(shown, "no dump (nothing decoded)");
        try {
            const h::ImportResult r = store_.add(from_name(path), in.raw, offset_);
            if (r.not_a_dump) return skipped(shown, "no dump (no version line)");
            if (r.already_imported) {
                std::printf("%s: already imported as dump %lld, nothing added\n", shown.c_str(),
                            static_cast<long long>(r.dump_id));
            } else {
                ++count_;
                std::printf("%s: dump %lld, %s, %s%s\n", shown.c_str(), static_cast<long long>(r.dump_id),
                            counted(r.intervals.added, "new interval", "new intervals").c_str(),
                            counted(r.events.added, "new event", "new events").c_str(),
                            r.status != kRunOk ? " (stopped with an error)" : "");
            }
            std::fflush(stdout);
        } catch (const h::Error& e) {
            // A file the store refuses on its own (no dump text, a clock
            // offset that contradicts its memory's) is skipped; a store
            // that fails (a full disk, a lock held too long) ends the watch.
            if (e.kind() != h::Error::Kind::kInvalidInput && e.kind() != h::Error::Kind::kOffsetMismatch) throw;
            skipped(shown, e.what());
        }
    }

    h::Store& store_;
    std::string folder_;
    std::optional<std::int32_t> offset_;  // none: each memory's own
    std::chrono::milliseconds settle_;
    std::map<std::string, Pending> pending_;
    std::map<std::string, FolderFile> imported_;  // by name, as each was when imported
    std::uint64_t count_ = 0;
};

// --settle SECONDS: 0 to 3600, a fraction allowed; 2 s when absent.
std::string settle_option(const Arguments& a, std::chrono::milliseconds* settle) {
    *settle = std::chrono::milliseconds(2000);
    const std::string* v = a.value("--settle");
    if (v == nullptr) return {};
    char* end = nullptr;
    const double s = std::strtod(v->c_str(), &end);
    if (end == v->c_str() || *end != 0 || !std::isfinite(s) || s < 0 || s > 3600)
        return "--settle needs the seconds a file must stay unchanged (0 to 3600), not \"" + printable(*v) + "\"";
    *settle = std::chrono::milliseconds(std::llround(s * 1000));
    return {};
}

}  // namespace

int history_watch(const Arguments& a) {
    std::int32_t given = 0;
    std::chrono::milliseconds settle{};
    for (const std::string& e : {clock_offset_option(a, &given), settle_option(a, &settle)})
        if (!e.empty()) return usage_error(e, kHistoryUsage);
    const std::optional<std::int32_t> offset =
        a.value("--clock-offset") != nullptr ? std::optional<std::int32_t>(given) : std::nullopt;
    const std::string& folder = a.operands[1];
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "mvprot: %s: no such folder\n", printable(folder).c_str());
        return kExitNoInput;
    }
    h::Store store = h::Store::open(a.operands[0], h::OpenMode::kCreate);
    // Watching starts before the first listing, so that a file that comes
    // while the folder is listed is not missed.
    FolderWatch watch(folder, a.flags.count("--poll") != 0);
    if (!watch.notified() && a.flags.count("--poll") == 0)
        std::fprintf(stderr, "mvprot: %s: no change notifications here; the folder is listed every second\n",
                     printable(folder).c_str());
    Watch w(store, folder, offset, settle);
    w.list(Clock::now());
    const auto tick = [&] {
        return std::chrono::milliseconds(watch.notified() ? std::min<long long>(250, settle.count() + 50)
                                                          : std::min<long long>(1000, settle.count() + 100));
    };
    while (fs::stop_signal() == 0) {
        w.import_settled(Clock::now());
        bool rescan = false;
        const bool notified = watch.notified();
        const std::vector<std::string> names = watch.wait(tick(), &rescan);
        if (notified && !watch.notified())
            std::fprintf(stderr, "mvprot: %s: the change notifications stopped; the folder is listed every second\n",
                         printable(folder).c_str());
        const Clock::time_point now = Clock::now();
        if (rescan) w.list(now);
        for (const std::string& n : names) w.changed(n, now);
    }
    std::fflush(stdout);
    return fs::stopped_exit_status(fs::stop_signal());
}

}  // namespace mvprot::cli::history
