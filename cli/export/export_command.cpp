// mvprot export: one dump in the open export formats.
#include <cstdio>
#include <optional>

#include "cli/args/format_options.h"
#include "cli/exit_codes.h"
#include "cli/export/export_command.h"
#include "cli/io/dump_input.h"
#include "cli/io/messages.h"
#include "cli/io/output.h"
#include "cli/io/target.h"
#include "cli/usage/command_table.h"

namespace mvprot::cli::exports {

using args::Arguments;
using args::clock_offset_option;
using args::format_options;
using args::option_table;
using args::parse_arguments;
using args::usage_error;

namespace {

const usage::CommandSpec& export_spec() { return *usage::find(usage::commands(), "export"); }

// The text is built on the first call and kept in a static, so the returned pointer stays valid
// until the program ends.
const char* export_usage() {
    static const std::string text = usage::command_usage(export_spec());
    return text.c_str();
}

}  // namespace

int run_export(const std::vector<std::string>& args) {
    Arguments a;
    // Parsing starts at index 1 because args[0] is the word "export" itself.
    const std::string error = parse_arguments(args, 1, option_table(export_spec()), &a);
    if (!error.empty()) return usage_error(error, export_usage());
    if (a.help) return write_standard_output(usage::command_help("export"));
    if (a.operands.size() > 1) return usage_error("more than one input file", export_usage());
    formats::Format format;
    formats::Rows rows;
    std::optional<formats::Period> by;
    std::int32_t offset = 0;
    // Both parsers run, left to right, before the loop looks at either result; with two bad
    // options the format error is the one shown. format has no value until format_options fills
    // it, so nothing may use it before this check.
    for (const std::string& e : {format_options(a, &format, &rows, &by), clock_offset_option(a, &offset)})
        if (!e.empty()) return usage_error(e, export_usage());

    const std::string path = a.operands.empty() ? "-" : a.operands[0];
    const char* extension = formats::export_format(format).extension;
    // Standard input has no file name from which to form a name in a folder. This is checked
    // before the read, so the user gets the usage error without first having to supply the input.
    if (const std::string* o = a.value("--output"); o != nullptr && path == "-")
        if (resolve_target(*o, 1).target.kind == TargetKind::kFolder)
            return usage_error(standard_input_into_folder(*o, extension), export_usage());
    const DumpInput in = read_dump(path);
    if (const int failed = input_failure(path, in, stderr); failed != 0) return failed;
    // The text goes on as a C string, which ends at its first NUL, so input_failure must have had
    // its say before this.
    const Records& records = read_records(in.text.c_str());
    if (!records.device.serial.known || records.device.serial.view().empty())
        std::fprintf(stderr, "mvprot: %s: the dump names no serial number; its device field is empty\n",
                     shown_name(path).c_str());

    Output out;
    OwnFiles own;
    // The input has to be in own before out.open() receives it.
    own.add_input(path);
    if (const int r = out.open(a.value("--output"), batch_name(path, extension), own); r != 0) return r;
    formats::ExportWriter writer(out, format, rows, by);
    formats::export_records(records, offset, writer);
    // The writer writes into out, so it must finish first. If out.finish() then fails, its status
    // is returned in place of the run's.
    writer.finish();
    if (const int r = out.finish(); r != 0) return r;
    if (records.status != kRunOk) print_stop_explanation(path, records.status, records.message, in.lines, stderr);
    if (records.cut)
        std::fprintf(stderr, "mvprot: %s: %s: exported what decoded from the bytes that arrived\n",
                     shown_name(path).c_str(), listing_cut_text(records.device.valid_bytes).c_str());
    else if (records.status != kRunOk)
        std::fprintf(stderr, "mvprot: %s: exported what decoded before\n", shown_name(path).c_str());
    // A partial export still exits with the run's status: a dump that stopped with status 2 has
    // its earlier records written, and the exit is 2.
    return records.status;
}

}  // namespace mvprot::cli::exports
