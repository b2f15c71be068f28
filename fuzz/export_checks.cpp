/*
 * Parses finished export text back and aborts the process at the first broken property, so a
 * fuzzer sees a crash. The entry points first demand valid UTF-8. The CSV and NDJSON checks then
 * hand the text to the strict test readers and examine the parsed rows or objects. Line protocol
 * is cut into lines and scanned here by hand, from the tags through the fields to the timestamp.
 * No state is kept between calls, and failures leave through export_failed.
 */
#include "export_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/csv_reader.h"
#include "support/json_check.h"

namespace mvprot::fuzz {

// Must not return: callers go on as if the property held, for example reading row[0] after the
// field count was checked. Only the first 2000 bytes of the detail are printed.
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
    // Without this test a table of no rows would pass, since the loop below would check nothing.
    if (t.empty()) export_failed("the CSV table has no header", text);
    const std::size_t fields = rows == formats::Rows::kEvents ? 4 : 9;
    // The header is a row of t too, so it is held to the same field count and first-cell rule.
    for (const std::vector<std::string>& row : t) {
        if (row.size() != fields) export_failed("a CSV row has the wrong number of fields", text);
        // An empty first cell has no character to read; the blank stands in for it and matches
        // none of the refused ones.
        const char c = row[0].empty() ? ' ' : row[0][0];
        if (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r')
            export_failed("a CSV text cell begins like a formula", row[0]);
    }
}

void check_period_text(const std::string& text, formats::Format format) {
    if (!formats::is_valid_utf8(text)) export_failed("the aggregate is no valid UTF-8", text);
    std::string error;
    if (format == formats::Format::kNdjson) {
        std::vector<test::JsonValue> lines;
        if (!test::parse_ndjson(text, &lines, &error)) export_failed("an NDJSON period is no JSON", error);
        for (const test::JsonValue& v : lines)
            if (v.kind != test::JsonValue::kObject || v["type"].text != "period")
                export_failed("an NDJSON period is no period object", text);
        return;
    }
    test::CsvTable t;
    if (!test::parse_csv(text, &t, &error)) export_failed("the CSV aggregate is no RFC 4180", error);
    if (t.empty()) export_failed("the CSV aggregate has no header", text);
    for (const std::vector<std::string>& row : t) {
        if (row.size() != 13) export_failed("a CSV period row has the wrong number of fields", text);
        // The first cell is exempt from the search for "nan" and "inf". It is told apart by its
        // address, so cell must stay a reference and not become a copy.
        for (const std::string& cell : row)
            if (cell.find("nan") != std::string::npos || cell.find("inf") != std::string::npos)
                if (&cell != &row[0]) export_failed("a CSV period figure is no finite number", text);
    }
}

namespace {

// The end of the string field value that starts with its quote at i.
std::size_t string_end(const std::string& fields, std::size_t i, const std::string& line) {
    // Steps over the opening quote, then skips the character after each backslash, so an escaped
    // quote does not close the string. For "a\"b", with i = 0 the closing quote is at 5 and the
    // result is 6, the comma. A backslash at the very end moves i past the size, hence the >=
    // below.
    for (++i; i < fields.size() && fields[i] != '"'; ++i)
        if (fields[i] == '\\') ++i;
    if (i >= fields.size()) export_failed("a line protocol string field is not closed", line);
    return i + 1;
}

// The end of the number at i: an integer with "i" or a decimal without an
// exponent, infinity or NaN.
std::size_t number_end(const std::string& fields, std::size_t i, const std::string& line) {
    // The last field has no comma after it; find then gives npos, which min turns into the end of
    // the fields.
    const std::size_t comma = std::min(fields.find(',', i), fields.size());
    std::string v = fields.substr(i, comma - i);
    // One trailing "i" is dropped: "12i" leaves "12", while a lone "i" leaves nothing and is
    // refused.
    if (!v.empty() && v.back() == 'i') v.pop_back();
    if (v.empty() || v.find_first_not_of("-0123456789.") != std::string::npos)
        export_failed("a line protocol field is no finite number", line);
    return comma;
}

// The fields of a line (between the tags and the timestamp): key=value,...
void check_influx_fields(const std::string& fields, const std::string& line) {
    std::size_t i = 0;
    while (i < fields.size()) {
        const std::size_t eq = fields.find('=', i);
        if (eq == std::string::npos || eq == i) export_failed("a line protocol field has no key", line);
        i = eq + 1;
        // A key with nothing after its last "=" goes to number_end, which refuses the empty value.
        i = i < fields.size() && fields[i] == '"' ? string_end(fields, i, line) : number_end(fields, i, line);
        // Also steps over the comma to the next key. number_end stops only at a comma or the end,
        // so this can fail only after a string, as in a="x"b=1.
        if (i < fields.size() && fields[i++] != ',') export_failed("a line protocol field ends badly", line);
    }
}

void check_influx_line(const std::string& line) {
    if (line.rfind("radiation", 0) != 0) export_failed("a line protocol line names no measurement", line);
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count
    // as control characters.
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            export_failed("a line protocol line holds a control character", line);
    // The measurement and tags end at the first blank no backslash escapes.
    std::size_t tags_end = 0;
    while (tags_end < line.size() && line[tags_end] != ' ') tags_end += line[tags_end] == '\\' ? 2 : 1;
    const std::size_t blank = line.rfind(' ');
    if (tags_end >= line.size() || blank <= tags_end || blank + 1 >= line.size())
        export_failed("a line protocol line has no fields or no timestamp", line);
    // Not empty, as the test above refused a blank at the end of the line, so time[0] can be read.
    // A lone "-" passes the digit search from position 1 and needs its own comparison.
    const std::string time = line.substr(blank + 1);
    if (time.find_first_not_of("0123456789", time[0] == '-' ? 1 : 0) != std::string::npos || time == "-")
        export_failed("a line protocol timestamp is no integer", line);
    check_influx_fields(line.substr(tags_end + 1, blank - tags_end - 1), line);
}

}  // namespace

void check_influx_text(const std::string& text) {
    if (!formats::is_valid_utf8(text)) export_failed("the line protocol is no valid UTF-8", text);
    // Empty text passes with no line to check, but the last line needs its line feed like the
    // others.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) export_failed("a line protocol line has no line end", text);
        check_influx_line(text.substr(at, end - at));
        at = end + 1;
    }
}

}  // namespace mvprot::fuzz
