#include "cli/convert/report_command.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "cli/args/usage_error.h"
#include "cli/convert/batch.h"
#include "cli/convert/options.h"
#include "cli/convert/single.h"
#include "cli/fs/file_system.h"
#include "cli/fs/stop_signal.h"
#include "cli/help.h"
#include "cli/io/messages.h"
#include "cli/io/output.h"
#include "cli/io/target.h"
#include "cli/usage/command_table.h"

namespace mvprot::cli {

namespace {

int usage_error(const std::string& what) { return args::usage_error(what, kUsage); }

int run_batch_of(const Options& a, const Target& target) {
    if (a.files.empty() || a.files == std::vector<std::string>{"-"})
        return usage_error(standard_input_into_folder(target.path, output_extension(a.command, a.json)));
    for (const std::string& f : a.files)
        if (f == "-") return usage_error("standard input cannot be converted into a folder");
    BatchOptions o;
    o.command = a.command;
    o.json = a.json;
    o.dir = target.path;
    o.inputs = a.files;
    o.jobs = a.jobs ? *a.jobs : std::max(1u, std::thread::hardware_concurrency());
    o.progress = fs::standard_error_is_terminal() && a.files.size() >= 20;
    return run_batch(o, stderr);
}

int convert_files(const Options& a) {
    const ResolvedTarget r = resolve_target(a.output, a.files.size());
    if (!r.usage_error.empty()) return usage_error(r.usage_error);
    if (!r.error.empty()) return unusable_target(*a.output, r.error, stderr);
    if (r.target.kind == TargetKind::kFolder) return run_batch_of(a, r.target);
    if (a.jobs) return usage_error("-j works only with -o DIR");
    SingleOptions o;
    o.command = a.command;
    o.json = a.json;
    o.input = a.files.empty() ? "-" : a.files[0];
    o.target = r.target;
    return run_single(o, stderr);
}

}  // namespace

int run_report_command(const std::vector<std::string>& args) {
    const ParsedArguments parsed = parse_report_arguments(args);
    if (!parsed.error.empty()) return usage_error(parsed.error);
    const Options& options = parsed.options;
    if (options.help) return write_or_74(stdout, usage::tool_help());
    if (const std::string error = validate(options); !error.empty()) return usage_error(error);
    // From here SIGINT and SIGTERM stop the conversion between its steps,
    // so that no output file is left half-written.
    fs::catch_stop_signals();
    return convert_files(options);
}

}  // namespace mvprot::cli
