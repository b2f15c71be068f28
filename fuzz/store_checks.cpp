/*
 * Walks one store through its listings, whole-store exports and per-device chart and summaries,
 * passing the exports and the JSON summary to checkers. An h::Error ends the walk quietly wherever
 * it is thrown, while a bad output goes to export_failed. Exports use an empty selection; the
 * chart and summaries take one device's merged history at a time.
 */
#include "store_checks.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cli/history/history_chart.h"
#include "cli/summary/summary.h"
#include "export_checks.h"
#include "mvprot/history.h"
#include "support/json_check.h"

namespace mvprot::fuzz {

std::string scratch_folder() {
    // Set on the first call only, so later calls skip the directory work and get the same path;
    // the process id keeps parallel runs apart, as in /dev/shm/mvprot-fuzz-4242 for process 4242.
    static const std::string dir = [] {
        const std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string d = base + "/mvprot-fuzz-" + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void read_store_everywhere(const std::string& path) {
    namespace h = mvprot::history;
    using formats::Format;
    using formats::Rows;
    try {
        // Opening shares the try with the reads below, since damage may show only once rows are
        // read.
        h::Store store = h::Store::open(path, h::OpenMode::kExisting);
        store.devices();
        store.dumps();
        // CSV takes one pass for each table; NDJSON carries both in one.
        for (const auto& [format, rows] :
             {std::pair{Format::kCsv, Rows::kIntervals}, std::pair{Format::kCsv, Rows::kEvents},
              std::pair{Format::kNdjson, Rows::kBoth}}) {
            formats::StringSink out;
            formats::ExportWriter w(out, format, rows);
            store.export_rows(h::Selection{}, w);
            if (!w.finish()) export_failed("a string sink failed", "");
            check_export_text(out.text, format, rows);
        }
        {
            formats::StringSink lines, months;
            formats::ExportWriter influx(lines, Format::kInflux, Rows::kBoth);
            formats::ExportWriter by_month(months, Format::kCsv, Rows::kIntervals, formats::Period::kMonth);
            store.export_rows(h::Selection{}, influx);
            store.export_rows(h::Selection{}, by_month);
            if (!influx.finish() || !by_month.finish()) export_failed("a string sink failed", "");
            check_influx_text(lines.text);
            check_period_text(months.text, Format::kCsv);
        }
        for (const h::DeviceRow& d : store.devices()) {
            h::Selection one;
            one.device = d.serial;
            const h::MergedHistory m = store.load(one);
            // The result is dropped: only completing the drawing matters here.
            cli::history::history_chart_svg(m.records.intervals, m.records.events);
            const cli::Summary s = cli::summarise(m.records);
            test::JsonValue v;
            std::string error;
            if (!test::parse_json(cli::summary_json(m.records, s), &v, &error))
                export_failed("the JSON summary is no JSON", error);
            if (!formats::is_valid_utf8(cli::summary_json(m.records, s)))
                export_failed("the JSON summary is no valid UTF-8", "");
            cli::summary_text(m.records, s);
        }
    } catch (const h::Error&) {
        // Refused with a message: what a damaged store should get.
    }
}

}  // namespace mvprot::fuzz
