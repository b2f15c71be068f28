#include "cli/convert/single.h"

#include "cli/exit_codes.h"
#include "cli/fs/stop_signal.h"
#include "cli/io/dump_input.h"
#include "cli/io/messages.h"
#include "cli/io/output_file.h"
#include "cli/io/own_files.h"

namespace mvprot::cli {

namespace {

struct Opening {
    int exit = 0;  // 0 when the output is open
    std::string message;
};

Opening open_output(const SingleOptions& o, fs::Handle* dir, OutputFile* out) {
    const std::string shown = printable(o.target.path);
    OwnFiles own;
    own.add_input(o.input);
    switch (o.target.kind) {
        case TargetKind::kStandardOutput:
            if (std::string clash = own.standard_output_clash(); !clash.empty()) return {kExitCantCreate, clash};
            out->open_stream(fs::standard_output());
            return {};
        case TargetKind::kStream: {
            fs::Opened s = fs::open_stream_for_writing(o.target.path);
            if (!s.handle.is_open()) return {kExitCantCreate, shown + ": cannot open: " + fs::error_text(s.error)};
            if (std::string clash = own.open_output_clash(s.handle, shown); !clash.empty())
                return {kExitCantCreate, clash};
            out->open_stream(std::move(s.handle));
            return {};
        }
        default: break;
    }
    fs::Opened d = fs::open_directory(o.target.folder, false);
    if (!d.handle.is_open()) return {kExitCantCreate, shown + ": cannot create: " + fs::error_text(d.error)};
    *dir = std::move(d.handle);
    if (std::string clash = own.clash_in(*dir, o.target.name, shown); !clash.empty()) return {kExitCantCreate, clash};
    const OutputError e = out->open_replacing(*dir, o.target.name, own.ids(), false);
    if (e.fault == OutputFault::kIsAnInput) return {kExitCantCreate, shown + ": is the input itself; not overwritten"};
    if (e) return {kExitCantCreate, shown + ": cannot create: " + fs::error_text(e.error)};
    return {};
}

int output_failure(const SingleOptions& o, const OutputError& e, std::FILE* err) {
    if (e.fault == OutputFault::kInterrupted) return fs::stopped_exit_status(fs::stop_signal());
    if (e.fault == OutputFault::kCannotCreate) {
        std::fprintf(err, "mvprot: %s: cannot create: %s\n", printable(o.target.path).c_str(),
                     fs::error_text(e.error).c_str());
        return kExitCantCreate;
    }
    if (o.target.kind == TargetKind::kStandardOutput)
        std::fprintf(err, "mvprot: %s\n", standard_output_failure(e.error).c_str());
    else
        std::fprintf(err, "mvprot: %s: cannot write: %s\n", printable(o.target.path).c_str(),
                     fs::error_text(e.error).c_str());
    return kExitIoErr;
}

}  // namespace

int run_single(const SingleOptions& o, std::FILE* err) {
    const DumpInput in = read_dump(o.input);
    if (const int failed = input_failure(o.input, in, err); failed != 0) return failed;

    fs::Handle dir;
    OutputFile out;
    const Opening opening = open_output(o, &dir, &out);
    if (opening.exit != 0) {
        std::fprintf(err, "mvprot: %s\n", opening.message.c_str());
        return opening.exit;
    }
    const std::string_view source = o.input == "-" ? std::string_view("standard input") : std::string_view(o.input);
    const Conversion what{o.command, o.json, source};
    const RunOutcome c = convert(what, in.text, out);
    if (const OutputError e = out.commit()) return output_failure(o, e, err);
    if (fs::stop_signal() != 0) return fs::stopped_exit_status(fs::stop_signal());

    if (c.status != 0) print_stop_explanation(o.input, c.status, c.message, in.lines, err);
    return c.status;
}

}  // namespace mvprot::cli
