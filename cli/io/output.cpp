/*
 * Opens the single output of a command, passes bytes to an OutputFile and turns what went wrong
 * into one message and an exit status. The calls go in order: open, then write as often as needed,
 * then finish, which is where a failed write comes to light. Standard output and streams receive
 * bytes directly, while a file is built under a temporary name and takes its final name only in
 * finish. Before anything is written, the output is compared with the command's own files.
 */
#include "cli/io/output.h"

#include "cli/exit_codes.h"
#include "cli/fs/stop_signal.h"
#include "cli/io/messages.h"

namespace mvprot::cli {

int Output::cannot(const char* what, int error) {
    std::fprintf(err_, "mvprot: %s: %s: %s\n", shown_.c_str(), what, fs::error_text(error).c_str());
    return kExitCantCreate;
}

int Output::open(const std::string* path, const std::string& batch, const OwnFiles& own) {
    const ResolvedTarget r = resolve_target(path != nullptr ? std::optional<std::string>(*path) : std::nullopt, 1);
    // This branch reads *path, so it relies on resolve_target giving no error when there is no -o.
    if (!r.error.empty()) return unusable_target(*path, r.error, err_);
    return open(r.target, batch, own);
}

int Output::open(const Target& t, const std::string& batch, const OwnFiles& own) {
    // Set before anything can fail, since the messages below name the output by it.
    shown_ = printable(t.path);
    standard_output_ = t.kind == TargetKind::kStandardOutput;
    // An output that is one of the command's own files.
    const auto refused = [this](const std::string& clash) {
        std::fprintf(err_, "mvprot: %s\n", clash.c_str());
        return kExitCantCreate;
    };
    if (standard_output_) {
        if (const std::string clash = own.standard_output_clash(); !clash.empty()) return refused(clash);
        file_.open_stream(fs::standard_output());
        return 0;
    }
    if (t.kind == TargetKind::kStream) {
        fs::Opened s = fs::open_stream_for_writing(t.path);
        if (!s.handle.is_open()) return cannot("cannot open", s.error);
        // The check needs the open handle, so it comes after the opening but before the first byte
        // is written.
        if (const std::string clash = own.open_output_clash(s.handle, shown_); !clash.empty()) return refused(clash);
        file_.open_stream(std::move(s.handle));
        return 0;
    }
    if (t.kind == TargetKind::kFolder) return open_file(t.path, batch, true, own);
    return open_file(t.folder, t.name, false, own);
}

// Opens the folder and starts the temporary file in it. The handle is kept in dir_ because file_
// stores a pointer to it and uses it again for the rename or removal in finish; this object must
// therefore stay in place until then. With in_folder set, folder must not be empty, as its last
// character is read.
int Output::open_file(const std::string& folder, const std::string& name, bool in_folder, const OwnFiles& own) {
    if (in_folder) {
        // A folder named with a final "/" is made with its parents, as a
        // batch makes its folder.
        dir_ = open_output_folder(folder, err_);
        if (!dir_.is_open()) return kExitCantCreate;
        // The name is known only now, so messages change from the folder to the file in it, as in
        // "out/a.html"; the clash check below already uses it.
        shown_ = printable(folder + (fs::is_path_separator(folder.back()) ? "" : "/") + name);
    } else {
        // A file's folder must exist.
        fs::Opened d = fs::open_directory(folder, false);
        if (!d.handle.is_open()) return cannot("cannot create", d.error);
        dir_ = std::move(d.handle);
    }
    if (const std::string clash = own.clash_in(dir_, name, shown_); !clash.empty()) {
        std::fprintf(err_, "mvprot: %s\n", clash.c_str());
        return kExitCantCreate;
    }
    // in_folder is passed as regular_only: under a name made from an input, a symbolic link or
    // device is refused, while a path given in full is not held to that.
    const OutputError e = file_.open_replacing(dir_, name, own.ids(), in_folder);
    if (e.fault == OutputFault::kIsAnInput) {
        std::fprintf(err_, "mvprot: %s: is an input of the command; not overwritten\n", shown_.c_str());
        return kExitCantCreate;
    }
    if (e.fault == OutputFault::kNotRegular || e.fault == OutputFault::kSymbolicLink) {
        std::fprintf(err_, "mvprot: %s: is no regular file; not written\n", shown_.c_str());
        return kExitCantCreate;
    }
    if (e) return cannot("cannot create", e.error);
    return 0;
}

// True does not mean that the bytes arrived: file_ keeps the first write error, skips later
// writes, and commit reports it.
bool Output::write(const char* data, std::size_t size) {
    if (fs::stop_signal() != 0) return false;
    file_.write(std::string_view(data, size));
    return true;
}

int Output::finish() {
    if (fs::stop_signal() != 0) {
        // Removes the temporary file, so an older file of the same name keeps its content.
        file_.discard();
        return fs::stopped_exit_status(fs::stop_signal());
    }
    const OutputError e = file_.commit();
    if (!e) return 0;
    // commit looks at the signal again, as one may come while the file is being synced.
    if (e.fault == OutputFault::kInterrupted) return fs::stopped_exit_status(fs::stop_signal());
    // The content was complete here, but the rename to the final name failed.
    if (e.fault == OutputFault::kCannotCreate) return cannot("cannot create", e.error);
    if (standard_output_)
        std::fprintf(err_, "mvprot: %s\n", standard_output_failure(e.error).c_str());
    else
        std::fprintf(err_, "mvprot: %s: cannot write: %s\n", shown_.c_str(), fs::error_text(e.error).c_str());
    return kExitIoErr;
}

fs::Handle open_output_folder(const std::string& folder, std::FILE* err) {
    fs::Opened d = fs::open_directory(folder, true);
    if (!d.handle.is_open())
        std::fprintf(err, "mvprot: %s: cannot write into this folder: %s\n", printable(folder).c_str(),
                     fs::error_text(d.error).c_str());
    // A member of a local is not moved implicitly on return, so the handle needs the explicit
    // move.
    return std::move(d.handle);
}

int unusable_target(const std::string& path, const std::string& error, std::FILE* err) {
    std::fprintf(err, "mvprot: %s: %s\n", printable(path).c_str(), error.c_str());
    return kExitCantCreate;
}

std::optional<std::string> output_name(std::string_view input, const char* ext) {
    while (!input.empty() && fs::is_path_separator(input.back())) input.remove_suffix(1);
    // Held in a string of its own, because the view below points into it.
    const std::string last = fs::split_path(std::string(input)).name;
    std::string_view name = last;
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.txt" with ".html" gives "a.b.html". A dot in first place
    // starts the name, not an extension, so ".dump" gives ".dump.html" and the stem is never
    // empty.
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name) + ext;
}

std::string batch_name(const std::string& input, const char* extension) {
    // An input such as ".." has no usable name and gives "output.html" for ".html"; two such
    // inputs would get the same name.
    return output_name(input, extension).value_or(std::string("output") + extension);
}

}  // namespace mvprot::cli
