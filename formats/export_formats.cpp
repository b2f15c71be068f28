// The export formats: the one list of them, from which the tool takes the
// names of --format, the extensions of its files and the writer's layout. A
// new format is a Format value, a row here and its layout.
#include "formats/row_layouts.h"
#include "mvprot/formats.h"

namespace mvprot::formats {

namespace {

constexpr ExportFormat kFormats[] = {
    {Format::kCsv, "csv", ".csv", &kCsvLayout, true},
    {Format::kNdjson, "ndjson", ".ndjson", &kNdjsonLayout, true},
    {Format::kInflux, "influx", ".lp", &kInfluxLayout, false},
};

}  // namespace

std::span<const ExportFormat> export_formats() { return kFormats; }

const ExportFormat& export_format(Format format) {
    for (const ExportFormat& f : kFormats)
        if (f.format == format) return f;
    return kFormats[0];
}

const ExportFormat* export_format_named(std::string_view name) {
    for (const ExportFormat& f : kFormats)
        if (name == f.name) return &f;
    return nullptr;
}

std::string export_format_names(std::string_view separator, std::string_view last_separator) {
    std::string names;
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        if (i > 0) names += i + 1 == std::size(kFormats) ? last_separator : separator;
        names += kFormats[i].name;
    }
    return names;
}

}  // namespace mvprot::formats
