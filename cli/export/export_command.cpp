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

const char kExportHelp[] =
    "\n"
    "Writes the counting intervals of the dump (or with --events its events)\n"
    "for other programs, in time as true UTC. FILE omitted or \"-\" reads\n"
    "standard input; a UTF-8 byte-order mark at the start is not part of the\n"
    "dump.\n"
    "\n"
    "  --format csv     (default) RFC 4180: comma separator, dot decimals, a\n"
    "                   header line, \"\\n\" line ends, quotes only where a field\n"
    "                   needs them. One row per interval:\n"
    "                     device,start,end,seconds,counts,cpm,usv_h,usv_h_u,cpm_u\n"
    "                   the serial number as the report shows it; start and end\n"
    "                   in ISO 8601 UTC (2021-11-03T07:00:00Z; end is the time\n"
    "                   the reports show, start is end less the length); the\n"
    "                   length in s; the pulses; counts per minute; the dose\n"
    "                   rate in uSv/h, empty where the decoder gave none; the\n"
    "                   standard uncertainties (k = 1) of the rate and of cpm\n"
    "                   from the count: rate / sqrt(counts) (a count of 0 is\n"
    "                   taken as the uncertainty of one count: cpm_u = 60 /\n"
    "                   seconds, usv_h_u = usv_h). Rates are the shortest\n"
    "                   decimals that read back as the same single-precision\n"
    "                   value. A text cell that begins with\n"
    "                   =, +, -, @, a tab or a carriage return gets a leading\n"
    "                   ' so that no spreadsheet runs it as a formula.\n"
    "  --events         one row per event instead: device,time,event,value with\n"
    "                   the events overflow, dose_alarm, dose_rate_alarm,\n"
    "                   interval_change (value: seconds, 0 = stopped),\n"
    "                   out_of_band (value: seconds), timestamp,\n"
    "                   calibration_set (value: the set), data_error (value:\n"
    "                   the kind); time empty where the protocol showed none yet\n"
    "  --format ndjson  one JSON object per line with the same fields and a\n"
    "                   \"type\" of \"interval\" or \"event\", both in protocol\n"
    "                   order (only events with --events); null where CSV is\n"
    "                   empty; texts as they are, without the leading '\n"
    "  --format influx  the line protocol of time-series databases, timestamps\n"
    "                   in seconds (write it with precision=s):\n"
    "                     radiation,device=SN pulses=180i,seconds=600i,cpm=18,\n"
    "                       usv_h=0.1,usv_h_u=0.0075,cpm_u=1.34 1635923400\n"
    "                   at the interval's end, and the timed events as\n"
    "                     radiation_event,device=SN,kind=K event=\"K\"[,value=Ni] T\n"
    "                   (an event without a time is left out)\n"
    "  --by hour|day|week|month\n"
    "                   one row per period (UTC; ISO weeks from Monday) and\n"
    "                   device instead, csv or ndjson (\"type\":\"period\"):\n"
    "                     device,period_start,period_end,intervals,seconds,\n"
    "                     coverage,pulses,usv_h,usv_h_u,usv_h_min,usv_h_max,\n"
    "                     dose_usv,dose_usv_u\n"
    "                   an interval that spans a boundary is divided by time\n"
    "                   (pulses may then have a fraction); coverage is the\n"
    "                   share of the period that intervals cover (0 to 1);\n"
    "                   usv_h the mean rate weighted by seconds, min and max\n"
    "                   the interval rates, dose_usv in uSv; _u the standard\n"
    "                   uncertainty (k = 1) from the counts\n"
    "  --clock-offset +HH:MM\n"
    "                   the device's clock was set to UTC plus this offset (a\n"
    "                   counter keeps it all year: a fixed offset, no time\n"
    "                   zone); the times written are true UTC. Default +00:00,\n"
    "                   the reading of the clock that the reports show\n"
    "  -o PATH          write to the file PATH instead of standard output (an\n"
    "                   existing folder or a PATH ending in \"/\": NAME.csv or\n"
    "                   NAME.ndjson in it); the file appears only when complete\n"
    "\n"
    "A dump that stopped with an error gives what decoded before the fault,\n"
    "says so on stderr and exits with the run's status (1, 2 or 3). A download\n"
    "whose memory listing was cut short (its last lines, or the end of its\n"
    "last line, missing) gives the records of the protocol bytes that arrived\n"
    "whole, and stderr says after how many bytes the listing was cut; the\n"
    "status stays the run's (1). 64 usage error, 65 no dump text (a NUL byte,\n"
    "or more than 305655 carriage returns without a line feed), 66 the input\n"
    "cannot be read, 73 the output cannot be created, 74 it could not be\n"
    "written.\n";

namespace {

const usage::CommandSpec& export_spec() { return *usage::find(usage::commands(), "export"); }

const char* export_usage() {
    static const std::string text = usage::command_usage(export_spec());
    return text.c_str();
}

}  // namespace

int run_export(const std::vector<std::string>& args) {
    Arguments a;
    const std::string error = parse_arguments(args, 1, option_table(export_spec()), &a);
    if (!error.empty()) return usage_error(error, export_usage());
    if (a.help) return write_standard_output(usage::command_help("export"));
    if (a.operands.size() > 1) return usage_error("more than one input file", export_usage());
    formats::Format format;
    formats::Rows rows;
    std::optional<formats::Period> by;
    std::int32_t offset = 0;
    for (const std::string& e : {format_options(a, &format, &rows, &by), clock_offset_option(a, &offset)})
        if (!e.empty()) return usage_error(e, export_usage());

    const std::string path = a.operands.empty() ? "-" : a.operands[0];
    const char* extension = formats::export_format(format).extension;
    if (const std::string* o = a.value("--output"); o != nullptr && path == "-")
        if (resolve_target(*o, 1).target.kind == TargetKind::kFolder)
            return usage_error(standard_input_into_folder(*o, extension), export_usage());
    const DumpInput in = read_dump(path);
    if (const int failed = input_failure(path, in, stderr); failed != 0) return failed;
    const Records& records = read_records(in.text.c_str());
    if (!records.device.serial.known || records.device.serial.view().empty())
        std::fprintf(stderr, "mvprot: %s: the dump names no serial number; its device field is empty\n",
                     shown_name(path).c_str());

    Output out;
    OwnFiles own;
    own.add_input(path);
    if (const int r = out.open(a.value("--output"), batch_name(path, extension), own); r != 0) return r;
    formats::ExportWriter writer(out, format, rows, by);
    formats::export_records(records, offset, writer);
    writer.finish();
    if (const int r = out.finish(); r != 0) return r;
    if (records.status != kRunOk) print_stop_explanation(path, records.status, records.message, in.lines, stderr);
    if (records.cut)
        std::fprintf(stderr, "mvprot: %s: %s: exported what decoded from the bytes that arrived\n",
                     shown_name(path).c_str(), listing_cut_text(records.device.valid_bytes).c_str());
    else if (records.status != kRunOk)
        std::fprintf(stderr, "mvprot: %s: exported what decoded before\n", shown_name(path).c_str());
    return records.status;
}

}  // namespace mvprot::cli::exports
