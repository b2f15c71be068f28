#include "cli/io/output_file.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "cli/fs/stop_signal.h"

namespace mvprot::cli {

void OutputFile::open_stream(fs::Handle stream) { file_ = std::move(stream); }

OutputError OutputFile::check_target(const std::string& name, const std::vector<fs::FileId>& inputs,
                                     bool regular_only) {
    const fs::Entry e = fs::entry_in(*dir_, name);
    if (e.kind == fs::Kind::kSymbolicLink && regular_only) return OutputError{OutputFault::kSymbolicLink, 0};
    if (e.kind != fs::Kind::kMissing && e.kind != fs::Kind::kRegular && regular_only)
        return OutputError{OutputFault::kNotRegular, 0};
    if (e.kind != fs::Kind::kMissing && std::binary_search(inputs.begin(), inputs.end(), e.id))
        return OutputError{OutputFault::kIsAnInput, 0};
    if (e.kind == fs::Kind::kRegular) permissions_ = e.permissions;
    return {};
}

OutputError OutputFile::open_replacing(const fs::Handle& dir, const std::string& name,
                                       const std::vector<fs::FileId>& inputs, bool regular_only,
                                       const fs::Handle* temporaries) {
    dir_ = &dir;
    tmp_dir_ = temporaries != nullptr ? temporaries : &dir;
    if (const OutputError e = check_target(name, inputs, regular_only)) return e;
    name_ = name;
    temporary_ = fs::temporary_name(name);
    fs::Opened o = fs::create_new(*tmp_dir_, temporary_);
    if (!o.handle.is_open()) {
        temporary_.clear();
        return OutputError{OutputFault::kCannotCreate, o.error};
    }
    file_ = std::move(o.handle);
    return {};
}

void OutputFile::write(std::string_view bytes) {
    ++writes_;
    if (write_error_ == 0) write_error_ = fs::write_all(file_, bytes);
}

OutputError OutputFile::commit() {
    if (fs::stop_signal() != 0) {
        discard();
        return OutputError{OutputFault::kInterrupted, 0};
    }
    if (temporary_.empty()) {  // a stream: its bytes are gone already
        const int closed = file_.close();
        const int error = write_error_ != 0 ? write_error_ : closed;
        return error != 0 ? OutputError{OutputFault::kCannotWrite, error} : OutputError{};
    }
    int error = write_error_;
    if (error == 0 && permissions_ != 0) error = fs::set_permissions(file_, permissions_);
    if (error == 0) error = fs::sync(file_);
    const int closed = file_.close();
    if (error == 0) error = closed;
    if (error == 0 && fs::stop_signal() != 0) {  // it came while the file was synced
        discard();
        return OutputError{OutputFault::kInterrupted, 0};
    }
    if (error != 0) {
        discard();
        return OutputError{OutputFault::kCannotWrite, error};
    }
    return rename();
}

OutputError OutputFile::finish_unsynced() {
    if (fs::stop_signal() != 0) {
        discard();
        return OutputError{OutputFault::kInterrupted, 0};
    }
    int error = write_error_;
    if (error == 0 && permissions_ != 0) error = fs::set_permissions(file_, permissions_);
    if (error == 0) error = fs::start_writeback(file_);
    if (error != 0) {
        discard();
        return OutputError{OutputFault::kCannotWrite, error};
    }
    return {};
}

int OutputFile::sync_and_close(int (*sync_one)(const fs::Handle&)) {
    const int error = sync_one(file_);
    const int closed = file_.close();
    return error != 0 ? error : closed;
}

OutputError OutputFile::rename() {
    // The file is complete: what fails now is giving it its name (one too
    // long for the file system, say), which is a file that cannot be
    // created, as when the name is refused at the start.
    if (const int error = fs::rename_between(*tmp_dir_, temporary_, *dir_, name_); error != 0) {
        discard();
        return OutputError{OutputFault::kCannotCreate, error};
    }
    temporary_.clear();
    return {};
}

void OutputFile::discard() {
    file_.close();
    if (!temporary_.empty()) fs::remove_in(*tmp_dir_, temporary_);
    temporary_.clear();
}

namespace {

// Runs step(k) for every k below n on up to `threads` threads (this one
// among them), each taking the next k: a round's syncs and renames, which
// wait on the disk and, when a rename replaces an old output, on freeing
// the old file's blocks.
template <class Step>
void for_each_parallel(std::size_t n, unsigned threads, Step step) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t k = next.fetch_add(1); k < n; k = next.fetch_add(1)) step(k);
    };
    // A thread for every 16 files at most: a small round is not worth one.
    const std::size_t helpers = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, n / 16);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

}  // namespace

std::vector<OutputError> commit_together(const fs::Handle& dir, const std::vector<OutputFile*>& files,
                                         int* folder_error, unsigned threads, int (*sync_one)(const fs::Handle&)) {
    std::vector<OutputError> errors(files.size());
    *folder_error = 0;
    for_each_parallel(files.size(), threads, [&](std::size_t k) {
        if (const int e = files[k]->sync_and_close(sync_one); e != 0)
            errors[k] = OutputError{OutputFault::kCannotWrite, e};
    });
    // A stop signal that came while the files were synced: none is put into
    // place, as a single file's commit gives it up.
    const bool stopped = fs::stop_signal() != 0;
    std::atomic<bool> renamed{false};
    for_each_parallel(files.size(), threads, [&](std::size_t k) {
        if (stopped || errors[k]) {
            files[k]->discard();
            if (stopped) errors[k] = OutputError{OutputFault::kInterrupted, 0};
            return;
        }
        errors[k] = files[k]->rename();
        if (!errors[k]) renamed = true;
    });
    if (renamed) *folder_error = fs::sync_folder(dir);
    return errors;
}

std::vector<fs::FileId> file_ids(const std::vector<std::string>& paths) {
    std::vector<fs::FileId> ids;
    for (const std::string& p : paths) {
        const fs::Entry e = fs::entry_of(p, true);
        if (e.kind != fs::Kind::kMissing) ids.push_back(e.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace mvprot::cli
