// Fuzz target: any bytes as a dump read into typed records, exported in both
// formats and in both CSV tables, by month and as line protocol, every
// output checked (export_checks.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "export_checks.h"
#include "mvprot/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvprot::formats;
    // The first byte picks the clock offset; the rest is the dump (up to
    // its first NUL byte, as a C string ends).
    const std::int32_t offset = size > 0 ? (static_cast<std::int32_t>(data[0]) - 128) * 675 : 0;
    const std::string dump(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    const mvprot::Records& r = mvprot::read_records(dump.c_str());
    for (const auto& [format, rows] :
         {std::pair{Format::kCsv, Rows::kIntervals}, std::pair{Format::kCsv, Rows::kEvents},
          std::pair{Format::kNdjson, Rows::kBoth}}) {
        StringSink out;
        ExportWriter w(out, format, rows);
        export_records(r, offset, w);
        if (!w.finish()) mvprot::fuzz::export_failed("a string sink failed", "");
        mvprot::fuzz::check_export_text(out.text, format, rows);
    }
    for (const Format format : {Format::kCsv, Format::kNdjson}) {
        StringSink out;
        ExportWriter w(out, format, Rows::kIntervals, Period::kMonth);
        export_records(r, offset, w);
        if (!w.finish()) mvprot::fuzz::export_failed("a string sink failed", "");
        mvprot::fuzz::check_period_text(out.text, format);
    }
    {
        StringSink out;
        ExportWriter w(out, Format::kInflux, Rows::kBoth);
        export_records(r, offset, w);
        if (!w.finish()) mvprot::fuzz::export_failed("a string sink failed", "");
        mvprot::fuzz::check_influx_text(out.text);
    }
    return 0;
}
