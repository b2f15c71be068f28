#include "batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "convert/output_file.h"
#include "convert/read_input.h"
#include "exit_codes.h"

namespace mvprot::cli {

const char* output_extension(Command command, bool json) {
    switch (command) {
        case Command::kCsv: return ".csv";
        case Command::kCheck: return ".json";
        case Command::kSummary: return json ? ".json" : ".txt";
        default: return ".txt";
    }
}

std::optional<std::string> output_name(std::string_view input, const char* ext) {
    while (!input.empty() && input.back() == '/') input.remove_suffix(1);
    const std::size_t slash = input.rfind('/');
    std::string_view name = slash == std::string_view::npos ? input : input.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name) + ext;
}

namespace {

struct Result {
    int status = 0;
    std::string line;  // the failure line, empty when the file succeeded
};

// A decoder message can quote a field of the dump: its control characters
// are shown as '?' so that a dump cannot send escape sequences to the
// terminal of the failure lines.
std::string printable(std::string text) {
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return text;
}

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

class Batch {
public:
    Batch(const BatchOptions& o, const fs::Handle& dir)
        : o_(o),
          dir_(dir),
          inputs_(file_ids(o.inputs)),
          results_(o.inputs.size()),
          done_flags_(o.inputs.size(), false) {
        const char* ext = output_extension(o.command, o.json);
        names_.resize(o.inputs.size());
        std::map<std::string, std::size_t> taken;
        for (std::size_t i = 0; i < o.inputs.size(); ++i) {
            if (auto n = output_name(o.inputs[i], ext)) {
                const auto [it, fresh] = taken.emplace(*n, i);
                if (fresh)
                    names_[i] = *n;
                else
                    clash_[i] = it->second;
            }
        }
    }

    void run() {
        const std::size_t n = o_.inputs.size();
        const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, o_.jobs), n));
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) pool.emplace_back([this] { work(); });
        report_in_order();
        for (std::thread& t : pool) t.join();
    }

    const std::vector<Result>& results() const { return results_; }

    void set_err(std::FILE* err) { err_ = err; }

private:
    void work() {
        for (;;) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= o_.inputs.size()) return;
            Result r = convert_one(i);
            {
                std::lock_guard lock(mu_);
                results_[i] = std::move(r);
                ++done_count_;
                done_flags_[i] = true;
            }
            cv_.notify_one();
        }
    }

    Result fail(int status, const std::string& line) { return Result{status, "mvprot: " + line}; }

    Result convert_one(std::size_t i) {
        const std::string& path = o_.inputs[i];
        const Input in = read_input(path);
        if (!in.ok) return fail(kExitNoInput, path + ": cannot read: " + in.error);
        const std::size_t nul = find_nul(in.bytes);
        if (nul != std::string::npos)
            return fail(kExitNulByte, path + ": NUL byte at offset " + std::to_string(nul) + ": not a dump text");
        if (names_[i].empty()) {
            if (auto c = clash_.find(i); c != clash_.end())
                return fail(kExitCantCreate,
                            path + ": not converted: its output name is that of " + o_.inputs[c->second]);
            return fail(kExitCantCreate, path + ": not converted: no output name can be made of it");
        }

        const Conversion conv = convert(o_.command, in.bytes, o_.json, path);

        const std::string& name = names_[i];
        const std::string target = o_.dir + "/" + name;
        // The name has no path separator; a symbolic link planted in the
        // folder is not followed elsewhere.
        OutputFile out;
        const OutputTarget where{&dir_, name, false, true};
        OutputError e = out.open(where, inputs_);
        if (!e) {
            out.write(conv.output);
            e = out.finish();
        }
        if (e)
            return fail(e.fault == OutputFault::kCannotWrite ? kExitIoErr : kExitCantCreate,
                        output_failure(path, target, e));

        if (conv.status == 0) return Result{0, ""};
        std::string line = path + ": status " + std::to_string(conv.status);
        if (!conv.message.empty()) line += ": " + printable(conv.message);
        return fail(conv.status, line);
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
            cv_.wait(lock, [&] { return done_count_ > seen; });
            seen = done_count_;
            while (printed < n && done_flags_[printed]) {
                const Result& r = results_[printed++];
                if (r.line.empty()) continue;
                if (progress_shown) std::fputs("\r\033[K", err_);
                progress_shown = false;
                std::fprintf(err_, "%s\n", r.line.c_str());
            }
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
    const fs::Handle& dir_;
    std::vector<std::string> names_;
    std::map<std::size_t, std::size_t> clash_;  // input -> the earlier input with its output name
    std::vector<fs::FileId> inputs_;            // sorted
    std::vector<Result> results_;
    std::vector<bool> done_flags_;
    std::size_t done_count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::mutex mu_;
    std::condition_variable cv_;
    std::FILE* err_ = stderr;
};

}  // namespace

int run_batch(const BatchOptions& o, std::FILE* err) {
    const fs::Opened dir = fs::open_directory(o.dir, true);
    if (!dir.handle.is_open()) {
        std::fprintf(err, "mvprot: %s: cannot write into this folder: %s\n", o.dir.c_str(),
                     fs::error_text(dir.error).c_str());
        return kExitCantCreate;
    }
    Batch b(o, dir.handle);
    b.set_err(err);
    b.run();

    std::size_t converted = 0, stopped = 0, unreadable = 0, unwritten = 0;
    int worst = 0;
    for (const Result& r : b.results()) {
        worst = std::max(worst, r.status);
        if (r.status == 0)
            ++converted;
        else if (r.status <= 3)
            ++stopped;
        else if (r.status == kExitNulByte || r.status == kExitNoInput)
            ++unreadable;
        else
            ++unwritten;
    }
    std::fprintf(err, "%zu converted, %zu stopped with an error, %zu unreadable", converted, stopped, unreadable);
    if (unwritten > 0) std::fprintf(err, ", %zu not written", unwritten);
    std::fputc('\n', err);
    return worst;
}

}  // namespace mvprot::cli
