#include "cli/io/output.h"

#include <cstdio>

#include "cli/convert/batch.h"
#include "cli/exit_codes.h"
#include "cli/fs/stop_signal.h"
#include "cli/io/messages.h"
#include "cli/io/target.h"

namespace mvprot::cli {

namespace {

int cannot(const std::string& shown, const char* what, int error) {
    std::fprintf(stderr, "mvprot: %s: %s: %s\n", shown.c_str(), what, fs::error_text(error).c_str());
    return kExitCantCreate;
}

// An output that is one of the command's own files.
int refused(const std::string& message) {
    std::fprintf(stderr, "mvprot: %s\n", message.c_str());
    return kExitCantCreate;
}

}  // namespace

std::string batch_name(const std::string& input, const char* extension) {
    return output_name(input, extension).value_or(std::string("output") + extension);
}

int Output::open(const std::string* path, const std::string& batch, const OwnFiles& own) {
    const ResolvedTarget r = resolve_target(path != nullptr ? std::optional<std::string>(*path) : std::nullopt, 1);
    shown_ = path != nullptr ? printable(*path) : std::string();
    if (!r.error.empty()) {
        std::fprintf(stderr, "mvprot: %s: %s\n", shown_.c_str(), r.error.c_str());
        return kExitCantCreate;
    }
    const Target& t = r.target;
    standard_output_ = t.kind == TargetKind::kStandardOutput;
    if (standard_output_) {
        if (const std::string clash = own.standard_output_clash(); !clash.empty()) return refused(clash);
        file_.open_stream(fs::standard_output());
        return 0;
    }
    if (t.kind == TargetKind::kStream) {
        fs::Opened s = fs::open_stream_for_writing(t.path);
        if (!s.handle.is_open()) return cannot(shown_, "cannot open", s.error);
        if (const std::string clash = own.open_output_clash(s.handle, shown_); !clash.empty()) return refused(clash);
        file_.open_stream(std::move(s.handle));
        return 0;
    }
    const bool in_folder = t.kind == TargetKind::kFolder;
    const std::string folder = in_folder ? t.path : t.folder;
    const std::string name = in_folder ? batch : t.name;
    if (in_folder) shown_ = printable(folder + (fs::is_path_separator(folder.back()) ? "" : "/") + name);
    // A folder named with a final "/" is made with its parents, as a batch
    // makes its folder; a file's folder must exist.
    fs::Opened d = fs::open_directory(folder, in_folder);
    if (!d.handle.is_open()) return cannot(shown_, "cannot create", d.error);
    dir_ = std::move(d.handle);
    if (const std::string clash = own.clash_in(dir_, name, shown_); !clash.empty()) return refused(clash);
    const OutputError e = file_.open_replacing(dir_, name, own.ids(), in_folder);
    if (e.fault == OutputFault::kIsAnInput) {
        std::fprintf(stderr, "mvprot: %s: is an input of the command; not overwritten\n", shown_.c_str());
        return kExitCantCreate;
    }
    if (e.fault == OutputFault::kNotRegular || e.fault == OutputFault::kSymbolicLink) {
        std::fprintf(stderr, "mvprot: %s: is no regular file; not written\n", shown_.c_str());
        return kExitCantCreate;
    }
    if (e) return cannot(shown_, "cannot create", e.error);
    return 0;
}

bool Output::write(const char* data, std::size_t size) {
    if (fs::stop_signal() != 0) return false;
    file_.write(std::string_view(data, size));
    return true;
}

int Output::finish() {
    if (fs::stop_signal() != 0) {
        file_.discard();
        return fs::stopped_exit_status(fs::stop_signal());
    }
    const OutputError e = file_.commit();
    if (!e) return 0;
    if (e.fault == OutputFault::kInterrupted) return fs::stopped_exit_status(fs::stop_signal());
    if (e.fault == OutputFault::kCannotCreate) return cannot(shown_, "cannot create", e.error);
    if (standard_output_)
        std::fprintf(stderr, "mvprot: %s\n", standard_output_failure(e.error).c_str());
    else
        std::fprintf(stderr, "mvprot: %s: cannot write: %s\n", shown_.c_str(), fs::error_text(e.error).c_str());
    return kExitIoErr;
}

}  // namespace mvprot::cli
