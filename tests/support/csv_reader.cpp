/*
 * Splits CSV text into records in one pass over a single index, stopping at the first fault with
 * its byte offset. Each turn of the outer loop reads one field, quoted or plain, then the comma or
 * line feed that ends it. The first record sets the width for the rest.
 */
#include "csv_reader.h"

namespace mvprot::test {

bool parse_csv(const std::string& text, CsvTable* out, std::string* error) {
    out->clear();
    auto fail = [&](const char* what, std::size_t at) {
        *error = std::string(what) + " at offset " + std::to_string(at);
        return false;
    };
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        field.clear();
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) return fail("quoted field not closed", i);
                if (text[i] == '"') {
                    // A doubled quote stands for one quote and the field goes on; a single one
                    // closes it.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i < text.size() && text[i] != ',' && text[i] != '\n') return fail("text after a closing quote", i);
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\n') {
                if (text[i] == '"') return fail("quote inside an unquoted field", i);
                if (text[i] == '\r') return fail("CR in an unquoted field", i);
                field += text[i++];
            }
        }
        record.push_back(field);
        if (i >= text.size()) return fail("no line end after the last record", i);
        if (text[i++] == '\n') {
            if (!out->empty() && record.size() != out->front().size()) return fail("record of another length", i);
            out->push_back(std::move(record));
            record.clear();
        }
    }
    // Fields are left over here when the text ends right after a comma, as in "a,"; empty text
    // passes and gives an empty table.
    if (!record.empty()) return fail("no line end after the last record", i);
    return true;
}

}  // namespace mvprot::test
