#include "cli/convert/single.h"

#include "cli/fs/stop_signal.h"
#include "cli/io/dump_input.h"
#include "cli/io/messages.h"
#include "cli/io/output.h"
#include "cli/io/own_files.h"

namespace mvprot::cli {

int run_single(const SingleOptions& o, std::FILE* err) {
    const DumpInput in = read_dump(o.input);
    if (const int failed = input_failure(o.input, in, err); failed != 0) return failed;

    Output out(err);
    OwnFiles own;
    own.add_input(o.input);
    if (const int r = out.open(o.target, "", own); r != 0) return r;
    const std::string_view source = o.input == "-" ? std::string_view("standard input") : std::string_view(o.input);
    const Conversion what{o.command, o.json, source};
    const RunOutcome c = convert(what, in.text, out.file());
    if (const int r = out.finish(); r != 0) return r;
    if (fs::stop_signal() != 0) return fs::stopped_exit_status(fs::stop_signal());

    if (c.status != 0) print_stop_explanation(o.input, c.status, c.message, in.lines, err);
    return c.status;
}

}  // namespace mvprot::cli
