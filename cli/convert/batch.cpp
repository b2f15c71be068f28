#include "cli/convert/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/exit_codes.h"
#include "cli/fs/stop_signal.h"
#include "cli/io/dump_input.h"
#include "cli/io/messages.h"
#include "cli/io/output.h"
#include "cli/io/output_file.h"

namespace mvprot::cli {

const char* output_extension(Command command, bool json) {
    switch (command) {
        case Command::kCsv: return ".csv";
        case Command::kCheck: return ".json";
        case Command::kSummary: return json ? ".json" : ".txt";
        case Command::kHtml: return ".html";
        default: return ".txt";
    }
}

namespace {

// What became of one input, as the closing line counts it.
enum class Outcome {
    kConverted,
    kStopped,
    kUnreadable,
    kNulByte,
    kCarriageReturns,
    kNotWritten,
    kRepeated,
    kInterrupted
};

struct Result {
    Outcome outcome = Outcome::kConverted;
    int status = 0;
    std::string line;  // the failure line or note, empty when the file succeeded
};

Result failed(Outcome outcome, int status, const std::string& line) {
    return Result{outcome, status, "mvprot: " + line};
}

Result interrupted() { return Result{Outcome::kInterrupted, 0, ""}; }

// The failure line of an output that could not be written.
std::string output_failure(const std::string& path, const std::string& target, const OutputError& e) {
    switch (e.fault) {
        case OutputFault::kSymbolicLink: return path + ": cannot create " + target + ": it is a symbolic link";
        case OutputFault::kCannotCreate: return path + ": cannot create " + target + ": " + fs::error_text(e.error);
        case OutputFault::kIsAnInput: return path + ": not converted: " + target + " is one of the inputs";
        case OutputFault::kNotRegular: return path + ": not converted: " + target + " is not a regular file";
        default: return path + ": cannot write " + target + ": " + fs::error_text(e.error);
    }
}

// The failure of an input that could not be read, if it could not.
std::optional<Result> input_failure(const std::string& shown, const DumpInput& in) {
    switch (in.outcome) {
        case InputOutcome::kUnreadable:
            return failed(Outcome::kUnreadable, kExitNoInput, input_failure_line(shown, in));
        case InputOutcome::kNulByte: return failed(Outcome::kNulByte, kExitNulByte, input_failure_line(shown, in));
        case InputOutcome::kCarriageReturns:
            return failed(Outcome::kCarriageReturns, kExitNotDumpText, input_failure_line(shown, in));
        case InputOutcome::kInterrupted: return interrupted();
        default: return std::nullopt;
    }
}

Result run_outcome(const std::string& shown, const RunOutcome& conv) {
    if (conv.status == 0) return Result{};
    std::string line = shown + ": status " + std::to_string(conv.status);
    if (!conv.message.empty()) line += ": " + printable(conv.message);
    return failed(Outcome::kStopped, conv.status, line);
}

// The output file names of the inputs: an input whose name another input
// took first gets none, and the same file given twice is converted once.
struct Plan {
    std::vector<std::string> names;
    std::map<std::size_t, std::size_t> clash;     // input -> the earlier input with its output name
    std::map<std::size_t, std::size_t> repeated;  // input -> the earlier input that is the same file
};

// The earlier input that is the same file as input i (the same path, or
// another path to the same file), if there is one; else input i is noted.
std::optional<std::size_t> first_of(const std::string& path, std::size_t i, std::map<std::string, std::size_t>* paths,
                                    std::map<fs::FileId, std::size_t>* files) {
    if (const auto [it, fresh] = paths->emplace(path, i); !fresh) return it->second;
    const fs::Entry e = fs::entry_of(path, true);
    if (e.kind == fs::Kind::kMissing) return std::nullopt;
    if (const auto [it, fresh] = files->emplace(e.id, i); !fresh) return it->second;
    return std::nullopt;
}

Plan plan_names(const BatchOptions& o) {
    Plan p;
    p.names.resize(o.inputs.size());
    const char* ext = output_extension(o.command, o.json);
    std::map<std::string, std::size_t> taken;
    std::map<fs::FileId, std::size_t> files;
    std::map<std::string, std::size_t> paths;
    for (std::size_t i = 0; i < o.inputs.size(); ++i) {
        if (const std::optional<std::size_t> first = first_of(o.inputs[i], i, &paths, &files)) {
            p.repeated[i] = *first;
            continue;
        }
        const std::optional<std::string> n = output_name(o.inputs[i], ext);
        if (!n) continue;
        const auto [it, fresh] = taken.emplace(*n, i);
        if (fresh)
            p.names[i] = *n;
        else
            p.clash[i] = it->second;
    }
    return p;
}

class Batch {
public:
    Batch(const BatchOptions& o, const fs::Handle& dir)
        : o_(o),
          dir_(dir),
          plan_(plan_names(o)),
          inputs_(file_ids(o.inputs)),
          results_(o.inputs.size()),
          done_flags_(o.inputs.size(), false) {}

    void run() {
        const std::size_t n = o_.inputs.size();
        const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, o_.jobs), n));
        workers_ = workers;
        if (one_sync_ && workers > 1) make_temporary_folders(workers);
        for (unsigned w = 0; w < workers; ++w) pool_.emplace_back([this, w] { work(w); });
        report_in_order();
        for (std::thread& t : pool_) t.join();
        for (const auto& [name, folder] : temporary_folders_) fs::remove_folder_in(dir_, name);
    }

    const std::vector<Result>& results() const { return results_; }

    void set_err(std::FILE* err) { err_ = err; }

private:
    // An output written and closed under its temporary name, waiting for the
    // sync that makes it durable before it is renamed into place.
    struct Pending {
        std::size_t input;
        std::unique_ptr<OutputFile> out;
        Result result;  // the file's result once it is in place
    };

    // One folder of temporaries in the output folder for each thread: a
    // file is created under the lock of its folder, which many threads
    // creating files in one folder spend most of their time waiting for.
    // Where one cannot be made, that thread's temporaries go beside the
    // outputs.
    void make_temporary_folders(unsigned workers) {
        const std::string prefix = fs::temporary_name("batch");
        for (unsigned w = 0; w < workers; ++w) {
            const std::string name = prefix + "-" + std::to_string(w);
            fs::Opened folder = fs::make_folder_in(dir_, name);
            if (folder.handle.is_open()) temporary_folders_.emplace_back(name, std::move(folder.handle));
        }
    }

    const fs::Handle* temporary_folder(unsigned worker) const {
        return worker < temporary_folders_.size() ? &temporary_folders_[worker].second : nullptr;
    }

    void work(unsigned worker) {
        for (;;) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= o_.inputs.size()) return;
            std::unique_ptr<OutputFile> out;
            Result r = fs::stop_signal() != 0 ? interrupted() : convert_one(i, temporary_folder(worker), &out);
            {
                std::unique_lock lock(mu_);
                if (out) {
                    // Each waiting output holds its file open: at most
                    // kMostPending wait, whatever the disk's pace.
                    room_.wait(lock, [&] { return pending_.size() < kMostPending; });
                    pending_.push_back(Pending{i, std::move(out), std::move(r)});
                } else {
                    results_[i] = std::move(r);
                    ++done_count_;
                    done_flags_[i] = true;
                }
            }
            cv_.notify_one();
        }
    }

    // The outputs waiting for their sync are made durable together: their
    // syncs (their bytes were written meanwhile: one commit of the journal
    // for the round), then each renamed into place, then one sync of the
    // folder for the renames. The lock is held only while the list is taken
    // and the results are set.
    void commit_pending(std::unique_lock<std::mutex>& lock) {
        std::vector<Pending> round = std::move(pending_);
        pending_.clear();
        lock.unlock();
        room_.notify_all();
        std::vector<OutputFile*> files;
        files.reserve(round.size());
        for (const Pending& p : round) files.push_back(p.out.get());
        int folder = 0;
        const std::vector<OutputError> errors = commit_together(dir_, files, &folder, workers_);
        for (std::size_t k = 0; k < round.size(); ++k) {
            Pending& p = round[k];
            if (errors[k].fault == OutputFault::kInterrupted) {
                p.result = interrupted();
            } else if (errors[k]) {
                const std::string target = printable(o_.dir + "/" + plan_.names[p.input]);
                const int code = errors[k].fault == OutputFault::kCannotCreate ? kExitCantCreate : kExitIoErr;
                p.result = failed(Outcome::kNotWritten, code,
                                  output_failure(shown_name(o_.inputs[p.input]), target, errors[k]));
            }
            p.out.reset();
        }
        lock.lock();
        if (folder != 0 && folder_error_ == 0) folder_error_ = folder;
        for (Pending& p : round) {
            results_[p.input] = std::move(p.result);
            ++done_count_;
            done_flags_[p.input] = true;
        }
    }

    // A round is committed whenever outputs wait and the last round is
    // done (a group commit): while one sync runs, the outputs finished
    // meanwhile gather for the next, so that a batch needs a few syncs
    // however many files it has, and its outputs appear while it goes on.
    bool round_due() const { return !pending_.empty(); }

    std::optional<Result> name_failure(std::size_t i, const std::string& shown) const {
        if (!plan_.names[i].empty()) return std::nullopt;
        if (auto c = plan_.clash.find(i); c != plan_.clash.end())
            return failed(Outcome::kNotWritten, kExitCantCreate,
                          shown + ": not converted: its output name is that of " + shown_name(o_.inputs[c->second]));
        return failed(Outcome::kNotWritten, kExitCantCreate,
                      shown + ": not converted: no output name can be made of it");
    }

    // `pending` receives the output when it waits for the round's sync.
    Result convert_one(std::size_t i, const fs::Handle* temporaries, std::unique_ptr<OutputFile>* pending) {
        const std::string& path = o_.inputs[i];
        const std::string shown = shown_name(path);
        if (auto r = plan_.repeated.find(i); r != plan_.repeated.end())
            return Result{
                Outcome::kRepeated, 0,
                "mvprot: " + shown + ": given twice (as " + shown_name(o_.inputs[r->second]) + "); converted once"};
        const DumpInput in = read_dump(path);
        if (std::optional<Result> f = input_failure(shown, in)) return *f;
        if (std::optional<Result> f = name_failure(i, shown)) return *f;

        // The name has no path separator; a symbolic link, a FIFO or a
        // device planted in the folder is refused, never opened.
        const std::string target = printable(o_.dir + "/" + plan_.names[i]);
        auto out = std::make_unique<OutputFile>();
        OutputError e = out->open_replacing(dir_, plan_.names[i], inputs_, true, temporaries);
        if (e) return failed(Outcome::kNotWritten, kExitCantCreate, output_failure(shown, target, e));
        const RunOutcome conv = convert(Conversion{o_.command, o_.json, path}, in.text, *out);
        e = one_sync_ ? out->finish_unsynced() : out->commit();
        if (!e && one_sync_) *pending = std::move(out);
        if (e.fault == OutputFault::kInterrupted) return interrupted();
        if (e)
            return failed(Outcome::kNotWritten, e.fault == OutputFault::kCannotCreate ? kExitCantCreate : kExitIoErr,
                          output_failure(shown, target, e));
        return run_outcome(shown, conv);
    }

    void print_line(const Result& r, bool* progress_shown) {
        if (r.line.empty()) return;
        if (*progress_shown) std::fputs("\r\033[K", err_);
        *progress_shown = false;
        std::fprintf(err_, "%s\n", r.line.c_str());
    }

    // Waits for the next file to be done, and asks the workers to give up
    // what they are blocked in once a stop signal came.
    void wait_for_more(std::unique_lock<std::mutex>& lock, std::size_t seen) {
        while (!cv_.wait_for(lock, std::chrono::milliseconds(50),
                             [&] { return done_count_ + pending_.size() > seen || round_due(); })) {
            if (fs::stop_signal() != 0 && !interrupted_) {
                interrupted_ = true;
                for (std::thread& t : pool_) fs::interrupt(t);
            }
        }
    }

    // Failure lines come out in input order, as soon as every file before
    // them is done, so that the output does not depend on the threads.
    void report_in_order() {
        const std::size_t n = o_.inputs.size();
        std::size_t printed = 0;
        std::size_t seen = 0;
        auto last_progress = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        bool progress_shown = false;
        std::unique_lock lock(mu_);
        while (printed < n) {
            wait_for_more(lock, seen);
            if (round_due()) commit_pending(lock);
            seen = done_count_ + pending_.size();
            while (printed < n && done_flags_[printed]) print_line(results_[printed++], &progress_shown);
            const auto now = std::chrono::steady_clock::now();
            if (o_.progress && (now - last_progress > std::chrono::milliseconds(100) || printed == n)) {
                std::fprintf(err_, "\r\033[Kmvprot: %zu of %zu files done", done_count_, n);
                std::fflush(err_);
                progress_shown = true;
                last_progress = now;
            }
        }
        if (progress_shown) std::fputs("\r\033[K", err_);
    }

    const BatchOptions& o_;
    const bool one_sync_ = fs::kSyncsInRounds && !o_.sync_each;
    const fs::Handle& dir_;
    const Plan plan_;
    const std::vector<fs::FileId> inputs_;  // sorted
    std::vector<Result> results_;
    std::vector<bool> done_flags_;
    std::size_t done_count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::thread> pool_;
    bool interrupted_ = false;
    std::FILE* err_ = stderr;
    std::vector<Pending> pending_;
    unsigned workers_ = 1;
    std::condition_variable room_;  // for outputs to wait on while kMostPending wait
    static constexpr std::size_t kMostPending = 256;
    std::vector<std::pair<std::string, fs::Handle>> temporary_folders_;
    int folder_error_ = 0;  // the folder's sync failed: the names may not be durable

public:
    int folder_error() const { return folder_error_; }
};

// "N converted, M stopped with an error, K unreadable" and the counts of
// the other outcomes where there are any.
void print_closing_line(const std::vector<Result>& results, std::FILE* err) {
    std::map<Outcome, std::size_t> n;
    for (const Result& r : results) ++n[r.outcome];
    std::fprintf(err, "%zu converted, %zu stopped with an error, %zu unreadable", n[Outcome::kConverted],
                 n[Outcome::kStopped], n[Outcome::kUnreadable]);
    if (n[Outcome::kNulByte] > 0) std::fprintf(err, ", %zu with a NUL byte", n[Outcome::kNulByte]);
    if (n[Outcome::kCarriageReturns] > 0)
        std::fprintf(err, ", %zu with too many carriage returns", n[Outcome::kCarriageReturns]);
    if (n[Outcome::kNotWritten] > 0) std::fprintf(err, ", %zu not written", n[Outcome::kNotWritten]);
    if (n[Outcome::kInterrupted] > 0)
        std::fprintf(err, ", %zu not converted (stopped by a signal)", n[Outcome::kInterrupted]);
    std::fputc('\n', err);
}

}  // namespace

int run_batch(const BatchOptions& o, std::FILE* err) {
    const fs::Handle dir = open_output_folder(o.dir, err);
    if (!dir.is_open()) return kExitCantCreate;
    Batch b(o, dir);
    b.set_err(err);
    b.run();
    print_closing_line(b.results(), err);
    if (b.folder_error() != 0) {
        std::fprintf(err, "mvprot: %s: cannot sync the folder: %s\n", printable(o.dir).c_str(),
                     fs::error_text(b.folder_error()).c_str());
        return kExitIoErr;
    }
    if (fs::stop_signal() != 0) return fs::stopped_exit_status(fs::stop_signal());
    int worst = 0;
    for (const Result& r : b.results()) worst = std::max(worst, r.status);
    return worst;
}

}  // namespace mvprot::cli
