#include "export_checks.h"

#include <cstdio>
#include <cstdlib>

#include "support/csv_reader.h"
#include "support/json_check.h"

namespace mvprot::fuzz {

void export_failed(const char* what, const std::string& detail) {
    std::fprintf(stderr, "export property broken: %s\n%s\n", what, detail.substr(0, 2000).c_str());
    std::abort();
}

void check_export_text(const std::string& text, formats::Format format, formats::Rows rows) {
    if (!formats::is_valid_utf8(text)) export_failed("the export is no valid UTF-8", text);
    std::string error;
    if (format == formats::Format::kNdjson) {
        std::vector<test::JsonValue> lines;
        if (!test::parse_ndjson(text, &lines, &error)) export_failed("an NDJSON line is no JSON", error);
        for (const test::JsonValue& v : lines)
            if (v.kind != test::JsonValue::kObject) export_failed("an NDJSON line is no object", text);
        return;
    }
    test::CsvTable t;
    if (!test::parse_csv(text, &t, &error)) export_failed("the CSV table is no RFC 4180", error);
    if (t.empty()) export_failed("the CSV table has no header", text);
    const std::size_t fields = rows == formats::Rows::kEvents ? 4 : 7;
    for (const std::vector<std::string>& row : t) {
        if (row.size() != fields) export_failed("a CSV row has the wrong number of fields", text);
        const char c = row[0].empty() ? ' ' : row[0][0];
        if (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r')
            export_failed("a CSV text cell begins like a formula", row[0]);
    }
}

}  // namespace mvprot::fuzz
